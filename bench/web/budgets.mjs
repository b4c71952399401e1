// The web edition's budgets, measured in headless Chromium (`make bench-web`):
// the module's size, the first frame after the page's load, the program's
// work per wait, a frame's drawing, the fades' timing against the program's
// own, and the module's memory. Each run is a whole scripted VGA request in a
// fresh page, keys pressed only when the program waits for one, so that every
// fade runs its full course. Prints a Markdown table.
//
//   node bench/web/budgets.mjs [RUNS]
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import { kRequests, Play } from '../../web/test/scripts.mjs';
import { kBuild, Launch, OpenProgram, Serve, WaitForEnd } from '../../web/test/support.mjs';

const runs = Number(process.argv[2] ?? 5);

// A fade is a run of this many waits or more of the same length, none for a key.
const kFewestFadePasses = 20;

function Fades(waits) {
  const fades = [];
  let run = [];
  const close = () => {
    if (run.length >= kFewestFadePasses) {
      const programMs = run.reduce((sum, wait) => sum + wait.waitMs, 0);
      fades.push({ passes: run.length, programMs, tookMs: run.at(-1).woke - run[0].asked });
    }
    run = [];
  };
  for (const wait of waits) {
    if (wait.key || (run.length > 0 && wait.waitMs !== run[0].waitMs)) close();
    if (!wait.key) run.push(wait);
  }
  close();
  return fades;
}

function Percentile(values, fraction) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(fraction * sorted.length))];
}

async function MeasureRun(browser, origin) {
  const { page } = await OpenProgram(browser, origin, { attributes: { measure: '' }, reducedMotion: false });
  // The load and first frame of the page as it was opened, before the element was replaced.
  const opened = await page.evaluate(() => {
    const navigation = performance.getEntriesByType('navigation')[0];
    return { loadEventStart: navigation.loadEventStart };
  });
  await Play(page, kRequests.VGA.steps, { pictures: false });
  await WaitForEnd(page);
  const measured = await page.evaluate(() => {
    const element = document.querySelector('plovendarquistrel-request');
    return { stats: element.stats, trace: element.trace, memory: element.moduleMemoryBytes };
  });
  await page.close();
  return { ...measured, opened };
}

// The first frame of a page as a caller opens it: the element as the page has it.
async function MeasureFirstFrame(browser, origin) {
  const page = await browser.newPage();
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => document.querySelector('plovendarquistrel-request').stats.firstFrameAt !== null);
  const times = await page.evaluate(() => ({
    firstFrameAt: document.querySelector('plovendarquistrel-request').stats.firstFrameAt,
    loadEventStart: performance.getEntriesByType('navigation')[0].loadEventStart,
  }));
  await page.close();
  return times;
}

const server = await Serve();
const browser = await Launch();
try {
  const wasm = readFileSync(join(kBuild, 'plovendarquistrel-module.wasm'));
  const firstFrames = [];
  const results = [];
  for (let run = 0; run < runs; ++run) {
    firstFrames.push(await MeasureFirstFrame(browser, server.origin));
    results.push(await MeasureRun(browser, server.origin));
  }
  const waits = results.reduce((sum, r) => sum + r.stats.waits, 0);
  const workMs = results.reduce((sum, r) => sum + r.stats.workMs, 0);
  const maxWorkMs = Math.max(...results.map((r) => r.stats.maxWorkMs));
  const draws = results.flatMap((r) => r.trace.draws);
  const fades = results.flatMap((r) => Fades(r.trace.waits));
  const deviations = fades.map((fade) => (fade.tookMs - fade.programMs) / fade.programMs);
  const worstFade = fades[deviations.indexOf(Math.max(...deviations.map(Math.abs)))] ??
                    fades[deviations.indexOf(Math.min(...deviations))];
  const worstDeviation = Math.max(...deviations.map(Math.abs));
  const afterLoad = firstFrames.map((f) => f.firstFrameAt - f.loadEventStart);
  const memory = Math.max(...results.map((r) => r.memory));
  const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length;
  const ok = (good) => (good ? 'ok' : 'OVER');
  const rows = [
    ['WASM', `${wasm.length.toLocaleString('en')} B`, '≤ 80 KB', ok(wasm.length <= 80000)],
    ['WASM, gzipped', `${gzipSync(wasm, { level: 9 }).length.toLocaleString('en')} B`, '≤ 25 KB',
     ok(gzipSync(wasm, { level: 9 }).length <= 25000)],
    ['first frame after the load event, median (worst)',
     `${Percentile(afterLoad, 0.5).toFixed(1)} ms (${Math.max(...afterLoad).toFixed(1)} ms)`, '≤ 100 ms',
     ok(Math.max(...afterLoad) <= 100)],
    ['first frame after navigation start, median',
     `${Percentile(firstFrames.map((f) => f.firstFrameAt), 0.5).toFixed(1)} ms`, '', ''],
    ['program\'s work per wait, mean (worst)', `${((workMs / waits) * 1000).toFixed(0)} µs (${maxWorkMs.toFixed(1)} ms)`,
     '< 0.5 ms', ok(workMs / waits < 0.5)],
    ['a frame\'s drawing, mean (p99, worst)',
     `${(mean(draws) * 1000).toFixed(0)} µs (${Percentile(draws, 0.99).toFixed(2)} ms, ${Math.max(...draws).toFixed(1)} ms)`,
     '< 1 ms', ok(mean(draws) < 1)],
    ['fades: time taken against the program\'s, worst', `${(worstDeviation * 100).toFixed(2)} % (${fades.length} fades; ` +
     `${worstFade.passes} passes, ${worstFade.programMs} ms asked, ${worstFade.tookMs.toFixed(1)} ms taken)`,
     '≤ 2 %', ok(worstDeviation <= 0.02)],
    ['module memory', `${memory.toLocaleString('en')} B`, '≤ 4 MB', ok(memory <= 4_000_000)],
  ];
  console.log(`${runs} runs of a whole VGA request, ${waits} waits, ${draws.length} frames drawn\n`);
  console.log('| measure | figure | budget | |');
  console.log('|---|---:|---|---|');
  for (const row of rows) console.log(`| ${row.join(' | ')} |`);
} finally {
  await browser.close();
  await server.close();
}
