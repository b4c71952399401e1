// The terminal edition as the yardstick: the native program run on a pipe (a
// board's link), the same keys sent as a terminal sends them, and the request
// file it leaves in its folder read back.
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { kRepository } from './support.mjs';

const kBinary = process.env.PLOVENDARQUISTREL_BINARY ?? join(kRepository, 'build', 'plovendarquistrel');

// What a terminal sends for the keys the scripts press.
const kTerminalBytes = { ArrowDown: '\x1b[B', ArrowUp: '\x1b[A', Enter: '\r', Escape: '\x1b', CtrlC: '\x03' };

// A script is a list of steps: {text} typed, {key} pressed.
export function TerminalBytes(script) {
  return script.map((step) => step.text ?? kTerminalBytes[step.key] ?? step.key).join('');
}

// Runs the program with the script's keys on its standard input, kept open
// until it ends (an end of input would be a hang-up). Resolves to
// {exitCode, files: {name: Buffer}}.
export async function RunTerminalEdition(script, timeoutMs = 30000) {
  const folder = mkdtempSync(join(tmpdir(), 'plovendarquistrel-terminal-'));
  try {
    const child = spawn(kBinary, [], { cwd: folder, stdio: ['pipe', 'ignore', 'ignore'] });
    const ended = new Promise((done, fail) => {
      const timer = setTimeout(() => {
        child.kill('SIGKILL');
        fail(new Error('the terminal edition did not end'));
      }, timeoutMs);
      child.on('exit', (code) => {
        clearTimeout(timer);
        done(code);
      });
    });
    child.stdin.on('error', () => {});  // the program may end before it has read everything
    child.stdin.write(TerminalBytes(script));
    const exitCode = await ended;
    child.stdin.destroy();
    const files = {};
    for (const name of readdirSync(folder)) files[name] = readFileSync(join(folder, name));
    return { exitCode, files };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}
