// Whole requests in the page, typed with the keyboard, each screen compared
// with the export's pictures and the downloaded file with the terminal
// edition's for the same keys.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import { kKeySteps, kRequests, Play } from './scripts.mjs';
import { CompareWithPicture, Download, kBuild, OpenProgram, ScreenText, UseServerAndBrowser,
         WaitForEnd } from './support.mjs';
import { RunTerminalEdition } from './terminal_edition.mjs';

const shared = UseServerAndBrowser();

function AssertPictureMatches(result) {
  assert.equal(result.differing, 0,
               `${result.name}: ${result.differing} of ${result.total} pixels differ, first ${JSON.stringify(result.first)}`);
  assert.ok(result.cursorLinesOk, `${result.name}: the cursor's lines are not of one colour`);
}

describe('a whole request of each category, typed', () => {
  for (const [category, request] of Object.entries(kRequests)) {
    test(category, async () => {
      const reference = RunTerminalEdition(kKeySteps(request.steps));
      const { page, errors } = await OpenProgram(shared.browser, shared.server.origin);
      const pictures = await Play(page, request.steps);
      assert.equal(await WaitForEnd(page), 0);
      if (request.closing) {
        pictures.push({ name: request.closing, ...(await CompareWithPicture(page, `/screens/${request.closing}.png`)) });
      }
      for (const result of pictures) AssertPictureMatches(result);
      const downloaded = await Download(page, request.file);
      const terminal = await reference;
      assert.equal(terminal.exitCode, 0);
      assert.deepEqual(Object.keys(terminal.files), [request.file]);
      assert.ok(downloaded.equals(terminal.files[request.file]),
                `the download differs from the terminal edition's file:\n${downloaded}\n---\n${terminal.files[request.file]}`);
      if (category === 'Ansi') {
        mkdirSync(join(kBuild, 'screenshots'), { recursive: true });
        await page.screenshot({ path: join(kBuild, 'screenshots', 'web-page.png') });
      }
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});

test('a paste into the form is typed key by key, through the 15-key buffer', async () => {
  const steps = kRequests.VGA.steps;
  const reference = RunTerminalEdition(kKeySteps(steps));
  const { page } = await OpenProgram(shared.browser, shared.server.origin);
  const typedBeforePaste = steps.findIndex((step) => step.text === 'PICTURE\r');
  await Play(page, steps.slice(0, typedBeforePaste), { pictures: false });
  // The file name and every answer of the form, with the line ends a
  // clipboard has, in one paste.
  const pasted = steps.slice(typedBeforePaste).filter((step) => step.text !== undefined).map((step) => step.text)
                     .join('').replaceAll('\r', '\r\n');
  await page.evaluate((text) => {
    const clipboard = new DataTransfer();
    clipboard.setData('text/plain', text);
    const field = document.querySelector('plovendarquistrel-request').shadowRoot.querySelector('textarea');
    field.dispatchEvent(new ClipboardEvent('paste', { clipboardData: clipboard, bubbles: true, cancelable: true }));
  }, pasted);
  await Play(page, steps.slice(steps.findIndex((step) => step.picture === 'vga-form') + 1), { pictures: false });
  assert.equal(await WaitForEnd(page), 0);
  const downloaded = await Download(page, kRequests.VGA.file);
  assert.ok(downloaded.equals((await reference).files[kRequests.VGA.file]), `the pasted request differs:\n${downloaded}`);
  await page.close();
});

describe('ways out, as on the terminal', () => {
  test('ESC in the menu: the closing screen names no file, and nothing to download', async () => {
    const steps = [{ wait: 'Press Spacebar to Continue' }, { key: ' ' }, { wait: 'Select Option' }, { key: 'Escape' }];
    const reference = RunTerminalEdition(kKeySteps(steps));
    const { page } = await OpenProgram(shared.browser, shared.server.origin);
    await Play(page, steps);
    assert.equal(await WaitForEnd(page), (await reference).exitCode);
    assert.equal((await reference).exitCode, 0);
    assert.match(await ScreenText(page), /no request was made/);
    const linkShown = await page.evaluate(() =>
      !document.querySelector('plovendarquistrel-request').shadowRoot.querySelector('a.download').hidden);
    assert.equal(linkShown, false);
    assert.deepEqual(Object.keys((await reference).files), []);
    await page.close();
  });

  test('Ctrl-C in a form ends with ^C and code 255', async () => {
    const steps = [{ wait: 'Press Spacebar to Continue' }, { key: ' ' }, { wait: 'Select Option' }, { key: ' ' },
                   { text: 'EXAMPLE\rExam' }, { key: 'CtrlC' }];
    const reference = RunTerminalEdition(kKeySteps(steps));
    const { page } = await OpenProgram(shared.browser, shared.server.origin);
    for (const step of steps.slice(0, -1)) await Play(page, [step]);
    await page.keyboard.down('Control');
    await page.keyboard.press('c');
    await page.keyboard.up('Control');
    assert.equal(await WaitForEnd(page), 255);
    assert.equal((await reference).exitCode, 255);
    assert.match(await ScreenText(page), /\^C/);
    await page.close();
  });

  test('Ctrl-C during a fade lets the fade end, then ends with ^C and code 255', async () => {
    const { page } = await OpenProgram(shared.browser, shared.server.origin, { attributes: { measure: '' } });
    // The loading message fades out over 63 passes of 30 ms.
    const pressedAt = await page.evaluate(() => performance.now());
    await page.keyboard.down('Control');
    await page.keyboard.press('c');
    await page.keyboard.up('Control');
    assert.equal(await WaitForEnd(page), 255);
    const waits = await page.evaluate(() => document.querySelector('plovendarquistrel-request').trace.waits);
    assert.ok(waits.some((wait) => !wait.key && wait.asked < pressedAt && wait.woke > pressedAt),
              'Ctrl-C should have come during a timed wait');
    assert.ok(!waits.some((wait) => wait.key), 'the program should not have waited for a key');
    assert.ok(waits.filter((wait) => wait.asked > pressedAt).length > 0, 'the fade should have gone on');
    // The title is copied to the screen only once the loading message's fade
    // is over: the break was acted on after it, as on the PC.
    const screen = await ScreenText(page);
    assert.match(screen, /\^C/);
    assert.doesNotMatch(screen, /is loading/);
    const reference = await RunTerminalEdition([{ key: 'CtrlC' }]);
    assert.equal(reference.exitCode, 255);
    await page.close();
  });
});
