// Runs inside the program's module before main: where its files live and
// which command line it gets.
//
// Under node: the real file system at the same paths (so --prefs, --trace
// and the default records path work as natively), the environment, and
// the program's own .wasm read from beside this file.
//
// In the page: the command line from `?args=` (split at spaces), and the
// records folder on IndexedDB, loaded before main. A page that cannot use
// IndexedDB plays on with its records in memory and says so once.
Module.preRun = Module.preRun || [];
// (The module's own ENVIRONMENT_IS_NODE is not set yet when this runs.)
if (typeof process == 'object' && typeof process.versions == 'object' && typeof process.versions.node == 'string') {
  Module.instantiateWasm = (imports, done) => {
    const bytes = require('fs').readFileSync(require('path').join(__dirname, 'gazeflight.wasm'));
    WebAssembly.instantiate(bytes, imports).then((r) => done(r.instance, r.module));
    return {};
  };
  Module.preRun.push(() => {
    const fs = require('fs');
    for (const name of fs.readdirSync('/')) {
      // /gazeflight holds the files packed into the build.
      if (['dev', 'proc', 'sys', 'gazeflight'].includes(name)) continue;
      let stat;
      try { stat = fs.statSync('/' + name); } catch (e) { continue; }
      if (!stat.isDirectory()) continue;
      try { FS.mkdir('/' + name); } catch (e) { /* MEMFS made it already */ }
      FS.mount(NODEFS, { root: '/' + name }, '/' + name);
    }
    FS.chdir(process.cwd());
    Object.assign(ENV, process.env);
  });
  gfFolderLocks(Module);
} else {
  const params = new URLSearchParams(location.search);
  const args = params.get('args');
  if (args !== null) Module.arguments = args.split(' ').filter((a) => a.length > 0);
  Module.preRun.push(() => {
    ENV.XDG_DATA_HOME = '/records/data';
    ENV.XDG_CONFIG_HOME = '/records/config';
    FS.mkdir('/records');
    addRunDependency('records');
    gfRecords.claim(() =>
      gfRecords.load((error) => {
        if (error) gfRecords.fail(error);
        removeRunDependency('records');
      }));
  });
  Module.gfRecordsCommitted = () => gfRecords.save();
  Module.gfResumeAudio = () => {
    if (typeof AL != 'undefined' && AL.currentCtx && AL.currentCtx.audioCtx.state == 'suspended')
      AL.currentCtx.audioCtx.resume();
  };
}

// Under node the programs on one folder (two games on one records store,
// the settings command beside a game) take turns through a lock file
// there: node's file system has no locks between programs, and the
// program's own file locks succeed without locking anything. The file
// holds its holder's process id and appears whole (a link of a file
// written first); one left behind by a killed program names a process
// that is gone and is broken. Held locks go when the program ends.
function gfFolderLocks(Module) {
  const fs = require('fs');
  const path = require('path');
  const held = new Map();  // lock file -> times taken by this program
  const nap = new Int32Array(new SharedArrayBuffer(4));
  const holder = (file) => {
    try {
      return Number(fs.readFileSync(file, 'utf8'));
    } catch (e) {
      return null;
    }
  };
  const gone = (pid) => {
    if (!Number.isInteger(pid) || pid <= 0) return true;  // not a lock of ours
    try {
      process.kill(pid, 0);
      return false;
    } catch (e) {
      return e.code == 'ESRCH';
    }
  };
  // Moves a dead holder's lock out of the way. Two programs may find the
  // same dead lock: the one whose rename took a live lock instead puts it
  // back.
  const breakStale = (lock) => {
    const pid = holder(lock);
    if (pid === null || !gone(pid)) return pid === null;
    const aside = `${lock}.stale-${process.pid}`;
    try {
      fs.renameSync(lock, aside);
    } catch (e) {
      return true;
    }
    if (holder(aside) !== pid) {
      try {
        fs.linkSync(aside, lock);
      } catch (e) { /* taken again meanwhile */ }
    }
    try {
      fs.unlinkSync(aside);
    } catch (e) { /* already gone */ }
    return true;
  };
  // 1: held; 0: another program held it for all of `waitMs`; -1: no lock
  // can be made there (a missing or read-only folder).
  Module.gfLockFolder = (dir, waitMs) => {
    const lock = path.join(dir, '.gazeflight.lock');
    if (held.has(lock)) {
      held.set(lock, held.get(lock) + 1);
      return 1;
    }
    const mine = `${lock}.${process.pid}`;
    try {
      fs.writeFileSync(mine, String(process.pid));
    } catch (e) {
      return -1;
    }
    const until = Date.now() + waitMs;
    try {
      for (;;) {
        try {
          fs.linkSync(mine, lock);
          held.set(lock, 1);
          return 1;
        } catch (e) {
          if (e.code != 'EEXIST') return -1;
        }
        if (breakStale(lock)) continue;
        if (Date.now() >= until) return 0;
        Atomics.wait(nap, 0, 0, 5);
      }
    } finally {
      try {
        fs.unlinkSync(mine);
      } catch (e) { /* already gone */ }
    }
  };
  const release = (lock) => {
    held.delete(lock);
    if (holder(lock) !== process.pid) return;
    try {
      fs.unlinkSync(lock);
    } catch (e) { /* already gone */ }
  };
  Module.gfUnlockFolder = (dir) => {
    const lock = path.join(dir, '.gazeflight.lock');
    const times = held.get(lock);
    if (times > 1) held.set(lock, times - 1);
    else if (times) release(lock);
  };
  process.on('exit', () => {
    for (const lock of [...held.keys()]) release(lock);
  });
}

