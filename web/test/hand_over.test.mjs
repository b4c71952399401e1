// The finished request handed to the host page: POSTed to a loopback server,
// carried by the `request` event, kept back when the host cancels it.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';

import { kKeySteps, kRequests, Play } from './scripts.mjs';
import { HandedOver, OpenProgram, ParseMultipart, RecordHandOver, ScreenText, UseServerAndBrowser,
         WaitForEnd } from './support.mjs';
import { RunTerminalEdition } from './terminal_edition.mjs';

const kVga = kRequests.VGA;
const kFiled = /has been filed on this board as: PICTURE\.REQ/;
const kLeftToTheCaller = /This program has created a file named: PICTURE\.REQ/;

const shared = UseServerAndBrowser();
let reference;

before(async () => {
  reference = (await RunTerminalEdition(kKeySteps(kVga.steps))).files[kVga.file];
});

async function RunVgaRequest(options, { cancel = false } = {}) {
  const { page, errors } = await OpenProgram(shared.browser, shared.server.origin, options);
  await RecordHandOver(page, { cancel });
  await Play(page, kVga.steps, { pictures: false });
  assert.equal(await WaitForEnd(page), 0);
  return { page, errors };
}

test('a post query parameter: the request is POSTed there and the closing screen says it was filed', async () => {
  const before = shared.server.posts.length;
  const { page, errors } = await RunVgaRequest({ query: '?post=/requests' });
  assert.match(await ScreenText(page), kFiled);
  const posted = await HandedOver(page, 'posted');
  assert.deepEqual(posted, { type: 'posted', name: kVga.file, ok: true, status: 201 });
  assert.equal(shared.server.posts.length, before + 1);
  const { headers, body } = shared.server.posts.at(-1);
  const [part] = ParseMultipart(body, headers['content-type']);
  assert.equal(part.name, 'request');
  assert.equal(part.filename, kVga.file);
  assert.ok(part.bytes.equals(reference), `the POSTed file differs from the terminal edition's:\n${part.bytes}`);
  const status = await page.evaluate(() =>
    document.querySelector('plovendarquistrel-request').shadowRoot.querySelector('.status').textContent);
  assert.match(status, /has been sent/);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the post attribute does the same, and the request event carries the name and the bytes', async () => {
  const before = shared.server.posts.length;
  const { page } = await RunVgaRequest({ attributes: { post: '/requests' } });
  assert.match(await ScreenText(page), kFiled);
  const handed = await HandedOver(page, 'request');
  assert.equal(handed.name, kVga.file);
  assert.ok(Buffer.from(handed.bytes).equals(reference));
  await HandedOver(page, 'posted');
  assert.equal(shared.server.posts.length, before + 1);
  await page.close();
});

test('a host page that cancels the request event keeps the POST from being made', async () => {
  const before = shared.server.posts.length;
  const { page } = await RunVgaRequest({ attributes: { post: '/requests' } }, { cancel: true });
  await HandedOver(page, 'request');
  // The POST would follow the event in the same task; give it time all the same.
  await new Promise((done) => setTimeout(done, 300));
  assert.equal(shared.server.posts.length, before);
  await page.close();
});

test('host-files: the host page files it from the event, and nothing is POSTed', async () => {
  const before = shared.server.posts.length;
  const { page } = await RunVgaRequest({ attributes: { 'host-files': '' } });
  assert.match(await ScreenText(page), kFiled);
  const handed = await HandedOver(page, 'request');
  assert.ok(Buffer.from(handed.bytes).equals(reference));
  assert.equal(shared.server.posts.length, before);
  await page.close();
});

test("a post query parameter naming another site is not followed", async () => {
  const before = shared.server.posts.length;
  const { page } = await RunVgaRequest({ query: '?post=http://127.0.0.2:9/requests' });
  assert.match(await ScreenText(page), kLeftToTheCaller);
  await HandedOver(page, 'request');
  assert.equal(shared.server.posts.length, before);
  await page.close();
});

test('start again runs a new session from the beginning', async () => {
  const { page } = await RunVgaRequest({});
  await HandedOver(page, 'sessionend');
  await page.evaluate(() =>
    document.querySelector('plovendarquistrel-request').shadowRoot.querySelector('button.again').click());
  await page.waitForFunction(() => document.querySelector('plovendarquistrel-request').exitCode === null);
  await Play(page, kRequests.Mod.steps, { pictures: false });
  assert.equal(await WaitForEnd(page), 0);
  assert.match(await ScreenText(page), /created a file named: TUNE\.REQ/);
  await page.close();
});
