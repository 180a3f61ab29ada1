// Playing as a headset's or a phone's player would: looking away pauses,
// the controller points, pads and thumbsticks work, the page keeps its
// settings, and a phone's screen and fingers are served.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { findChromium, launch, openPage, startServer, traceAt, traceIndex, waitForRunning, waitForTrace, waitForXr }
  from './browser.mjs';
import { root } from './helpers.mjs';

const shots = join(root, 'build', 'web-test');
const viewport = { width: 800, height: 450 };

let server;
let base;
let browser;

before(async () => {
  assert.ok(findChromium(), 'no chromium on PATH (scripts/install-deps installs it; GF_CHROMIUM names another)');
  mkdirSync(shots, { recursive: true });
  ({ server, base } = await startServer());
  browser = await launch();
});

after(async () => {
  await browser?.close();
  server?.close();
});

const open = (args, options = {}) => openPage(browser, base, args, { viewport, ...options });
const isTimer = (ev) => ev.ev === 'label' && ev.path === '/Player/Head/HUD/Timer';
const timeScale = (value) => (ev) => ev.ev === 'timeScale' && ev.value === value;

// From a pause (trace line `paused`) to the stopwatch's next tick after the
// resume: how far the stopwatch moved, and how much real time went by.
function stopwatchAcross(lines, paused) {
  let before = -1;
  for (let i = 0; i < paused; ++i) if (traceIndex(lines, isTimer, i) === i) before = i;
  const resumed = traceIndex(lines, timeScale(1), paused);
  const next = traceIndex(lines, isTimer, resumed);
  assert.ok(before >= 0 && resumed >= 0 && next >= 0, 'no stopwatch ticks around the pause');
  const [a, b] = [traceAt(lines, before), traceAt(lines, next)];
  return { ran: Number(b.text) - Number(a.text), wall: b.t - a.t };
}

describe('looking away', () => {
  test('the headset\'s menu blurring the session pauses the level; the stopwatch does not run meanwhile', async () => {
    const { ctx, page, lines } = await open('--autopilot --start-level 1 --seed 1 --trace -');
    await waitForRunning(page);
    await waitForXr(page);
    await waitForTrace(page, lines, (ev) => ev.ev === 'state' && ev.value === 1, 30000);
    await page.waitForTimeout(800);
    await page.evaluate(() => window.gfHeadset.updateVisibilityState('visible-blurred'));
    const paused = await waitForTrace(page, lines, timeScale(0), 5000);
    await page.waitForTimeout(1500);
    await page.evaluate(() => window.gfHeadset.updateVisibilityState('visible'));
    // Back in the headset: the pause screen, which the autopilot resumes from.
    assert.ok(traceIndex(lines, (ev) => ev.ev === 'active' && ev.path === '/Screens/Pause' && ev.active, paused) > 0);
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(shots, 'blurred-then-back.png') });
    await waitForTrace(page, lines, timeScale(1), 15000, paused);
    await waitForTrace(page, lines, isTimer, 5000, traceIndex(lines, timeScale(1), paused));
    const { ran, wall } = stopwatchAcross(lines, paused);
    assert.ok(wall > 2, `only ${wall} s went by`);
    assert.ok(ran < 0.1, `the stopwatch ran ${ran} s while the player was away`);
    await ctx.close();
  });

  test('a hidden page pauses the level in flat mode', async () => {
    const { ctx, page, lines } = await open('--autopilot --start-level 1 --seed 1 --trace -', { headset: false });
    await waitForRunning(page);
    await waitForTrace(page, lines, (ev) => ev.ev === 'state' && ev.value === 1, 30000);
    await page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await waitForTrace(page, lines, timeScale(0), 5000);
    await ctx.close();
  });
});
