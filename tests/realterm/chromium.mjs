// Debian's Chromium, headless, through puppeteer-core (which brings no browser
// of its own). Shared by every browser-side test: the flags are the ones that
// start here without a GPU, a network or a first-run dialog.
import { mkdtempSync, rmSync, accessSync, constants } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import puppeteer from 'puppeteer-core';

// PLOVENDARQUISTREL_CHROMIUM names the browser; else the first `chromium` on PATH.
export function findChromium() {
  const named = process.env.PLOVENDARQUISTREL_CHROMIUM;
  if (named) return named;
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    const candidate = join(folder, 'chromium');
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not in this folder
    }
  }
  return null;
}

// A browser with a profile of its own, removed again by close().
export async function launchChromium() {
  const executablePath = findChromium();
  if (!executablePath) throw new Error('chromium not found (apt-get install chromium)');
  const profile = mkdtempSync(join(tmpdir(), 'plv-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
    // Frames as fast as the page paints them, not at a display's 60 Hz: a
    // screenshot then takes some 20 ms instead of 50, and a test that watches
    // a fade sees more of its passes.
    '--disable-frame-rate-limit', '--disable-gpu-vsync',
  ];
  // The sandbox cannot start as root; as anyone else it stays on.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath, args, headless: true, pipe: true });
  return {
    browser,
    async close() {
      await browser.close().catch(() => {});
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
