// What the browser tests share: a loopback server for the built page (and the
// export's pictures, and a POST address), Debian's Chromium started headless
// through puppeteer-core, and ways to wait for what the program shows.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { after, before } from 'node:test';

import puppeteer from 'puppeteer-core';

export const kRepository = resolve(fileURLToPath(new URL('../..', import.meta.url)));
// The web build to test: build-web/ unless told otherwise.
export const kBuild = resolve(process.env.PLOVENDARQUISTREL_WEB_BUILD ?? join(kRepository, 'build-web'));

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.f16': 'application/octet-stream',
};

// A multipart/form-data body's parts: {name, filename, bytes}.
export function ParseMultipart(body, contentType) {
  const boundary = Buffer.from(`--${/boundary=(?:"([^"]+)"|([^;]+))/.exec(contentType).slice(1).find(Boolean)}`);
  const parts = [];
  let at = body.indexOf(boundary);
  while (at >= 0) {
    const start = at + boundary.length;
    if (body.subarray(start, start + 2).toString() === '--') break;
    const headerEnd = body.indexOf('\r\n\r\n', start);
    const next = body.indexOf(boundary, headerEnd);
    const headers = body.subarray(start + 2, headerEnd).toString();
    parts.push({
      name: /name="([^"]*)"/.exec(headers)?.[1],
      filename: /filename="([^"]*)"/.exec(headers)?.[1],
      bytes: body.subarray(headerEnd + 4, next - 2),
    });
    at = next;
  }
  return parts;
}

