// The web build's figures (scripts/web bench): the game's own frame cost
// in WebAssembly against the native build on the same run, the size of the
// download, and page load to the first frame in headless Chromium.
//
// Frame cost: the whole game played headless by the autopilot (seed 1,
// 36,000-odd frames, nothing drawn), under node (the V8 engine of Chromium)
// and natively; a one-frame run of each is taken off, so start-up is left
// out, and the rest is shared by the frames. Each is the least of five runs.
import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

import { collectConsole, launch, startServer } from './tests/browser.mjs';
import { nativeBinary, run, scratch, webBuild } from './tests/helpers.mjs';

const runs = Number(process.env.GF_BENCH_RUNS ?? 5);

// One run, trace off as in play; the frame count comes from a traced run.
function timed(command, args) {
  const dir = scratch();
  const start = process.hrtime.bigint();
  const r = run(command, [...args, '--headless', '--seed', '1', '--prefs', join(dir, 'r.sqlite3')]);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  rmSync(dir, { recursive: true, force: true });
  if (r.status !== 0) throw new Error(`${command} ${args.join(' ')}: exit ${r.status}\n${r.stderr}`);
  return seconds;
}

function frameCount(command, args) {
  const dir = scratch();
  const trace = join(dir, 'trace.jsonl');
  run(command, [...args, '--headless', '--seed', '1', '--prefs', join(dir, 'r.sqlite3'), '--trace', trace]);
  const end = readFileSync(trace, 'utf8').trim().split('\n').pop();
  rmSync(dir, { recursive: true, force: true });
  return JSON.parse(end).frames;
}

// Per frame over the whole game (start-up left out), and over its frames
// after the first 150 s, once V8 has compiled the hot code at its top tier.
function frameCost(command, prefix) {
  const play = [...prefix, '--autopilot'];
  const frames = frameCount(command, play);
  const early = frameCount(command, [...play, '--seconds', '150']);
  const best = { whole: Infinity, one: Infinity, early: Infinity };
  for (let i = 0; i < runs; ++i) {
    best.whole = Math.min(best.whole, timed(command, play));
    best.one = Math.min(best.one, timed(command, [...prefix, '--frames', '1']));
    best.early = Math.min(best.early, timed(command, [...play, '--seconds', '150']));
  }
  return {
    perFrame: (best.whole - best.one) / (frames - 1),
    late: (best.whole - best.early) / (frames - early),
    frames,
  };
}

function sizes() {
  const rows = [];
  let total = { raw: 0, gzip: 0, brotli: 0 };
  for (const name of ['index.html', 'page.js', 'gazeflight.js', 'gazeflight.wasm']) {
    const bytes = readFileSync(join(webBuild, name));
    const row = {
      name,
      raw: bytes.length,
      gzip: gzipSync(bytes, { level: 9 }).length,
      brotli: brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
    };
    rows.push(row);
    for (const k of ['raw', 'gzip', 'brotli']) total[k] += row[k];
  }
  const polyfill = readFileSync(join(webBuild, 'webxr-polyfill.min.js'));
  return { rows, total, polyfillGzip: gzipSync(polyfill, { level: 9 }).length };
}

async function pageLoad() {
  const { server, base } = await startServer();
  const browser = await launch();
  const times = [];
  try {
    for (let i = 0; i < runs; ++i) {
      const ctx = await browser.newContext({ viewport: { width: 1280, height: 720 } });
      const page = await ctx.newPage();
      collectConsole(page);
      await page.goto(`${base}index.html`);
      await page.waitForFunction(() => document.body.dataset.firstFrameMs, null, { timeout: 30000 });
      times.push(Number(await page.evaluate(() => document.body.dataset.firstFrameMs)));
      await ctx.close();
    }
  } finally {
    await browser.close();
    server.close();
  }
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)], min: times[0], max: times[times.length - 1] };
}

const mib = (n) => `${(n / 1048576).toFixed(2)} MiB`;
const us = (s) => `${(s * 1e6).toFixed(2)} µs`;

const web = frameCost(process.execPath, [join(webBuild, 'gazeflight.js')]);
const native = frameCost(nativeBinary, []);
const size = sizes();
const load = await pageLoad();

console.log('| Figure | Measured | Goal | Met |');
console.log('|---|---|---|---|');
const ratio = web.perFrame / native.perFrame;
const late = web.late / native.late;
console.log(`| Game frame, whole autopilot game (${web.frames} frames): WebAssembly / native / ratio | ` +
            `${us(web.perFrame)} / ${us(native.perFrame)} / ${ratio.toFixed(2)}× | ≤ 2× native | ${ratio <= 2 ? 'yes' : '**no**'} |`);
console.log(`| Game frame after the first 150 s: WebAssembly / native / ratio | ` +
            `${us(web.late)} / ${us(native.late)} / ${late.toFixed(2)}× | ≤ 2× native | ${late <= 2 ? 'yes' : '**no**'} |`);
console.log(`| Download (page, loader, program with its scene and font): raw / gzip / brotli | ` +
            `${mib(size.total.raw)} / ${mib(size.total.gzip)} / ${mib(size.total.brotli)} | < 4 MB compressed | ` +
            `${size.total.gzip < 4e6 ? 'yes' : '**no**'} |`);
console.log(`| Page load to the first frame, localhost, headless Chromium: median (min-max of ${runs}) | ` +
            `${load.median.toFixed(0)} ms (${load.min.toFixed(0)}-${load.max.toFixed(0)}) | < 2 s | ${load.median < 2000 ? 'yes' : '**no**'} |`);
console.log('');
for (const r of size.rows) console.log(`${r.name}: ${r.raw} bytes, ${r.gzip} gzip, ${r.brotli} brotli`);
console.log(`webxr-polyfill.min.js (only where the browser has no WebXR): ${size.polyfillGzip} bytes gzip`);
