// Headless Chromium for the browser tests: the system's chromium driven by
// playwright-core, with the emulated headset (iwer) installed before the
// page's scripts when asked.
import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { delimiter, join } from 'node:path';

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