// Serves build-web/ at /, docs/screens/ at /screens/, and takes POSTs to
// /requests into `posts` (each {headers, body}).
export async function Serve() {
  const posts = [];
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    if (request.method === 'POST' && path === '/requests') {
      const chunks = [];
      request.on('data', (chunk) => chunks.push(chunk));
      request.on('end', () => {
        posts.push({ headers: request.headers, body: Buffer.concat(chunks) });
        response.writeHead(201).end('filed');
      });
      return;
    }
    const [root, rest] = path.startsWith('/screens/')
                             ? [join(kRepository, 'docs', 'screens'), path.slice('/screens/'.length)]
                             : [kBuild, path === '/' ? 'index.html' : path.slice(1)];
    const file = normalize(join(root, rest));
    if (!file.startsWith(root) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': kTypes[extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return { origin, posts, close: () => new Promise((done) => server.close(done)) };
}

// Debian's Chromium: the setting, else the one on PATH.
export function ChromiumPath() {
  if (process.env.PLOVENDARQUISTREL_CHROMIUM) return process.env.PLOVENDARQUISTREL_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('Chromium not found: scripts/install-deps web installs it, or set PLOVENDARQUISTREL_CHROMIUM');
}

export async function Launch() {
  const profile = mkdtempSync(join(tmpdir(), 'plovendarquistrel-chromium-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
                // Timers of a page in the background would be slowed to one a second.
                '--disable-background-timer-throttling', '--disable-renderer-backgrounding'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: ChromiumPath(), headless: true, args, pipe: true });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

const kElement = 'plovendarquistrel-request';

// For a test file: the server and the browser, started before its tests and
// closed after them. Their handles are on the object returned, once started.
export function UseServerAndBrowser() {
  const shared = { server: null, browser: null };
  before(async () => {
    shared.server = await Serve();
    shared.browser = await Launch();
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.close();
  });
  return shared;
}

// A page showing the program; `query` goes on the address. With `attributes`
// the page's element is replaced by one that has them.
export async function OpenProgram(browser, origin, { query = '', reducedMotion = true, device = null,
                                                     attributes = null } = {}) {
  const page = await browser.newPage();
  if (device) await page.emulate(device);
  else await page.setViewport({ width: 1000, height: 800 });
  // Blinking off: the cursor steady and blinking characters shown, as in the pictures.
  if (reducedMotion) await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.goto(`${origin}/${query}`);
  if (attributes) {
    await page.evaluate((selector, wanted) => {
      const element = document.createElement(selector);
      for (const [name, value] of Object.entries(wanted)) element.setAttribute(name, value);
      document.querySelector(selector).replaceWith(element);
    }, kElement, attributes);
  }
  await page.waitForFunction(() => document.querySelector('plovendarquistrel-request')?.screenText().length > 0);
  return { page, errors };
}

// Waits until the program waits for a key with `text` on the screen.
export async function WaitForKeyWait(page, text, timeout = 10000) {
  await page.waitForFunction((selector, wanted) => {
    const element = document.querySelector(selector);
    return element.waitingForKey && element.screenText().includes(wanted);
  }, { timeout, polling: 'raf' }, kElement, text);
}

export async function WaitForEnd(page, timeout = 10000) {
  await page.waitForFunction((selector) => document.querySelector(selector).exitCode !== null,
                             { timeout, polling: 50 }, kElement);
  return page.evaluate((selector) => document.querySelector(selector).exitCode, kElement);
}

export function ScreenText(page) {
  return page.evaluate((selector) => document.querySelector(selector).screenText(), kElement);
}

// Records the element's `request`, `posted` and `sessionend` events in
// window.handedOver; with `cancel`, cancels each `request`.
export function RecordHandOver(page, { cancel = false } = {}) {
  return page.evaluate((cancelIt) => {
    window.handedOver = [];
    document.addEventListener('request', (event) => {
      window.handedOver.push({ type: 'request', name: event.detail.name, bytes: Array.from(event.detail.bytes) });
      if (cancelIt) event.preventDefault();
    });
    for (const type of ['posted', 'sessionend']) {
      document.addEventListener(type, (event) => window.handedOver.push({ type, ...event.detail }));
    }
  }, cancel);
}

export async function HandedOver(page, type, timeout = 5000) {
  await page.waitForFunction((wanted) => window.handedOver.some((event) => event.type === wanted),
                             { timeout, polling: 50 }, type);
  return page.evaluate((wanted) => window.handedOver.find((event) => event.type === wanted), type);
}

// Types text key by key, as a person at a keyboard would (Enter as '\r').
export async function TypeKeys(page, text) {
  for (const character of text) {
    if (character === '\r') await page.keyboard.press('Enter');
    else await page.keyboard.type(character);
  }
}

// Compares the canvas, after the next two animation frames, with a picture of
// docs/screens/ pixel for pixel. The cursor's cell is compared apart: its
// lines must be one colour, the rest as in the picture (which has no cursor).
// Returns {differing, total, cursorLinesOk, first}.
export function CompareWithPicture(page, picture) {
  return page.evaluate(async (selector, url) => {
    const element = document.querySelector(selector);
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    const canvas = element.shadowRoot.querySelector('canvas');
    const shown = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const image = new Image();
    image.src = url;
    await image.decode();
    const scratch = new OffscreenCanvas(image.width, image.height);
    const context = scratch.getContext('2d');
    context.drawImage(image, 0, 0);
    const expected = context.getImageData(0, 0, image.width, image.height).data;
    if (image.width !== canvas.width || image.height !== canvas.height) {
      return { differing: -1, total: 0, size: `${image.width}x${image.height}` };
    }
    const cursor = element.cursor;
    const inCursorLines = (x, y) => cursor && Math.floor(x / 8) === cursor.column - 1 &&
                                    Math.floor(y / 16) === cursor.row - 1 && y % 16 >= cursor.top &&
                                    y % 16 <= cursor.bottom;
    let differing = 0;
    let first = null;
    const cursorColours = new Set();
    for (let y = 0; y < canvas.height; ++y) {
      for (let x = 0; x < canvas.width; ++x) {
        const at = (y * canvas.width + x) * 4;
        const colour = (shown[at] << 16) | (shown[at + 1] << 8) | shown[at + 2];
        if (inCursorLines(x, y)) {
          cursorColours.add(colour);
          continue;
        }
        const wanted = (expected[at] << 16) | (expected[at + 1] << 8) | expected[at + 2];
        if (colour !== wanted) {
          differing += 1;
          first ??= { x, y, shown: colour.toString(16), wanted: wanted.toString(16) };
        }
      }
    }
    return { differing, total: canvas.width * canvas.height, cursor, cursorLinesOk: !cursor || cursorColours.size === 1,
             first };
  }, kElement, picture);
}

// Clicks the element's download link and returns the file the browser saved.
export async function Download(page, name) {
  const folder = mkdtempSync(join(tmpdir(), 'plovendarquistrel-download-'));
  try {
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
    await page.evaluate((selector) => document.querySelector(selector).shadowRoot.querySelector('a.download').click(),
                        kElement);
    const file = join(folder, name);
    for (let tries = 0; tries < 100 && !existsSync(file); ++tries) await new Promise((done) => setTimeout(done, 50));
    if (!existsSync(file)) throw new Error(`no download of ${name}: ${readdirSync(folder).join(', ')}`);
    return readFileSync(file);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}
