// What the web tests share: where the builds are, and running a program to
// its end with its output kept.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const webBuild = process.env.GF_WEB_DIR ?? join(root, 'build', 'web');
export const nativeBinary = process.env.GF_NATIVE_BINARY ?? join(root, 'build', 'default', 'gazeflight');

// Removed when the test file's process ends well; kept after a failure, to
// look at.
const scratchFolders = [];
process.on('exit', (code) => {
  if (code !== 0) return;
  for (const dir of scratchFolders) rmSync(dir, { recursive: true, force: true });
});

export function scratch() {
  const dir = mkdtempSync(join(tmpdir(), 'gazeflight-web-'));
  scratchFolders.push(dir);
  return dir;
}

export function run(command, args, env = {}) {
  const r = spawnSync(command, args, {
    encoding: 'utf8',
    maxBuffer: 256 * 1024 * 1024,
    env: { ...process.env, ALSOFT_DRIVERS: 'null', ...env },
  });
  if (r.error) throw r.error;
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

export function runWeb(args, env) {
  return run(process.execPath, [join(webBuild, 'gazeflight.js'), ...args], env);
}

// The web build started alongside others: resolves when it has ended.
export function runWebAlongside(args, env = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [join(webBuild, 'gazeflight.js'), ...args], {
      env: { ...process.env, ALSOFT_DRIVERS: 'null', ...env },
    });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => (stderr += d));
    child.on('error', reject);
    child.on('close', (status) => resolve({ status, stdout, stderr }));
  });
}
