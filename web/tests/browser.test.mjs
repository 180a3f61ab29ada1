// The page in headless Chromium: flat mode, a session on the emulated
// headset, the trace on the console, records on IndexedDB.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';

import { collectConsole, installHeadset, pageHarness, shots, viewport, waitForLine, waitForRunning, waitForXr }
  from './browser.mjs';
import { runWeb, scratch } from './helpers.mjs';

const harness = pageHarness();
const { open, url } = harness;

// What the canvas shows, by region: how much of it is lit, how many
// colours, and where the bright pixels sit across it (0 left .. 1 right).
async function canvasStats(page, regions) {
  return page.evaluate(async (regions) => {
    const canvas = document.getElementById('canvas');
    const bitmap = await createImageBitmap(canvas);
    const c = document.createElement('canvas');
    c.width = bitmap.width;
    c.height = bitmap.height;
    const g = c.getContext('2d');
    g.drawImage(bitmap, 0, 0);
    return regions.map(([x0, x1]) => {
      const x = Math.floor(x0 * c.width);
      const w = Math.max(1, Math.floor((x1 - x0) * c.width));
      const data = g.getImageData(x, 0, w, c.height).data;
      let lit = 0;
      let bright = 0;
      let brightX = 0;
      const colours = new Set();
      for (let i = 0; i < data.length; i += 4) {
        const sum = data[i] + data[i + 1] + data[i + 2];
        if (sum > 30) ++lit;
        if (sum > 450) {
          ++bright;
          brightX += ((i / 4) % w) / w;
        }
        colours.add((data[i] >> 3) * 1024 + (data[i + 1] >> 3) * 32 + (data[i + 2] >> 3));
      }
      const pixels = data.length / 4;
      return { lit: lit / pixels, colours: colours.size, brightX: bright ? brightX / bright : null };
    });
  }, regions);
}

function assertContent(stats, what) {
  assert.ok(stats.lit > 0.05, `${what}: only ${(stats.lit * 100).toFixed(1)}% of it is lit`);
  assert.ok(stats.colours > 50, `${what}: only ${stats.colours} colours`);
  assert.notEqual(stats.brightX, null, `${what}: nothing bright (no menu text) in view`);
}

describe('flat page', () => {
  test('draws the main menu, and offers VR when a headset is there', async () => {
    const { ctx, page, lines } = await open('');
    await waitForRunning(page);
    await page.locator('#enter-vr').waitFor({ state: 'visible', timeout: 10000 });
    await page.waitForTimeout(1000);
    await page.screenshot({ path: join(shots, 'flat.png') });
    const [whole] = await canvasStats(page, [[0, 1]]);
    assertContent(whole, 'the flat page');
    assert.deepEqual(lines.filter((l) => l.type === 'pageerror'), []);
    await ctx.close();
  });

  test('without WebXR the game plays in the page and says why there is no VR', async () => {
    const ctx = await harness.browser.newContext({ viewport });
    await ctx.addInitScript(() => {
      // A browser with neither WebXR nor anything the polyfill could use.
      delete Navigator.prototype.xr;
      window.WebXRPolyfill = undefined;
    });
    await ctx.route('**/webxr-polyfill.min.js', (route) => route.fulfill({ status: 404, body: '' }));
    const { page } = await open('', { headset: false, context: ctx });
    await waitForRunning(page);
    await page.waitForFunction(() => /no WebXR|No VR headset/.test(document.getElementById('messages').textContent));
    assert.equal(await page.locator('#enter-vr').isVisible(), false);
    await ctx.close();
  });

  test('without WebGL2 the page says what it needs', async () => {
    const ctx = await harness.browser.newContext({ viewport });
    await ctx.addInitScript(() => {
      const original = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === 'webgl2' ? null : original.call(this, kind, ...rest);
      };
    });
    const { page } = await open('', { headset: false, context: ctx });
    await page.waitForFunction(() => document.body.dataset.state === 'no-webgl2', null, { timeout: 10000 });
    assert.match(await page.locator('#messages').textContent(), /no WebGL2/);
    await ctx.close();
  });

  test('a broken IndexedDB leaves the game playing, with one warning', async () => {
    const ctx = await harness.browser.newContext({ viewport });
    await ctx.addInitScript(() => {
      IDBFactory.prototype.open = () => {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      };
    });
    const { page } = await open('--seed 1', { headset: false, context: ctx });
    await waitForRunning(page);
    await page.waitForTimeout(500);
    const warnings = await page.locator('#messages p', { hasText: 'Records cannot be kept' }).count();
    assert.equal(warnings, 1);
    assert.match(await page.locator('#messages').textContent(), /quota has been exceeded.*kept in memory only/);
    await ctx.close();
  });

  // Each tab copied its own records out whole, so the last to save kept
  // only its own: the first tab keeps them, a second says so and copies
  // nothing out until it is reloaded with the first one gone.
  test('a second tab keeps no records of its own while the first is open', async () => {
    const ctx = await harness.browser.newContext({ viewport });
    const saves = (page) => page.evaluate(() => Number(document.body.dataset.recordsSaved || 0));
    // The autopilot starts level 1 at once: its attempt is saved.
    const args = (seed) => `--autopilot --start-level 1 --seed ${seed} --trace -`;
    const { page: first } = await open(args(1), { headset: false, context: ctx });
    await waitForRunning(first);
    await first.waitForFunction(() => Number(document.body.dataset.recordsSaved || 0) > 0, null, { timeout: 20000 });
    const { page: second, lines } = await open(args(2), { headset: false, context: ctx });
    await waitForRunning(second);
    await second.locator('#messages p', { hasText: 'open in another tab' }).waitFor({ timeout: 10000 });
    await waitForLine(second, lines, /"ev":"state","value":1/, 20000);
    await second.waitForTimeout(500);
    assert.equal(await saves(second), 0, 'the second tab copied its records over the first one\'s');

    await first.close();
    await second.reload();
    await waitForRunning(second);
    await second.waitForFunction(() => Number(document.body.dataset.recordsSaved || 0) > 0, null, { timeout: 20000 });
    assert.doesNotMatch(await second.locator('#messages').textContent(), /another tab/);
    await ctx.close();
  });

  test('a bad command line is refused with its message on the page', async () => {
    const { ctx, page, lines } = await open('--no-such-flag');
    await page.waitForFunction(() => document.body.dataset.exitStatus === '2', null, { timeout: 20000 });
    assert.ok(lines.some((l) => /--no-such-flag/.test(l.text)));
    assert.match(await page.locator('#messages').textContent(), /--no-such-flag/);
    await ctx.close();
  });
});

