// A phone: a tap on the screen brings up the on-screen keyboard (the page's
// text field takes the focus), whose text arrives as input events and not as
// key events, with Enter and Backspace as keys.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { KnownDevices } from 'puppeteer-core';

import { Download, OpenProgram, UseServerAndBrowser, WaitForEnd, WaitForKeyWait } from './support.mjs';
import { RunTerminalEdition } from './terminal_edition.mjs';

const shared = UseServerAndBrowser();

// Text from an on-screen keyboard: one input event a character, no key event.
async function Tap(page, text) {
  for (const character of text) await page.keyboard.sendCharacter(character);
}

test('a whole request on a phone, from a tap', async () => {
  const { page, errors } = await OpenProgram(shared.browser, shared.server.origin, { device: KnownDevices['Pixel 5'] });
  const focusedField = () => page.evaluate(() => {
    const root = document.querySelector('plovendarquistrel-request').shadowRoot;
    return root.activeElement === root.querySelector('textarea');
  });
  await page.evaluate(() => document.querySelector('plovendarquistrel-request').shadowRoot.activeElement?.blur());
  assert.equal(await focusedField(), false);
  const box = await page.evaluate(() => {
    const rect = document.querySelector('plovendarquistrel-request').shadowRoot.querySelector('canvas')
                     .getBoundingClientRect();
    return { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2, devicePixels: rect.width * devicePixelRatio };
  });
  // A whole step of the 640 pixels in the phone's device pixels (CSS rounds
  // a length to 1/64 of its pixel).
  const steps = Math.round(box.devicePixels / 640);
  assert.ok(steps >= 1 && Math.abs(box.devicePixels - steps * 640) < 0.5, `the screen is ${box.devicePixels} device pixels wide`);
  await page.touchscreen.tap(box.x, box.y);
  assert.equal(await focusedField(), true, 'the tap should have focused the text field');

  await WaitForKeyWait(page, 'Press Spacebar to Continue');
  await Tap(page, ' ');
  await WaitForKeyWait(page, 'Select Option');
  // The menu's P moves down as its Down key does: the keyboard has no arrows.
  await Tap(page, 'P ');
  await Tap(page, 'PICTUX');
  await page.keyboard.press('Backspace');
  await Tap(page, 'RE');
  await page.keyboard.press('Enter');
  for (const answer of ['Example Board', 'Node 1 and Node 2, open all night', 'Member of the Example group', '',
                        'Sample', 'Pat Example', '5550100199']) {
    await Tap(page, answer);
    await page.keyboard.press('Enter');
  }
  await WaitForKeyWait(page, 'What type of VGA');
  await Tap(page, ' ');
  assert.equal(await WaitForEnd(page), 0);
  const downloaded = await Download(page, 'PICTURE.REQ');

  const terminal = await RunTerminalEdition([
    { text: ' P PICTUX' }, { key: '\x7f' }, { text: 'RE\rExample Board\rNode 1 and Node 2, open all night\r' },
    { text: 'Member of the Example group\r\rSample\rPat Example\r5550100199\r ' },
  ]);
  assert.equal(terminal.exitCode, 0);
  assert.ok(downloaded.equals(terminal.files['PICTURE.REQ']),
            `the phone's request differs from the terminal's:\n${downloaded}\n---\n${terminal.files['PICTURE.REQ']}`);
  assert.deepEqual(errors, []);
  await page.close();
});
