// The web build under node: the same program as the native one, on the real
// file system.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { nativeBinary, run, runWeb, runWebAlongside, scratch } from './helpers.mjs';

test('level 1 by the autopilot traces byte for byte as the native build does', () => {
  const dir = scratch();
  const args = ['--headless', '--autopilot', '--start-level', '1', '--seed', '1', '--seconds', '40', '--trace', '-'];
  const web = runWeb([...args, '--prefs', join(dir, 'web.sqlite3')]);
  const native = run(nativeBinary, [...args, '--prefs', join(dir, 'native.sqlite3')]);
  assert.equal(native.status, 0, native.stderr);
  assert.equal(web.status, 0, web.stderr);
  assert.ok(native.stdout.includes('"ev":"end"'));
  assert.equal(web.stdout, native.stdout);
});

test('the whole game under node finishes all ten levels and keeps them on disk', () => {
  const dir = scratch();
  const prefs = join(dir, 'records.sqlite3');
  const game = runWeb(['--headless', '--autopilot', '--seed', '1', '--prefs', prefs]);
  assert.equal(game.status, 0, game.stderr);
  assert.ok(existsSync(prefs));
  const records = runWeb(['records', '--json', '--prefs', prefs]);
  assert.equal(records.status, 0, records.stderr);
  const levels = JSON.parse(records.stdout).levels;
  assert.deepEqual(levels.map((l) => l.level), [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
  for (const l of levels) assert.ok(l.bestTime > 0, `level ${l.level}`);
});

test('the default records path follows the environment, as natively', () => {
  const dir = scratch();
  const env = { XDG_DATA_HOME: join(dir, 'data'), GAZEFLIGHT_PREFS: '' };
  const game = runWeb(['--headless', '--autopilot', '--start-level', '1', '--seed', '2', '--seconds', '40'], env);
  assert.equal(game.status, 0, game.stderr);
  assert.ok(existsSync(join(dir, 'data', 'gazeflight', 'records.sqlite3')));
});

test('bad input gets the native exit statuses and messages', () => {
  const dir = scratch();
  const cases = [
    { args: ['--no-such-flag'], status: 2, message: /--no-such-flag/ },
    { args: ['--headless', '--scene', join(dir, 'missing.json'), '--frames', '1'], status: 3, message: /missing\.json/ },
    { args: ['--headless', '--input', join(dir, 'missing.txt')], status: 2, message: /missing\.txt/ },
    { args: ['--frames', '1'], status: 1, message: /--headless/ },
  ];
  for (const c of cases) {
    const r = runWeb(c.args);
    assert.equal(r.status, c.status, `${c.args.join(' ')}: ${r.stderr}`);
    assert.match(r.stderr, c.message);
  }
});

test('a run recorded by either build verifies on both to the same bits', () => {
  const dir = scratch();
  const args = ['--headless', '--racing', '--start-level', '1', '--seed', '3', '--seconds', '30'];
  const codes = [];
  for (const [name, fly] of [
    ['native', (a) => run(nativeBinary, a)],
    ['web', (a) => runWeb(a)],
  ]) {
    const prefs = join(dir, `${name}.sqlite3`);
    const game = fly([...args, '--prefs', prefs]);
    assert.equal(game.status, 0, game.stderr);
    const exported = fly(['run', 'export', '1', '--prefs', prefs]);
    assert.equal(exported.status, 0, exported.stderr);
    assert.match(exported.stdout, /^gfrun1:/);
    codes.push(exported.stdout);
  }
  assert.equal(codes[0], codes[1]);
  const file = join(dir, 'code.txt');
  writeFileSync(file, codes[0]);
  const native = run(nativeBinary, ['run', 'verify', file, '--json']);
  const web = runWeb(['run', 'verify', file, '--json']);
  assert.equal(native.status, 0, native.stdout + native.stderr);
  assert.equal(web.stdout, native.stdout);
  assert.equal(JSON.parse(web.stdout).verified, true);
  const forged = runWeb(['run', 'verify', '-'], undefined);
  assert.equal(forged.status, 5);
});

// Games of the node build on one store take turns at it as native ones do:
// three at once each count their attempt and finish, and the file stays a
// store (it was "not a database" after two, every record lost).
test('games started together on one store keep every game\'s attempt and finish', async () => {
  const dir = scratch();
  const prefs = join(dir, 'records.sqlite3');
  const args = (seed) => ['--headless', '--autopilot', '--start-level', '1', '--seed', String(seed), '--seconds', '40',
    '--prefs', prefs];
  const games = await Promise.all([1, 2, 3].map((seed) => runWebAlongside(args(seed))));
  for (const g of games) {
    assert.equal(g.status, 0, g.stderr);
    assert.doesNotMatch(g.stderr, /warning/, g.stderr);
  }
  const records = runWeb(['records', '--json', '--prefs', prefs]);
  assert.equal(records.status, 0, records.stderr);
  const level1 = JSON.parse(records.stdout).levels.find((l) => l.level === 1);
  assert.equal(level1.attempts, 3, records.stdout);
  assert.equal(level1.finishes, 3, records.stdout);
  assert.ok(level1.bestTime > 0, records.stdout);
  assert.deepEqual(readdirSync(dir), ['records.sqlite3'], 'something was left beside the store');
});

test('a lock left by a killed game is broken, one held by a live one is waited for', async () => {
  const dir = scratch();
  const prefs = join(dir, 'records.sqlite3');
  // No process has this id (above the kernel's largest).
  writeFileSync(join(dir, '.gazeflight.lock'), '4194305');
  const game = runWeb(['--headless', '--autopilot', '--start-level', '1', '--seed', '1', '--seconds', '40', '--prefs', prefs]);
  assert.equal(game.status, 0, game.stderr);
  assert.doesNotMatch(game.stderr, /warning/, game.stderr);
  assert.deepEqual(readdirSync(dir), ['records.sqlite3']);

  // This test's own process holds it for the whole of the game's wait.
  writeFileSync(join(dir, '.gazeflight.lock'), String(process.pid));
  const held = runWeb(['--headless', '--frames', '5', '--prefs', prefs]);
  assert.equal(held.status, 0, held.stderr);
  assert.match(held.stderr, /another game kept them locked.*kept in memory only/, held.stderr);
  rmSync(join(dir, '.gazeflight.lock'));
  const records = runWeb(['records', '--json', '--prefs', prefs]);
  assert.equal(JSON.parse(records.stdout).levels.find((l) => l.level === 1).finishes, 1, records.stderr);
});

test('settings set started together on different keys keeps every change', async () => {
  const sets = [['volume', 0.3], ['gazeFillTime', 1.5], ['invertY', true]];
  for (let round = 0; round < 10; ++round) {
    const dir = scratch();
    const file = join(dir, 'settings.json');
    writeFileSync(file, '{"volume": 1, "gazeFillTime": 2, "invertY": false}');
    const runs = await Promise.all(
      sets.map(([key, value]) => runWebAlongside(['settings', '--settings', file, 'set', key, String(value)])));
    for (const r of runs) assert.equal(r.status, 0, r.stderr);
    const saved = JSON.parse(readFileSync(file, 'utf8'));
    for (const [key, value] of sets) assert.equal(saved[key], value, `round ${round}: ${key} lost`);
  }
});