describe('VR session on the emulated headset', () => {
  test('holding the trigger while facing Play fills the bar', async () => {
    const { ctx, page, lines } = await open('--seed 1 --trace -');
    await waitForRunning(page);
    await waitForXr(page);
    await page.waitForTimeout(500);
    await page.evaluate(() => window.gfHeadset.controllers.right.updateButtonValue('trigger', 1));
    await waitForLine(page, lines, /"ev":"barFilled","path":"\/Menus\/Start\/LevelSelectBar"/, 15000);
    await page.evaluate(() => window.gfHeadset.controllers.right.updateButtonValue('trigger', 0));
    await ctx.close();
  });

  test('a session the browser refuses says why', async () => {
    const ctx = await harness.browser.newContext({ viewport });
    await installHeadset(ctx);
    await ctx.addInitScript(() => {
      XRSystem.prototype.requestSession = () => Promise.reject(new DOMException('The headset is in use', 'InvalidStateError'));
    });
    const { page } = await open('--seed 1', { headset: false, context: ctx });
    await waitForRunning(page);
    await page.locator('#enter-vr').click();
    await page.waitForFunction(() => /could not start: The headset is in use/.test(document.getElementById('messages').textContent));
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'running');
    await ctx.close();
  });

  test('each eye is drawn, and turning the head turns the view', async () => {
    const { ctx, page } = await open('--seed 1');
    await waitForRunning(page);
    await waitForXr(page);
    await page.waitForTimeout(1000);
    const eyes = [[0, 0.5], [0.5, 1]];
    const ahead = await canvasStats(page, eyes);
    const half = { width: viewport.width / 2, height: viewport.height };
    await page.screenshot({ path: join(shots, 'left-eye.png'), clip: { x: 0, y: 0, ...half } });
    await page.screenshot({ path: join(shots, 'right-eye.png'), clip: { x: half.width, y: 0, ...half } });
    assertContent(ahead[0], 'the left eye');
    assertContent(ahead[1], 'the right eye');

    // A quarter turn to the right, about the vertical axis: the menu ahead
    // moves toward the left edge of both eyes.
    await page.evaluate(() => window.gfHeadset.quaternion.set(0, Math.sin(-0.15), 0, Math.cos(-0.15)));
    await page.waitForTimeout(600);
    const turned = await canvasStats(page, eyes);
    for (const i of [0, 1]) {
      assert.notEqual(turned[i].brightX, null, `eye ${i}: the menu left the view`);
      assert.ok(turned[i].brightX < ahead[i].brightX - 0.05,
                `eye ${i}: the menu went from ${ahead[i].brightX.toFixed(2)} to ${turned[i].brightX.toFixed(2)}`);
    }
    await ctx.close();
  });

  test('the autopilot finishes level 1 in the session, and the record is there after a reload', async () => {
    const { ctx, page, lines } = await open('--autopilot --start-level 1 --seed 1 --trace -');
    await waitForRunning(page);
    await waitForXr(page);
    await waitForLine(page, lines, /"ev":"state","value":2/, 90000);
    // The finish screen shows the time once the run is recorded; the copy to
    // IndexedDB follows within the frame's callbacks.
    await waitForLine(page, lines, /"\/Screens\/Finish\/HighScore","text":"Best Time: [1-9]/, 30000);
    await page.waitForTimeout(1500);

    const records = page;
    const out = collectConsole(records);
    await records.goto(url('records --json'));
    await records.waitForFunction(() => document.body.dataset.exitStatus === '0', null, { timeout: 20000 });
    // The game's last trace lines may still come in as the page goes.
    const json = out.find((l) => l.type === 'log' && l.text.startsWith('{"levels"'));
    assert.ok(json, 'records --json printed nothing');
    const level1 = JSON.parse(json.text).levels.find((l) => l.level === 1);
    assert.ok(level1 && level1.bestTime > 0 && level1.medal >= 1, json.text);
    await ctx.close();
  });

  test('leaving the session returns to the page with the game where it was', async () => {
    const { ctx, page, lines } = await open('--seed 1 --trace -');
    await waitForRunning(page);
    await waitForXr(page);
    await page.evaluate(() => window.gfHeadset.controllers.right.updateButtonValue('trigger', 1));
    await waitForLine(page, lines, /"barFilled","path":"\/Menus\/Start\/LevelSelectBar"/, 15000);
    await page.evaluate(() => window.gfHeadset.controllers.right.updateButtonValue('trigger', 0));
    // "Exit VR" now; the emulator lays its own view over the page, so the
    // click is sent to the button itself.
    await page.locator('#enter-vr').dispatchEvent('click');
    await page.waitForFunction(() => document.body.dataset.xr === 'off', null, { timeout: 10000 });
    const count = lines.length;
    await page.waitForTimeout(800);
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'running');
    assert.ok(!lines.slice(count).some((l) => /"ev":"scene"/.test(l.text)), 'the scene was loaded again');
    await ctx.close();
  });
});

