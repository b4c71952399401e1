// Whole requests in the page, typed with the keyboard, each screen compared
// with the export's pictures and the downloaded file with the terminal
// edition's for the same keys.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { CompareWithPicture, kBuild, Launch, OpenProgram, ScreenText, Serve, TypeKeys, WaitForEnd,
         WaitForKeyWait } from './support.mjs';
import { RunTerminalEdition } from './terminal_edition.mjs';

// The answers of the export's requests (src/export/scripts.cpp), so that the
// screens are those of docs/screens/.
const kDetails = [
  { text: 'Example Board\r' }, { text: 'Node 1 and Node 2, open all night\r' },
  { text: 'Member of the Example group\r' }, { text: '\r' }, { text: 'Sample\r' }, { text: 'Pat Example\r' },
  { text: '5550100199' },
];

// Each request: its steps, and after some steps the screen the program then
// waits with ({wait}: text on it) and, where the export took one, its picture.
const kRequests = {
  Ansi: {
    file: 'EXAMPLE.REQ',
    steps: [
      { wait: 'Press Spacebar to Continue', picture: 'title' },
      { key: ' ' },
      { wait: 'Select Option', picture: 'menu' },
      { key: ' ' }, { text: 'EXAMPLE\r' }, ...kDetails,
      { wait: '(555)010-0199', picture: 'ansi-form' },
      { key: 'Enter' },
    ],
    closing: 'closing',
  },
  VGA: {
    file: 'PICTURE.REQ',
    steps: [
      { wait: 'Press Spacebar to Continue' }, { key: ' ' },
      { wait: 'Select Option' }, { key: 'ArrowDown' }, { key: ' ' }, { text: 'PICTURE\r' }, ...kDetails,
      { wait: '(555)010-0199', picture: 'vga-form' },
      { key: 'Enter' }, { key: 'ArrowDown' },
      { wait: '[■]  RiP', picture: 'vga-type' },
      { key: ' ' },
    ],
  },
  Mod: {
    file: 'TUNE.REQ',
    steps: [
      { wait: 'Press Spacebar to Continue' }, { key: ' ' },
      { wait: 'Select Option' }, { key: 'ArrowDown' }, { key: 'ArrowDown' }, { key: ' ' }, { text: 'TUNE\r' },
      ...kDetails, { text: '\r' }, { text: 'Techno' },
      { wait: 'Techno', picture: 'mod-form' },
      { key: 'Enter' },
    ],
  },
};

const kKeySteps = (steps) => steps.filter((step) => step.wait === undefined);

let server;
let browser;
const downloads = mkdtempSync(join(tmpdir(), 'plovendarquistrel-downloads-'));

before(async () => {
  server = await Serve();
  browser = await Launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
  rmSync(downloads, { recursive: true, force: true });
});

async function Play(page, steps) {
  const pictures = [];
  for (const step of steps) {
    if (step.wait !== undefined) {
      await WaitForKeyWait(page, step.wait);
      if (step.picture) pictures.push({ name: step.picture, ...(await CompareWithPicture(page, `/screens/${step.picture}.png`)) });
    } else if (step.text !== undefined) {
      await TypeKeys(page, step.text);
    } else {
      await page.keyboard.press(step.key);
    }
  }
  return pictures;
}

async function Download(page, name) {
  const folder = join(downloads, `${name}-${Date.now()}`);
  mkdirSync(folder);
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
  await page.evaluate(() => {
    const link = document.querySelector('plovendarquistrel-request').shadowRoot.querySelector('a.download');
    link.click();
  });
  const file = join(folder, name);
  for (let tries = 0; tries < 100 && !existsSync(file); ++tries) await new Promise((done) => setTimeout(done, 50));
  assert.ok(existsSync(file), `no download of ${name}: ${readdirSync(folder).join(', ')}`);
  return readFileSync(file);
}

function AssertPictureMatches(result) {
  assert.equal(result.differing, 0,
               `${result.name}: ${result.differing} of ${result.total} pixels differ, first ${JSON.stringify(result.first)}`);
  assert.ok(result.cursorLinesOk, `${result.name}: the cursor's lines are not of one colour`);
}

describe('a whole request of each category, typed', () => {
  for (const [category, request] of Object.entries(kRequests)) {
    test(category, async () => {
      const reference = RunTerminalEdition(kKeySteps(request.steps));
      const { page, errors } = await OpenProgram(browser, server.origin);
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

describe('ways out, as on the terminal', () => {
  test('ESC in the menu: the closing screen names no file, and nothing to download', async () => {
    const steps = [{ wait: 'Press Spacebar to Continue' }, { key: ' ' }, { wait: 'Select Option' }, { key: 'Escape' }];
    const reference = RunTerminalEdition(kKeySteps(steps));
    const { page } = await OpenProgram(browser, server.origin);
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
    const { page } = await OpenProgram(browser, server.origin);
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
    const { page } = await OpenProgram(browser, server.origin);
    // The loading message fades out over 63 passes of 30 ms.
    const pressed = Date.now();
    await page.keyboard.down('Control');
    await page.keyboard.press('c');
    await page.keyboard.up('Control');
    assert.equal(await WaitForEnd(page), 255);
    const took = Date.now() - pressed;
    assert.ok(took > 500, `ended ${took} ms after Ctrl-C, before the fade could have run`);
    assert.match(await ScreenText(page), /\^C/);
    const reference = await RunTerminalEdition([{ key: 'CtrlC' }]);
    assert.equal(reference.exitCode, 255);
    await page.close();
  });
});
