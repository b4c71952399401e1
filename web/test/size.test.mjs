// The module's size, which depends on no machine: at most 80 KB of WASM, and
// 25 KB of it gzipped, as a page downloads it.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { gzipSync } from 'node:zlib';

import { kBuild } from './support.mjs';

const kMaxWasmBytes = 80 * 1000;
const kMaxGzippedBytes = 25 * 1000;

test('the WASM module keeps to its size budget', () => {
  const wasm = readFileSync(join(kBuild, 'plovendarquistrel-module.wasm'));
  const gzipped = gzipSync(wasm, { level: 9 }).length;
  assert.ok(wasm.length <= kMaxWasmBytes, `${wasm.length} bytes of WASM, over ${kMaxWasmBytes}`);
  assert.ok(gzipped <= kMaxGzippedBytes, `${gzipped} bytes gzipped, over ${kMaxGzippedBytes}`);
});
