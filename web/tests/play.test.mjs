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
// resume: how far the stopwatch moved, how much of that the frames after the
// resume account for, and how much real time went by. A loaded machine may
// give the frame after the resume a long step; that is play, not time away.
function stopwatchAcross(lines, paused) {
  let before = -1;
  for (let i = 0; i < paused; ++i) if (traceIndex(lines, isTimer, i) === i) before = i;
  const resumed = traceIndex(lines, timeScale(1), paused);
  const next = traceIndex(lines, isTimer, resumed);
  assert.ok(before >= 0 && resumed >= 0 && next >= 0, 'no stopwatch ticks around the pause');
  const [a, r, b] = [traceAt(lines, before), traceAt(lines, resumed), traceAt(lines, next)];
  return { ran: Number(b.text) - Number(a.text), played: b.t - r.t, wall: b.t - a.t };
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
    const { ran, played, wall } = stopwatchAcross(lines, paused);
    assert.ok(wall > 2, `only ${wall} s went by`);
    // The labels show hundredths: each end may be off by half of one.
    assert.ok(Math.abs(ran - played) < 0.015, `the stopwatch ran ${ran} s, ${played} s of it after the resume`);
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

const barFilled = (path) => (ev) => ev.ev === 'barFilled' && ev.path === path;

// The right controller held a little right of, below and ahead of the head,
// its ray aimed at a point given in the game's world (which is WebXR's with
// Z mirrored, the rig resting at the origin).
async function aimController(page, target) {
  await page.evaluate(([tx, ty, tz]) => {
    const head = window.gfHeadset.position;
    const c = { x: head.x + 0.2, y: head.y - 0.3, z: head.z - 0.3 };
    window.gfHeadset.controllers.right.position.set(c.x, c.y, c.z);
    let d = [head.x + tx - c.x, head.y + ty - c.y, head.z - tz - c.z];  // the game's rig rests at the head's start
    const n = Math.hypot(...d);
    d = d.map((v) => v / n);
    // The rotation taking -Z (WebXR's forward) to d.
    const axis = [-d[1], d[0], 0];  // cross((0,0,-1), d)
    const s = Math.hypot(...axis);
    const angle = Math.atan2(s, -d[2]);
    const k = s > 1e-9 ? Math.sin(angle / 2) / s : 0;
    window.gfHeadset.controllers.right.quaternion.set(axis[0] * k, axis[1] * k, axis[2] * k, Math.cos(angle / 2));
  }, target);
}

describe('in a session', () => {
  // The ray is drawn and points, but the aim computed here for the emulated
  // controller misses the Settings bar yet.
  test('the controller\'s ray fills the bar it points at, not the one the head faces', { todo: 'aim the emulated controller' }, async () => {
    const { ctx, page, lines } = await open('--seed 1 --trace -');
    await waitForRunning(page);
    await waitForXr(page);
    await aimController(page, [0, -0.55, 3.2]);  // the start panel's Settings bar; the head faces Play
    await page.waitForTimeout(400);
    await page.screenshot({ path: join(shots, 'controller-ray.png') });
    await page.evaluate(() => window.gfHeadset.controllers.right.updateButtonValue('trigger', 1));
    await waitForTrace(page, lines, barFilled('/Menus/Start/SettingsBar'), 15000);
    await page.evaluate(() => window.gfHeadset.controllers.right.updateButtonValue('trigger', 0));
    assert.equal(traceIndex(lines, barFilled('/Menus/Start/LevelSelectBar')), -1);
    // The pulse of the fill reached the controller's actuator.
    const pulse = await page.evaluate(() => {
      const source = [...window.gfHeadset.controllers.right.inputSource.gamepad.hapticActuators];
      return source.length ? Number(document.body.dataset.pulses || 0) : -1;
    });
    assert.ok(pulse > 0, `pulses sent: ${pulse}`);
    await ctx.close();
  });

  test('the thumbstick snap-turns the view, and 90 Hz is asked for', async () => {
    const { ctx, page } = await open('--seed 1');
    await waitForRunning(page);
    await waitForXr(page);
    assert.equal(await page.evaluate(() => document.body.dataset.frameRate), '90');
    await page.evaluate(() => window.gfHeadset.controllers.right.updateAxes('thumbstick', 1, 0));
    await page.waitForTimeout(300);
    await page.evaluate(() => window.gfHeadset.controllers.right.updateAxes('thumbstick', 0, 0));
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => document.body.dataset.turn), '30.0');
    await page.screenshot({ path: join(shots, 'snap-turned.png') });
    await ctx.close();
  });
});

