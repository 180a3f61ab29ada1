// Playing as a headset's or a phone's player would: looking away pauses,
// the controller points, pads and thumbsticks work, the page keeps its
// settings, and a phone's screen and fingers are served.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import { pageHarness, shots, traceAt, traceIndex, viewport, waitForRunning, waitForTrace, waitForXr } from './browser.mjs';

const harness = pageHarness();
const { open } = harness;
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
    const axis = [d[1], -d[0], 0];  // cross((0,0,-1), d)
    const s = Math.hypot(...axis);
    const angle = Math.atan2(s, -d[2]);
    const k = s > 1e-9 ? Math.sin(angle / 2) / s : 0;
    window.gfHeadset.controllers.right.quaternion.set(axis[0] * k, axis[1] * k, axis[2] * k, Math.cos(angle / 2));
  }, target);
}

describe('in a session', () => {
  test('the controller\'s ray fills the bar it points at, not the one the head faces', async () => {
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

  test('the page\'s messages show in the world, for the player in the headset', async () => {
    const { ctx, page, lines } = await open('--seed 1 --trace -', { hash: '#ghost=hello' });
    await waitForRunning(page);
    const isMessage = (ev) => ev.ev === 'label' && ev.path === '/Player/Head/Messages/Board/Text';
    // Said before the session, still on the page: shown on entering it (and
    // only then: the page shows its own).
    await page.waitForTimeout(500);
    assert.equal(traceIndex(lines, isMessage), -1);
    await waitForXr(page);
    const said = traceAt(lines, await waitForTrace(page, lines, isMessage, 10000)).text;
    assert.match(said, /Ghost link refused: \S/);
    assert.ok(traceIndex(lines, (ev) => ev.ev === 'active' && ev.path === '/Player/Head/Messages/Board' && ev.active) >= 0);
    await page.waitForTimeout(500);
    await page.screenshot({ path: join(shots, 'message-in-world.png') });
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
    const ctx = await harness.browser.newContext({ viewport });
    await installPad(ctx);
    const { page, lines } = await open('--seed 1 --trace -', { headset: false, context: ctx });
    await waitForRunning(page);
    await page.evaluate(() => { window.gfPad.buttons[0].pressed = true; });
    await waitForTrace(page, lines, barFilled('/Menus/Start/LevelSelectBar'), 15000);
    await ctx.close();
  });

  test('Share my best makes a link of the best run that a friend\'s page takes as its rival', async () => {
    const ctx = await harness.browser.newContext({ viewport });
    await ctx.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: harness.base });
    const { page, lines } = await open('--autopilot --start-level 1 --seed 1 --trace -', { headset: false, context: ctx });
    await waitForRunning(page);
    await waitForTrace(page, lines, (ev) => ev.ev === 'label' && ev.path === '/Screens/Finish/HighScore' &&
                       /^Best Time: [1-9]/.test(ev.text), 90000);
    await page.locator('#share-best').click();
    await page.waitForFunction(() => document.body.dataset.shared, null, { timeout: 10000 });
    const link = await page.evaluate(() => document.body.dataset.shared);
    assert.match(link, /^http:\/\/127\.0\.0\.1:\d+\/index\.html#ghost=gfghost/);
    // Copied where the browser lets the page, else shown for the player to copy.
    const copied = await page.evaluate(() => navigator.clipboard.readText().catch(() => null));
    if (copied !== null) assert.equal(copied, link);
    else assert.match(await page.locator('#messages').textContent(), /for a friend to open/);
    await ctx.close();

    const friend = await harness.browser.newContext({ viewport });
    const theirs = await friend.newPage();
    await theirs.goto(link);
    await waitForRunning(theirs);
    assert.equal(await theirs.evaluate(() => document.body.dataset.ghostLink), 'stored');
    await friend.close();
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

// Turns the flat page's head (which starts level, looking ahead) toward a
// point of the game's world, as seen from the rig; returns the new aim.
async function lookAt(page, aim, [x, y, z]) {
  const to = [Math.atan2(x, z) * 180 / Math.PI, -Math.atan2(y, Math.hypot(x, z)) * 180 / Math.PI];
  await page.evaluate(([dy, dp]) => Module._gf_web_turn_head(dy, dp), [to[0] - aim[0], to[1] - aim[1]]);
  return to;
}

// Holds Space on whatever the head faces until `path` fills.
async function fillBar(page, lines, path) {
  await page.keyboard.down(' ');
  await waitForTrace(page, lines, barFilled(path), 30000);
  await page.keyboard.up(' ');
}

describe('settings in the page', () => {
  // The panel's places in the world: the start panel at 3.2 m, the settings
  // panel at 4 m, 200 panel pixels a metre.
  const settingsBar = [0, -0.55, 3.2];
  const pageBar = [1.7, 0.3 - 0.55, 4.0];
  const hapticsToggle = [2.4, 0.3 + 1.35, 4.0];

  test('the second page\'s rows are reached by gaze, and a change survives a reload with no record saved', async () => {
    const { ctx, page, lines } = await open('--seed 1 --trace -', { headset: false });
    await waitForRunning(page);
    assert.equal(await page.evaluate(() => setting('haptics')), 1);
    let aim = await lookAt(page, [0, 0], settingsBar);
    await fillBar(page, lines, '/Menus/Start/SettingsBar');
    // A press counts from when the panel begins to show.
    await waitForTrace(page, lines, (ev) => ev.ev === 'active' && ev.path === '/Menus/Settings' && ev.active, 15000);
    aim = await lookAt(page, aim, pageBar);
    await fillBar(page, lines, '/Menus/Settings/PageBar');
    aim = await lookAt(page, aim, hapticsToggle);
    await fillBar(page, lines, '/Menus/Settings/More/haptics/Toggle');
    await waitForTrace(page, lines, (ev) => ev.ev === 'setting' && ev.key === 'haptics' && ev.value === false, 5000);
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(shots, 'settings-second-page.png') });
    // Nothing went into the records: only the settings file changed, and its
    // copy to IndexedDB is what the reload finds.
    assert.equal(traceIndex(lines, (ev) => ev.ev === 'pref' || ev.ev === 'prefBlob'), -1);
    await page.waitForFunction(() => Number(document.body.dataset.recordsSaved || 0) > 0, null, { timeout: 10000 });

    await page.reload();
    await waitForRunning(page);
    assert.equal(await page.evaluate(() => setting('haptics')), 0);
    await ctx.close();
  });
});

describe('on a phone', () => {
  const phone = { viewport: { width: 412, height: 846 }, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true };

  const sessions = new WeakMap();  // one per page: the touch in progress lives in it
  async function protocol(page) {
    if (!sessions.has(page)) sessions.set(page, await page.context().newCDPSession(page));
    return sessions.get(page);
  }
  const touchEvent = (type, x, y) => ({ type, touchPoints: type === 'touchEnd' ? [] : [{ x, y }] });
  async function touch(page, type, x, y) {
    await (await protocol(page)).send('Input.dispatchTouchEvent', touchEvent(type, x, y));
  }
  // Touches sent together, in order, with no wait between them.
  async function touches(page, ...events) {
    const cdp = await protocol(page);
    await Promise.all(events.map((e) => cdp.send('Input.dispatchTouchEvent', touchEvent(...e))));
  }

  test('portrait shows every level tile, on a capped canvas', async () => {
    const ctx = await harness.browser.newContext(phone);
    const { page, lines } = await open('--seed 1 --trace -', { headset: false, context: ctx });
    await waitForRunning(page);
    await page.waitForTimeout(500);
    const size = await page.evaluate(() => [canvas.width, canvas.height]);
    assert.ok(size[0] * size[1] <= 2.0e6 + 1e4, `canvas ${size}`);
    await page.screenshot({ path: join(shots, 'phone-portrait-menu.png') });
    await touch(page, 'touchStart', 206, 423);
    await waitForTrace(page, lines, barFilled('/Menus/Start/LevelSelectBar'), 30000);
    await touch(page, 'touchEnd');
    await page.waitForTimeout(2500);
    await page.screenshot({ path: join(shots, 'phone-portrait-levels.png') });
    await ctx.close();
  });

  test('a drag only looks; a long-press fills the bar', async () => {
    const ctx = await harness.browser.newContext(phone);
    const { page, lines } = await open('--seed 1 --trace -', { headset: false, context: ctx });
    await waitForRunning(page);
    // Every press the page hands the game, counted however slowly it runs.
    await page.evaluate(() => {
      const setTouchpad = Module._gf_web_set_touchpad;
      window.gfPresses = 0;
      Module._gf_web_set_touchpad = (held) => {
        if (held) ++window.gfPresses;
        setTouchpad(held);
      };
    });
    const [cx, cy] = [206, 423];
    // The finger sets off at once (sent together, so a slow machine cannot
    // make it a touch held still, which is the touchpad, and then a drag).
    await touches(page, ['touchStart', cx, cy], ['touchMove', cx + 15, cy]);
    for (let i = 4; i <= 6; ++i) await touch(page, 'touchMove', cx + 5 * i, cy);
    const turned = await page.evaluate(() => Module._gf_web_head_yaw());
    for (let i = 5; i >= 0; --i) await touch(page, 'touchMove', cx + 5 * i, cy);
    await page.waitForTimeout(1000);  // held still well past a long-press, after the drag
    await touch(page, 'touchEnd');
    assert.ok(Math.abs(turned - 30 * 0.25) < 0.01, `the drag turned the head ${turned} degrees`);
    assert.equal(await page.evaluate(() => window.gfPresses), 0, 'the drag pressed');
    assert.equal(traceIndex(lines, barFilled('/Menus/Start/LevelSelectBar')), -1, 'the drag filled Play');
    await touch(page, 'touchStart', cx, cy);
    await waitForTrace(page, lines, barFilled('/Menus/Start/LevelSelectBar'), 30000);
    await touch(page, 'touchEnd');
    assert.equal(await page.evaluate(() => window.gfPresses), 1);
    assert.equal(await page.evaluate(() => document.body.dataset.help), 'touch');
    await ctx.close();
  });
});
