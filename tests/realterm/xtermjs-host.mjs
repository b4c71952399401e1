// xterm.js in headless Chromium, worked by the test over this process's
// standard input and output, one line a message:
//
//   in:  out BASE64       bytes from the program, for the terminal to show
//        key NAME         a key pressed on the page (puppeteer's names: Space, ArrowDown, Enter)
//        type BASE64      text typed on the page
//        shot ID PATH     a PNG of the terminal as it is shown
//        cells ID         the buffer: each row's text and each cell's colours
//        watch ID FOLDER  from now on every frame the page paints, as FOLDER/NNNNNN.png
//        unwatch ID       no more frames
//        quit
//   out: ready           the terminal is open and focused
//        in BASE64        what the terminal sends back (keys typed, answers to questions)
//        done ID [...]    a request has been carried out (cells: its rows in base64;
//                         watch: the terminal's place in a frame, X Y WIDTH HEIGHT)
//        fail ID          it could not be (the reason is on standard error)
//
// The terminal's answers and keys go out as xterm.js produces them, so the
// program sees exactly what a caller on a board's web terminal would send.
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';
import { renameSync, writeFileSync } from 'node:fs';
import { launchChromium } from './chromium.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const xtermFolder = join(here, 'node_modules', '@xterm', 'xterm');

const send = (line) => process.stdout.write(`${line}\n`);

const chromium = await launchChromium();
const page = await chromium.browser.newPage();
await page.setViewport({ width: 1000, height: 600 });
await page.setContent('<!doctype html><html><body style="margin:0;background:#000"><div id="terminal"></div></body></html>');
await page.addStyleTag({ path: join(xtermFolder, 'css', 'xterm.css') });
await page.addScriptTag({ path: join(xtermFolder, 'lib', 'xterm.js') });
await page.exposeFunction('sendToHost', (base64) => send(`in ${base64}`));
await page.evaluate(async () => {
  await document.fonts.load('16px "DejaVu Sans Mono"');
  const term = new Terminal({ cols: 80, rows: 25, fontFamily: 'DejaVu Sans Mono', fontSize: 16, cursorBlink: false });
  term.open(document.getElementById('terminal'));
  const encoder = new TextEncoder();
  const base64 = (bytes) => btoa(String.fromCharCode(...bytes));
  term.onData((text) => window.sendToHost(base64(encoder.encode(text))));
  term.onBinary((text) => window.sendToHost(base64(Array.from(text, (c) => c.charCodeAt(0)))));
  term.focus();
  window.term = term;
  // Resolves once everything written so far is parsed and painted.
  window.drawn = () => new Promise((resolve) => term.write('', () => {
    requestAnimationFrame(() => requestAnimationFrame(resolve));
  }));
});

let screenArea = null;  // the terminal's place on the page, which never moves
const terminalArea = async () => (screenArea ??= await (await page.$('.xterm-screen')).boundingBox());

// The page's frames as the browser paints them (its screencast): each is
// written whole under a temporary name and then renamed, so that a reader
// never sees half a file; the next is sent once this one is acknowledged.
const devtools = await page.createCDPSession();
let watching = null;
devtools.on('Page.screencastFrame', async ({ data, sessionId }) => {
  if (watching) {
    const name = join(watching.folder, String(watching.frames++).padStart(6, '0'));
    writeFileSync(`${name}.tmp`, Buffer.from(data, 'base64'));
    renameSync(`${name}.tmp`, `${name}.png`);
  }
  await devtools.send('Page.screencastFrameAck', { sessionId }).catch(() => {});
});

const handlers = {
  async out([data]) {
    await page.evaluate((base64) => {
      window.term.write(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
    }, data);
  },
  async key([name]) {
    await page.keyboard.press(name);
  },
  async type([data]) {
    await page.keyboard.type(Buffer.from(data, 'base64').toString('utf8'));
  },
  // What is on show this moment, as a person would see it: no waiting for
  // output still on its way (a test that wants it waits for what it expects).
  async shot([id, path]) {
    await page.screenshot({ path, clip: await terminalArea() });
    send(`done ${id}`);
  },
  async watch([id, folder]) {
    const { x, y, width, height } = await terminalArea();
    watching = { folder, frames: 0 };
    await devtools.send('Page.startScreencast', { format: 'png', everyNthFrame: 1 });
    send(`done ${id} ${Math.round(x)} ${Math.round(y)} ${Math.round(width)} ${Math.round(height)}`);
  },
  async unwatch([id]) {
    await devtools.send('Page.stopScreencast');
    watching = null;
    send(`done ${id}`);
  },
  // One line a row: its text, a tab, then each cell's colours as
  // FOREGROUND,BACKGROUND with r (RGB 0xRRGGBB), p (palette index) or d (default).
  async cells([id]) {
    await page.evaluate(() => window.drawn());
    const rows = await page.evaluate(() => {
      const buffer = window.term.buffer.active;
      const colour = (rgb, palette, value) => (rgb ? `r${value}` : palette ? `p${value}` : 'd');
      const lines = [];
      for (let y = 0; y < window.term.rows; ++y) {
        const line = buffer.getLine(buffer.viewportY + y);
        const colours = [];
        for (let x = 0; x < window.term.cols; ++x) {
          const cell = line.getCell(x);
          colours.push(`${colour(cell.isFgRGB(), cell.isFgPalette(), cell.getFgColor())},` +
                       `${colour(cell.isBgRGB(), cell.isBgPalette(), cell.getBgColor())}`);
        }
        lines.push(`${line.translateToString(false)}\t${colours.join(' ')}`);
      }
      return lines.join('\n');
    });
    send(`done ${id} ${Buffer.from(rows, 'utf8').toString('base64')}`);
  },
};

send('ready');
for await (const line of createInterface({ input: process.stdin })) {
  const [command, ...rest] = line.split(' ');
  if (command === 'quit') break;
  const handler = handlers[command];
  if (!handler) {
    process.stderr.write(`xtermjs-host: unknown message ${command}\n`);
    continue;
  }
  try {
    await handler(rest);
  } catch (error) {
    process.stderr.write(`xtermjs-host: ${command}: ${error.stack ?? error}\n`);
    if (rest.length > 0 && command !== 'out' && command !== 'key' && command !== 'type') send(`fail ${rest[0]}`);
  }
}
await chromium.close();
