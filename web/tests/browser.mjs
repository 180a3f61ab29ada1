// Headless Chromium for the browser tests: the system's chromium driven by
// playwright-core, with the emulated headset (iwer) installed before the
// page's scripts when asked.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { delimiter, join } from 'node:path';
import { after, before } from 'node:test';

import { root, webBuild } from './helpers.mjs';
import { serve } from '../serve.mjs';

const npm = join(root, 'build', 'web-src', 'npm', 'node_modules');
const require = createRequire(join(npm, 'noop.js'));
const { chromium } = require('playwright-core');

export function findChromium() {
  if (process.env.GF_CHROMIUM) return process.env.GF_CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(delimiter))
    for (const name of ['chromium', 'chromium-browser', 'google-chrome'])
      if (dir && existsSync(join(dir, name))) return join(dir, name);
  return null;
}

// Without the background-networking flags Chromium keeps reaching for
// hosts this machine cannot see; the SwiftShader flags give it WebGL2.
export const chromiumArgs = [
  '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
  '--autoplay-policy=no-user-gesture-required', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--no-first-run', '--disable-quic',
];

export async function startServer() {
  const server = await serve(webBuild, 0);
  return { server, base: `http://127.0.0.1:${server.address().port}/` };
}

export async function launch(options = {}) {
  return chromium.launch({ executablePath: findChromium(), args: chromiumArgs, headless: true, ...options });
}

// Where the tests leave their screenshots, to be looked at.
export const shots = join(root, 'build', 'web-test');
export const viewport = { width: 800, height: 450 };

// One page server and one browser for a test file, started before its
// first test and stopped after its last. `open` opens a page in a fresh
// context (openPage, at the tests' viewport unless told otherwise).
export function pageHarness() {
  const h = {};
  before(async () => {
    assert.ok(findChromium(), 'no chromium on PATH (scripts/install-deps installs it; GF_CHROMIUM names another)');
    mkdirSync(shots, { recursive: true });
    ({ server: h.server, base: h.base } = await startServer());
    h.browser = await launch();
  });
  after(async () => {
    await h.browser?.close();
    h.server?.close();
  });
  h.open = (args, options = {}) => openPage(h.browser, h.base, args, { viewport, ...options });
  h.url = (args) => pageUrl(h.base, args);
  return h;
}

// A Chromium the test started itself (and may kill), by its DevTools address.
export async function connect(endpoint) {
  return chromium.connectOverCDP(endpoint);
}

const iwerSource = () => readFileSync(join(npm, 'iwer', 'build', 'iwer.js'), 'utf8');

// An emulated headset, in place before the page's own scripts run.
export async function installHeadset(context) {
  await context.addInitScript({ content: iwerSource() });
  await context.addInitScript(() => {
    const device = new IWER.XRDevice(IWER.metaQuest3);
    device.installRuntime({ forceInstall: true });
    device.stereoEnabled = true;
    window.gfHeadset = device;
  });
}

// Console lines of a page, kept in order.
export function collectConsole(page) {
  const lines = [];
  page.on('console', (m) => lines.push({ type: m.type(), text: m.text() }));
  page.on('pageerror', (e) => lines.push({ type: 'pageerror', text: String(e) }));
  return lines;
}

// The page's address with the program's command line in it.
export const pageUrl = (base, args) => `${base}index.html${args ? '?args=' + encodeURIComponent(args) : ''}`;

// The page of `index.html?args=...` in a fresh context (or the one given),
// with the emulated headset unless told otherwise, its console collected.
export async function openPage(browser, base, args, { headset = true, context, viewport, hash = '' } = {}) {
  const ctx = context ?? (await browser.newContext({ viewport }));
  if (headset) await installHeadset(ctx);
  const page = await ctx.newPage();
  const lines = collectConsole(page);
  await page.goto(pageUrl(base, args) + hash);
  return { ctx, page, lines };
}

export async function waitForRunning(page) {
  await page.waitForFunction(() => document.body.dataset.state === 'running', null, { timeout: 30000 });
}

export async function waitForXr(page) {
  const button = page.locator('#enter-vr');
  await button.waitFor({ state: 'visible', timeout: 10000 });
  const label = (await button.textContent()).trim();
  if (label !== 'Enter VR') throw new Error(`the VR button says "${label}"`);
  await button.click();
  await page.waitForFunction(() => document.body.dataset.xr === 'on', null, { timeout: 15000 });
}

// The index of the first trace line (parsed) at or after `from` that `match` accepts.
export function traceIndex(lines, match, from = 0) {
  for (let i = from; i < lines.length; ++i) {
    if (lines[i].type !== 'log' || !lines[i].text.startsWith('{')) continue;
    let ev;
    try { ev = JSON.parse(lines[i].text); } catch (e) { continue; }
    if (match(ev)) return i;
  }
  return -1;
}

// Polls `find` until it gives something other than null, or throws naming `what`.
async function waitUntil(page, find, what, timeout) {
  const end = Date.now() + timeout;
  for (;;) {
    const found = find();
    if (found !== null) return found;
    if (Date.now() > end) throw new Error(`no ${what} within ${timeout} ms`);
    await page.waitForTimeout(100);
  }
}

export function waitForTrace(page, lines, match, timeout, from = 0) {
  return waitUntil(page, () => {
    const i = traceIndex(lines, match, from);
    return i >= 0 ? i : null;
  }, `trace line for ${match}`, timeout);
}

// A console line (trace or not) matching `pattern`.
export function waitForLine(page, lines, pattern, timeout) {
  return waitUntil(page, () => (lines.some((l) => l.type === 'log' && pattern.test(l.text)) ? true : null),
                   `console line matching ${pattern}`, timeout);
}

export const traceAt = (lines, i) => JSON.parse(lines[i].text);
