// The web build's figures (scripts/web bench): the game's own frame cost
// in WebAssembly against the native build on the same run, the size of the
// download, page load to the first frame in headless Chromium, and the
// page's whole animation frame over the autopilot's whole game.
// `node web/bench.mjs frames` measures the last alone.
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

// The page's whole animation-frame callback (its JavaScript, the program's
// WebAssembly and the WebGL calls it makes; not the GPU's own work) over the
// autopilot's whole game played in headless Chromium, records saved to
// IndexedDB as a player's are: each callback timed by a wrapper put round
// requestAnimationFrame before the page's scripts, with what the frame did
// (gf_web_frame_did). The page is served cross-origin isolated only so that
// performance.now() reads to 5 µs rather than 100 µs. A second run, with
// V8's sampling profiler on, tells where the time of the page's tasks goes.
async function pageFrames(profile) {
  const { server, base } = await startServer();
  const browser = await launch();
  try {
    // A small canvas: the figure is the frame's calls, not the software
    // rasteriser filling pixels behind them.
    const ctx = await browser.newContext({ viewport: { width: 320, height: 180 } });
    await ctx.route('**/*', async (route) => {
      const response = await route.fetch();
      const headers = { ...response.headers(), 'cross-origin-opener-policy': 'same-origin',
                        'cross-origin-embedder-policy': 'require-corp' };
      await route.fulfill({ response, headers });
    });
    // GF_BENCH_SILENT=1: a browser without Web Audio, to see what the sound
    // device costs the frames.
    if (process.env.GF_BENCH_SILENT === '1')
      await ctx.addInitScript(() => {
        delete window.AudioContext;
        delete window.webkitAudioContext;
      });
    await ctx.addInitScript(() => {
      const frames = (window.gfFrames = []);
      const raf = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (callback) =>
        raf((time) => {
          const start = performance.now();
          callback(time);
          const end = performance.now();
          const game = window.Module && Module._gf_web_frame_did;
          frames.push(end - start, game ? Module._gf_web_frame_did() : 0, game ? Module._gf_web_frame_ms(0) : 0,
                      game ? Module._gf_web_frame_ms(1) : 0);
        });
    });
    const page = await ctx.newPage();
    collectConsole(page);
    const cdp = profile ? await ctx.newCDPSession(page) : null;
    await page.goto(`${base}index.html?args=${encodeURIComponent('--autopilot --seed 1')}`);
    await page.waitForFunction(() => document.body.dataset.state === 'running', null, { timeout: 60000 });
    if (cdp) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
      await cdp.send('Profiler.start');
    }
    const seconds = Number(process.env.GF_BENCH_PAGE_SECONDS ?? 1800);
    await page.waitForFunction(() => document.body.dataset.state !== 'running', null,
                               { timeout: seconds * 1000, polling: 1000 }).catch(() => {});
    const where = cdp ? (await cdp.send('Profiler.stop')).profile : null;
    const flat = await page.evaluate(() => window.gfFrames);
    const state = await page.evaluate(() => document.body.dataset.state);
    await ctx.close();
    const frames = [];
    for (let i = 0; i < flat.length; i += 4)
      frames.push({ index: i / 4, ms: flat[i], did: flat[i + 1], program: flat[i + 2], render: flat[i + 3] });
    return { frames, state, where };
  } finally {
    await browser.close();
    server.close();
  }
}

function describeFrame(f) {
  const parts = [];
  if (f.did & 1) parts.push('loaded a scene');
  if (f.did & 2) parts.push('saved records');
  parts.push(f.did & 4 ? `level ${f.did >> 8} in play` : f.did >> 8 ? `after level ${f.did >> 8}` : 'menus');
  return `frame ${f.index}: ${f.ms.toFixed(2)} ms, of which the program ${f.program.toFixed(2)} ms ` +
         `(render ${f.render.toFixed(2)} ms) (${parts.join(', ')})`;
}

function quantile(sorted, q) {
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)] : 0;
}

function frameStats(frames, of = (f) => f.ms) {
  const ms = frames.map(of).sort((a, b) => a - b);
  return { count: ms.length, median: quantile(ms, 0.5), p99: quantile(ms, 0.99), max: ms[ms.length - 1] ?? 0 };
}