// The records folder (the SQLite store and the settings file) lives in
// memory while the page runs and is copied to IndexedDB whole: one value
// holding every file, written in one transaction after each frame that
// committed. A tab closed during a copy leaves the previous copy, which
// was taken between two of the store's transactions like every copy, so
// what reopens is always a store that opens, at some whole frame. The
// store's -shm index is left out: SQLite rebuilds it.
//
// One tab keeps the records: each tab holds a copy in memory, and two tabs
// copying theirs out in turn kept only the last one's (a best time flown in
// the other was lost). The first tab takes a lock it holds while it is
// open; a tab that finds it taken reads the records, says so, and never
// copies its own out. A browser without Web Locks keeps the old way.
var gfRecords = {
  db: null,
  saving: false,
  again: false,
  failed: false,
  owner: true,
  claim(done) {
    if (typeof navigator == 'undefined' || !navigator.locks) return done();
    let answered = false;
    const answer = (owner) => {
      if (answered) return;
      answered = true;
      this.owner = owner;
      if (!owner && Module.gfRecordsInAnotherTab) Module.gfRecordsInAnotherTab();
      done();
    };
    // Waited for a moment: a reloaded tab's old page lets go of the lock
    // only as it goes, which may be just after the new page asks.
    const stop = new AbortController();
    const timer = setTimeout(() => stop.abort(), 1500);
    navigator.locks
      .request('gazeflight-records', { signal: stop.signal }, () => {
        clearTimeout(timer);
        answer(true);
        return new Promise(() => {});  // held until the tab goes
      })
      .catch((e) => answer(!(e && e.name == 'AbortError')));
  },
  open(done) {
    let request;
    try {
      request = indexedDB.open('gazeflight', 1);
    } catch (e) {
      done(null, e);
      return;
    }
    request.onupgradeneeded = () => request.result.createObjectStore('files');
    request.onsuccess = () => done(request.result, null);
    request.onerror = () => done(null, request.error);
    request.onblocked = () => done(null, new Error('the records database is held open by another tab'));
  },
  load(done) {
    let finished = false;
    const finish = (error) => {
      if (finished) return;
      finished = true;
      done(error);
    };
    // A browser that never answers must not keep the game from starting.
    setTimeout(() => finish(new Error('IndexedDB did not answer')), 5000);
    this.open((db, error) => {
      if (error) return finish(error);
      this.db = db;
      let get;
      try {
        get = db.transaction('files', 'readonly').objectStore('files').get('records');
      } catch (e) {
        return finish(e);
      }
      get.onerror = () => finish(get.error);
      get.onsuccess = () => {
        if (finished) return;  // too late: the game started without them
        try {
          const files = (get.result && get.result.files) || {};
          for (const path of Object.keys(files)) {
            FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
            FS.writeFile(path, files[path]);
          }
        } catch (e) {
          return finish(e);
        }
        finish(null);
      };
    });
  },
  snapshot() {
    const files = {};
    const walk = (dir) => {
      for (const name of FS.readdir(dir)) {
        if (name == '.' || name == '..') continue;
        const path = dir + '/' + name;
        const mode = FS.stat(path).mode;
        if (FS.isDir(mode)) walk(path);
        else if (FS.isFile(mode) && !path.endsWith('-shm')) files[path] = FS.readFile(path);
      }
    };
    walk('/records');
    return files;
  },
  save() {
    if (this.failed || !this.db || !this.owner) return;
    if (this.saving) {
      this.again = true;
      return;
    }
    this.saving = true;
    this.again = false;
    let tx;
    try {
      tx = this.db.transaction('files', 'readwrite');
      tx.objectStore('files').put({ files: this.snapshot(), saved: Date.now() }, 'records');
    } catch (e) {
      this.saving = false;
      this.fail(e);
      return;
    }
    tx.oncomplete = () => {
      this.saving = false;
      if (Module.gfRecordsSaved) Module.gfRecordsSaved();
      if (this.again) this.save();
    };
    tx.onerror = tx.onabort = () => {
      this.saving = false;
      this.fail(tx.error || new Error('the copy was abandoned'));
    };
  },
  fail(error) {
    if (this.failed) return;
    this.failed = true;
    if (Module.gfRecordsUnavailable) Module.gfRecordsUnavailable(String((error && error.message) || error));
  },
};