describe('ghost link', () => {
  // A friend's code, as `ghost export` prints it after one autopilot run of level 1.
  let code;
  before(() => {
    const dir = scratch();
    const prefs = join(dir, 'prefs');
    try {
      assert.equal(runWeb(['--headless', '--autopilot', '--start-level', '1', '--seconds', '40', '--prefs', prefs]).status, 0);
      const exported = runWeb(['ghost', 'export', '1', '--prefs', prefs]);
      assert.equal(exported.status, 0, exported.stderr);
      code = exported.stdout.trim();
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  const messageText = (page) => page.locator('#messages').textContent();

  test('a code in the link becomes the level\'s rival, kept after a reload that does not take it again', async () => {
    const ctx = await harness.browser.newContext({ viewport });
    const page = await ctx.newPage();
    let lines = collectConsole(page);
    await page.goto(url('--autopilot --start-level 1 --seed 1 --trace -') + '#ghost=' + encodeURIComponent(code));
    await waitForRunning(page);
    assert.equal(await page.evaluate(() => document.body.dataset.ghostLink), 'stored');
    assert.match(await messageText(page), /Ghost link taken\. Stored a [0-9.]+ s run of level 1 as its rival/);
    assert.equal(await page.evaluate(() => location.hash), '');
    await waitForLine(page, lines, /"ev":"active","path":"\/Rival","active":true/, 20000);
    await page.waitForFunction(() => Number(document.body.dataset.recordsSaved || 0) > 0, null, { timeout: 10000 });
    await page.waitForTimeout(500);  // any copy still under way

    lines = collectConsole(page);
    await page.reload();
    await waitForRunning(page);
    assert.equal(await page.evaluate(() => document.body.dataset.ghostLink), undefined);
    assert.doesNotMatch(await messageText(page), /Ghost link/);
    await waitForLine(page, lines, /"ev":"active","path":"\/Rival","active":true/, 20000);
    await ctx.close();
  });

  test('a code that cannot be trusted is refused on the page and the game plays on', async () => {
    const middle = Math.floor(code.length / 2);
    const damaged = code.slice(0, middle) + (code[middle] === 'A' ? 'B' : 'A') + code.slice(middle + 1);
    for (const [what, fragment] of [
      ['one character changed', encodeURIComponent(damaged)],
      ['not text at all', '%E0%A4%A'],
      ['not a ghost code', 'hello'],
    ]) {
      const ctx = await harness.browser.newContext({ viewport });
      const page = await ctx.newPage();
      const lines = collectConsole(page);
      await page.goto(url('--seed 1') + '#ghost=' + fragment);
      await waitForRunning(page);
      assert.equal(await page.evaluate(() => document.body.dataset.ghostLink), 'refused', what);
      const refusal = page.locator('#messages p.error', { hasText: /^Ghost link refused: \S/ });
      assert.equal(await refusal.count(), 1, `${what}: ${await messageText(page)}`);
      assert.doesNotMatch(await refusal.textContent(), /refused: The ghost code/, what);
      await page.waitForTimeout(500);
      assert.equal(await page.evaluate(() => document.body.dataset.state), 'running', what);
      const [whole] = await canvasStats(page, [[0, 1]]);
      assertContent(whole, `the menu after a refused link (${what})`);
      assert.deepEqual(lines.filter((l) => l.type === 'pageerror'), [], what);
      await ctx.close();
    }
  });
});