// A standard gamepad, as the browser would hand it over.
async function installPad(context) {
  await context.addInitScript(() => {
    const pad = { id: 'emulated pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
                  axes: [0, 0, 0, 0], buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
    window.gfPad = pad;
    navigator.getGamepads = () => [pad];
  });
}

describe('in the page', () => {
  test('a standard gamepad\'s A fills Play', async () => {
    const ctx = await browser.newContext({ viewport });
    await installPad(ctx);
    const { page, lines } = await open('--seed 1 --trace -', { headset: false, context: ctx });
    await waitForRunning(page);
    await page.evaluate(() => { window.gfPad.buttons[0].pressed = true; });
    await waitForTrace(page, lines, barFilled('/Menus/Start/LevelSelectBar'), 15000);
    await ctx.close();
  });

  test('mouse sensitivity 4 turns the view further than 1 for the same move', async () => {
    const turn = {};
    for (const sensitivity of [1, 4]) {
      const { ctx, page, lines } = await open(`--seed 1 --mouse-sensitivity ${sensitivity} --trace -`, { headset: false });
      await waitForRunning(page);
      await page.waitForTimeout(300);
      await page.evaluate(() => {
        document.getElementById('canvas').dispatchEvent(new MouseEvent('mousemove', { movementX: 40, movementY: 0 }));
      });
      await page.waitForTimeout(200);
      await page.evaluate(() => console.log(JSON.stringify({ ev: 'head', yaw: Module._gf_web_head_yaw() })));
      turn[sensitivity] = traceAt(lines, await waitForTrace(page, lines, (ev) => ev.ev === 'head', 5000)).yaw;
      await ctx.close();
    }
    assert.ok(Math.abs(turn[4] - 4 * turn[1]) < 0.01 && turn[1] > 1, JSON.stringify(turn));
  });
});

describe('on a phone', () => {
  const phone = { viewport: { width: 412, height: 846 }, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true };

  const sessions = new WeakMap();  // one per page: the touch in progress lives in it
  async function touch(page, type, x, y) {
    if (!sessions.has(page)) sessions.set(page, await page.context().newCDPSession(page));
    const cdp = sessions.get(page);
    await cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y }] });
  }

  test('portrait shows every level tile, on a capped canvas', async () => {
    const ctx = await browser.newContext(phone);
    const { page, lines } = await open('--seed 1 --trace -', { headset: false, context: ctx });
    await waitForRunning(page);
    await page.waitForTimeout(500);
    const size = await page.evaluate(() => [canvas.width, canvas.height]);
    assert.ok(size[0] * size[1] <= 2.0e6 + 1e4, `canvas ${size}`);
    await page.screenshot({ path: join(shots, 'phone-portrait-menu.png') });
    await touch(page, 'touchStart', 206, 423);
    await waitForTrace(page, lines, barFilled('/Menus/Start/LevelSelectBar'), 8000);
    await touch(page, 'touchEnd');
    await page.waitForTimeout(2500);
    await page.screenshot({ path: join(shots, 'phone-portrait-levels.png') });
    await ctx.close();
  });

  test('a drag only looks; a long-press fills the bar', { todo: 'touches sent through the protocol' }, async () => {
    const ctx = await browser.newContext(phone);
    const { page, lines } = await open('--seed 1 --trace -', { headset: false, context: ctx });
    await waitForRunning(page);
    await page.waitForTimeout(300);
    const [cx, cy] = [206, 423];
    await touch(page, 'touchStart', cx, cy);
    for (let i = 1; i <= 10; ++i) await touch(page, 'touchMove', cx + (i % 2 ? 30 : 0), cy);
    await touch(page, 'touchMove', cx, cy);
    await page.waitForTimeout(2800);
    await touch(page, 'touchEnd');
    assert.equal(traceIndex(lines, barFilled('/Menus/Start/LevelSelectBar')), -1, 'the drag filled Play');
    await touch(page, 'touchStart', cx, cy);
    await waitForTrace(page, lines, barFilled('/Menus/Start/LevelSelectBar'), 8000);
    await touch(page, 'touchEnd');
    assert.equal(await page.evaluate(() => document.body.dataset.help), 'touch');
    await ctx.close();
  });
});
