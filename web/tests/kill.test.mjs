// Records on IndexedDB outlive a browser killed at any moment: Chromium is
// killed (SIGKILL) at random times while the autopilot plays level 1, its
// records being copied out after each frame that committed; after each
// kill the browser is started again on the same profile and the store must
// open and hold whole frames (a best time always with its medal and its
// finish), and never
// lose a record it showed before.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { after, before, test } from 'node:test';

import { chromiumArgs, connect, findChromium, startServer } from './browser.mjs';
import { scratch } from './helpers.mjs';

const rounds = Number(process.env.GF_WEB_KILLS ?? 4);
// The run's first commit comes at once, the level's record some seconds in
// (about 13 s of play, more where frames are slow): the first round finds
// when, and is killed right after it; then every other kill aims near it.

let server;
let base;

before(async () => {
  ({ server, base } = await startServer());
});
after(() => server?.close());

function startChromium(profile) {
  const args = ['--headless', `--user-data-dir=${profile}`, '--remote-debugging-port=0', ...chromiumArgs, 'about:blank'];
  // Chromium will not start as root without it; players are not root.
  if (process.getuid?.() === 0) args.unshift('--no-sandbox');
  const child = spawn(findChromium(), args, { stdio: ['ignore', 'ignore', 'pipe'] });
  return new Promise((resolve, reject) => {
    let err = '';
    const timer = setTimeout(() => reject(new Error('chromium did not start: ' + err)), 30000);
    child.stderr.on('data', (d) => {
      err += d;
      const m = /DevTools listening on (ws:\/\/\S+)/.exec(err);
      if (m) {
        clearTimeout(timer);
        resolve({ child, endpoint: m[1] });
      }
    });
    child.on('exit', () => reject(new Error('chromium ended: ' + err)));
  });
}

async function records(profile) {
  const { child, endpoint } = await startChromium(profile);
  const browser = await connect(endpoint);
  try {
    const page = await browser.contexts()[0].newPage();
    const lines = [];
    page.on('console', (m) => lines.push(m.text()));
    await page.goto(`${base}index.html?args=${encodeURIComponent('records --json')}`);
    await page.waitForFunction(() => document.body.dataset.exitStatus !== undefined, null, { timeout: 30000 });
    const status = await page.evaluate(() => document.body.dataset.exitStatus);
    const messages = await page.locator('#messages').textContent();
    return { status, messages, json: lines.find((l) => l.startsWith('{')) };
  } finally {
    await browser.close().catch(() => {});
    child.kill('SIGKILL');
  }
}

test(`records survive ${rounds} kills of the browser during play`, { timeout: rounds * 90000 }, async (t) => {
  const profile = scratch();
  let held = null;  // the best level 1 record seen so far
  let withRecord = 0;
  let recordAt = null;  // seconds from the start of play to the level's record
  for (let round = 0; round < rounds; ++round) {
    const { child, endpoint } = await startChromium(profile);
    const browser = await connect(endpoint);
    const page = await browser.contexts()[0].newPage();
    let recorded = false;
    page.on('console', (m) => {
      if (/"\/Screens\/Finish\/HighScore","text":"Best Time: [1-9]/.test(m.text())) recorded = true;
    });
    await page.goto(`${base}index.html?args=${encodeURIComponent(`--autopilot --start-level 1 --seed ${round + 1} --trace -`)}`);
    await page.waitForFunction(() => document.body.dataset.state === 'running', null, { timeout: 30000 });
    const started = Date.now();
    let wait;
    if (recordAt === null) {
      while (!recorded && Date.now() - started < 120000) await new Promise((r) => setTimeout(r, 20));
      assert.ok(recorded, 'the autopilot did not finish level 1');
      recordAt = (Date.now() - started) / 1000;
      wait = recordAt + Math.random() * 0.05;
    } else {
      const [from, to] = round % 2 ? [recordAt - 1, recordAt + 0.5] : [0.5, recordAt + 2];
      wait = from + Math.random() * (to - from);
    }
    await new Promise((r) => setTimeout(r, Math.max(0, wait * 1000 - (Date.now() - started))));
    const exited = new Promise((resolve) => child.on('exit', resolve));
    child.kill('SIGKILL');
    await exited;
    await browser.close().catch(() => {});

    const r = await records(profile);
    assert.equal(r.status, '0', `round ${round} (killed ${wait.toFixed(1)} s in): ${r.messages}`);
    assert.doesNotMatch(r.messages, /not a readable|cannot be kept/, `round ${round}`);
    const levels = JSON.parse(r.json).levels;
    // A finish writes its time, medal and count in one frame: all or none.
    for (const l of levels) {
      const finished = l.bestTime !== null;
      assert.equal(finished, l.finishes > 0, `round ${round}: ${r.json}`);
      if (finished) assert.ok(l.bestTime > 0 && l.medal >= 1 && l.medal <= 3, `round ${round}: ${r.json}`);
      else assert.equal(l.medal, 0, `round ${round}: ${r.json}`);
    }
    const level1 = levels.find((l) => l.level === 1 && l.bestTime !== null) ?? null;
    if (held) assert.ok(level1 && level1.bestTime <= held.bestTime, `round ${round} lost a record: ${r.json}`);
    if (level1) ++withRecord;
    held = level1 ?? held;
  }
  t.diagnostic(`record ${recordAt.toFixed(1)} s in; ${withRecord} of ${rounds} reopened stores held a finished level`);
});
