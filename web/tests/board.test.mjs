// The world's board in the page, with the page served by the real
// `gazeflight serve --web` (the native build), so the board is the page's own
// origin: the best run goes from the page with fetch and is ranked, the level
// select shows the world best, "Race the record" flies it, and a run the board
// could not take waits in the IndexedDB copy of the records until a reload
// can send it.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { findChromium, launch, openPage, traceAt, waitForTrace } from './browser.mjs';
import { nativeBinary, scratch, webBuild } from './helpers.mjs';

// Small: the page draws with the software rasterizer, and nothing here is looked at.
const viewport = { width: 320, height: 180 };
let board;
let base;
let browser;
let dir;

before(async () => {
  assert.ok(findChromium(), 'no chromium on PATH (scripts/install-deps installs it; GF_CHROMIUM names another)');
  dir = scratch();
  board = spawn(nativeBinary, ['serve', '--web', webBuild, '--listen', '127.0.0.1:0', '--database',
    join(dir, 'board.sqlite3')], { stdio: ['ignore', 'ignore', 'pipe'] });
  base = await new Promise((resolve, reject) => {
    let log = '';
    board.stderr.on('data', (d) => {
      log += d;
      const m = /serving the board on (http:\/\/[^\s/]+)/.exec(log);
      if (m) resolve(m[1] + '/');
    });
    board.on('exit', (code) => reject(new Error(`gazeflight serve ended (${code}): ${log}`)));
  });
  browser = await launch();
});

after(async () => {
  await browser?.close();
  board?.kill('SIGTERM');
  if (dir) rmSync(dir, { recursive: true, force: true });
});

// A page's command (`settings set ...`), to its end and its copy to IndexedDB.
async function command(ctx, args) {
  const { page } = await openPage(browser, base, args, { headset: false, context: ctx });
  await page.waitForFunction(() => document.body.dataset.exitStatus !== undefined && document.body.dataset.recordsSaved,
    null, { timeout: 30000 });
  assert.equal(await page.evaluate(() => document.body.dataset.exitStatus), '0', args);
  await page.close();
}

// Waits until what the page's last frames stored is copied to IndexedDB.
async function saved(page) {
  await page.waitForTimeout(300);
  await page.waitForFunction(() => !gfRecords.saving && !gfRecords.again, null, { timeout: 15000 });
}

const boardOf = async (level) => (await fetch(`${base}api/v1/levels/${level}/board`)).json();

async function closedPort() {
  const s = createServer();
  await new Promise((r) => s.listen(0, '127.0.0.1', r));
  const port = s.address().port;
  await new Promise((r) => s.close(r));
  return port;
}

test('the page sends its best run to its own board, shows the world best and races it', async () => {
  const ctx = await browser.newContext({ viewport });
  await command(ctx, 'settings set playerName Ada');

  let { page, lines } = await openPage(browser, base, '--racing --start-level 1 --trace -', { headset: false, context: ctx });
  const sent = await waitForTrace(page, lines, (e) => e.ev === 'runSubmitted', 60000);
  const { ev, level, status, rank } = traceAt(lines, sent);
  assert.deepEqual({ ev, level, status, rank }, { ev: 'runSubmitted', level: 1, status: 201, rank: 1 });
  await waitForTrace(page, lines, (e) => e.ev === 'label' && e.path === '/Screens/Finish/BoardRank' &&
    e.text === 'World rank 1 of 1', 5000);
  const entries = (await boardOf(1)).entries;
  assert.equal(entries.length, 1);
  assert.equal(entries[0].player, 'Ada');
  await saved(page);
  await page.close();

  // The careful autopilot goes through the level select to level 1, and races the record there.
  ({ page, lines } = await openPage(browser, base, '--autopilot --race-record --trace -', { headset: false, context: ctx }));
  const best = `World best ${entries[0].seconds.toFixed(2)} by Ada`;
  await waitForTrace(page, lines, (e) => e.ev === 'boardLoaded' && e.level === 1 && e.entries === 1, 60000);
  await waitForTrace(page, lines, (e) => e.ev === 'label' && e.path === '/Menus/LevelSelect/WorldBest' && e.text === best,
    5000);
  await waitForTrace(page, lines, (e) => e.ev === 'label' && e.path === '/Rival/Name' &&
    e.text === `Ada ${entries[0].seconds.toFixed(2)}`, 60000);
  await ctx.close();
});

test('a run the board could not be reached for waits in IndexedDB and goes after a reload', async () => {
  const ctx = await browser.newContext({ viewport });
  await command(ctx, 'settings set playerName Bo');
  await command(ctx, `settings set server http://127.0.0.1:${await closedPort()}`);

  let { page, lines } = await openPage(browser, base, '--racing --start-level 1 --seed 2 --trace -', { headset: false, context: ctx });
  await waitForTrace(page, lines, (e) => e.ev === 'label' && e.path === '/Screens/Finish/BoardRank' &&
    e.text.startsWith('Queued for the board'), 60000);
  const warned = () => lines.some((l) => /cannot reach the board/.test(l.text));
  for (let i = 0; i < 100 && !warned(); ++i) await page.waitForTimeout(100);
  assert.ok(warned(), 'the page says the board cannot be reached');
  assert.equal(lines.filter((l) => /runSubmitted/.test(l.text)).length, 0);
  await saved(page);
  await page.close();

  await command(ctx, `settings set server ${base.replace(/\/$/, '')}`);
  ({ page, lines } = await openPage(browser, base, '--trace -', { headset: false, context: ctx }));
  const sent = await waitForTrace(page, lines, (e) => e.ev === 'runSubmitted', 30000);
  assert.equal(traceAt(lines, sent).status, 201);
  assert.ok((await boardOf(1)).entries.some((e) => e.player === 'Bo'));
  await ctx.close();
});