// Self time of the profile's samples by kind: the program's WebAssembly,
// emscripten's JavaScript glue (the WebGL and OpenAL calls go through it),
// the page's own script, the garbage collector, the browser's own work.
function whereTimeGoes(profile) {
  const kinds = {};
  const kindOf = new Map();
  const nodeById = new Map(profile.nodes.map((n) => [n.id, n]));
  for (const node of profile.nodes) {
    const { url, functionName } = node.callFrame;
    let kind = 'other JavaScript';
    if (url.startsWith('wasm://') || /\.wasm$/.test(url)) kind = 'WebAssembly';
    else if (/gazeflight\.js$/.test(url)) kind = /^_?(gl|emscriptenWebGL|webgl)/i.test(functionName) ? 'WebGL glue' : 'emscripten glue';
    else if (/page\.js$/.test(url)) kind = 'page script';
    else if (functionName === '(garbage collector)') kind = 'garbage collector';
    else if (functionName === '(program)') kind = 'browser (program)';
    else if (functionName === '(idle)') kind = 'idle';
    else if (url === '') kind = `native: ${functionName || '(anonymous)'}`;
    kindOf.set(node.id, kind);
  }
  const deltas = profile.timeDeltas;
  let total = 0;
  for (let i = 0; i < profile.samples.length; ++i) {
    const kind = kindOf.get(profile.samples[i]);
    const dt = (deltas[i + 1] ?? 0) / 1000;
    if (kind === 'idle') continue;
    kinds[kind] = (kinds[kind] ?? 0) + dt;
    total += dt;
  }
  const rows = (table) =>
    Object.entries(table).sort((a, b) => b[1] - a[1]).map(([k, v]) => ({ kind: k, ms: v, share: v / total }));
  const functions = {};
  for (let i = 0; i < profile.samples.length; ++i) {
    const node = nodeById.get(profile.samples[i]);
    if (kindOf.get(node.id) === 'idle') continue;
    const name = `${node.callFrame.functionName || '(anonymous)'} [${kindOf.get(node.id)}]`;
    functions[name] = (functions[name] ?? 0) + (deltas[i + 1] ?? 0) / 1000;
  }
  return { kinds: rows(kinds), functions: rows(functions) };
}

async function reportPageFrames() {
  const { frames, state } = await pageFrames(false);
  const all = frameStats(frames);
  const play = frameStats(frames.filter((f) => !(f.did & 1)));
  const over4 = frames.filter((f) => f.ms > 4 && !(f.did & 1)).length;
  // Of those, the ones whose own program took over 4 ms: the rest were
  // slow around it (the page, the browser, the machine taking the core).
  const programOver4 = frames.filter((f) => f.program > 4 && !(f.did & 1)).length;
  const saving = frameStats(frames.filter((f) => f.did & 2));
  const loads = frameStats(frames.filter((f) => f.did & 1));
  const afterLoads = frameStats(frames.filter((f, i) => i > 0 && frames[i - 1].did & 1 && !(f.did & 1)));
  const f2 = (x) => x.toFixed(2);
  console.log(`Page frames (${state === 'running' ? 'cut short' : 'whole game'}, ${all.count} frames):`);
  console.log(`| Page frame, whole game: median / p99 / max | ${f2(all.median)} / ${f2(all.p99)} / ${f2(all.max)} ms | p99 < 1 ms | ${all.p99 < 1 ? 'yes' : '**no**'} |`);
  console.log(`| Page frame but scene loads: max / frames over 4 ms | ${f2(play.max)} ms / ${over4} | none over 4 ms | ${over4 === 0 ? 'yes' : '**no**'} |`);
  console.log(`| Frames over 4 ms (but scene loads) whose program alone took over 4 ms | ${programOver4} | | |`);
  console.log(`| Page frames that save records (${saving.count}): median / max | ${f2(saving.median)} / ${f2(saving.max)} ms | | |`);
  console.log(`| Page frames that load a scene (${loads.count}, under a fade): median / max | ${f2(loads.median)} / ${f2(loads.max)} ms | | |`);
  console.log(`| Page frames after a scene load (${afterLoads.count}): median / max | ${f2(afterLoads.median)} / ${f2(afterLoads.max)} ms | none over 4 ms | ${afterLoads.max <= 4 ? 'yes' : '**no**'} |`);
  const program = frameStats(frames, (f) => f.program);
  const render = frameStats(frames, (f) => f.render);
  const simulation = frameStats(frames, (f) => f.program - f.render);
  const page = frameStats(frames, (f) => f.ms - f.program);
  console.log(`Of the frame (median / p99 / max, ms): the program ${f2(program.median)} / ${f2(program.p99)} / ${f2(program.max)}; ` +
              `its render ${f2(render.median)} / ${f2(render.p99)} / ${f2(render.max)}; ` +
              `the rest of the program (simulation) ${f2(simulation.median)} / ${f2(simulation.p99)} / ${f2(simulation.max)}; ` +
              `the page's own script ${f2(page.median)} / ${f2(page.p99)} / ${f2(page.max)}`);
  console.log('The worst frames:');
  for (const f of [...frames].sort((a, b) => b.ms - a.ms).slice(0, 8)) console.log('  ' + describeFrame(f));
  if (process.env.GF_BENCH_PROFILE !== '0') {
    const { where } = await pageFrames(true);
    console.log('Where the page\'s busy time goes (V8 sampling profiler, self time):');
    const { kinds, functions } = whereTimeGoes(where);
    for (const w of kinds.slice(0, 12))
      console.log(`  ${w.kind}: ${(w.share * 100).toFixed(1)}% (${(w.ms / 1000).toFixed(1)} s)`);
    console.log('The functions with the most self time:');
    for (const w of functions.slice(0, 20))
      console.log(`  ${w.kind}: ${(w.share * 100).toFixed(1)}% (${(w.ms / 1000).toFixed(2)} s)`);
  }
}

const mib = (n) => `${(n / 1048576).toFixed(2)} MiB`;
const us = (s) => `${(s * 1e6).toFixed(2)} µs`;

if (process.argv[2] === 'frames') {
  await reportPageFrames();
  process.exit(0);
}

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
console.log('');
await reportPageFrames();
