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
    addRunDependency('board');
    gfBoard.probe((own) => {
      if (own) ENV.GAZEFLIGHT_PAGE_BOARD = own;
      removeRunDependency('board');
    });
  });
  Module.gfRecordsCommitted = () => gfRecords.save();
  // A command run in the page (`?args=settings set playerName Ada`) keeps
  // what it changed, as a game's frames do.
  const pageExit = Module.onExit;
  Module.onExit = (status) => {
    if (status == 0) gfRecords.save();
    if (pageExit) pageExit(status);
  };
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

// The world's board, reached with fetch: the game's WebBoardClient hands
// each request here and gets its answer back through gf_web_board_answer,
// between frames. Every answer is bounded as natively: one deadline for the
// whole exchange (a trickle runs into it) and a cap on the body; what it
// says is checked by the game, never here. No cookies go with a request:
// the board knows a player only by the key the game sends.
var gfBoard = {
  // Whether the page's own origin serves a board (`gazeflight serve --web`):
  // its address, or null. Asked once before the game starts, briefly, so a
  // page on a plain web server starts at once all the same.
  probe(done) {
    let finished = false;
    const finish = (own) => {
      if (finished) return;
      finished = true;
      done(own);
    };
    setTimeout(() => finish(null), 2000);
    try {
      const base = new URL('.', location.href);
      if (base.protocol != 'http:' && base.protocol != 'https:') return finish(null);
      fetch(new URL('api/v1/health', base), { cache: 'no-store', credentials: 'omit' })
        .then((r) => r.json())
        .then((j) => {
          const board = j && typeof j == 'object' && typeof j.ok == 'boolean' && 'simulation' in j;
          finish(board ? base.href.replace(/\/$/, '') : null);
        })
        .catch(() => finish(null));
    } catch (e) {
      finish(null);
    }
  },
  request(id, method, url, body, contentType, bearer, deadlineMs, maxBody) {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), deadlineMs);
    const headers = {};
    if (contentType) headers['Content-Type'] = contentType;
    if (bearer) headers['Authorization'] = 'Bearer ' + bearer;
    const init = { method, headers, signal: abort.signal, cache: 'no-store', credentials: 'omit', redirect: 'error' };
    if (method != 'GET' && method != 'HEAD') init.body = body;
    const read = async () => {
      const response = await fetch(url, init);
      const length = Number(response.headers.get('Content-Length'));
      if (length > maxBody) throw new Error('the board\'s answer is too large');
      const chunks = [];
      let size = 0;
      if (response.body) {
        const reader = response.body.getReader();
        for (;;) {
          const { done, value } = await reader.read();
          if (done) break;
          size += value.length;
          if (size > maxBody) {
            abort.abort();
            throw new Error('the board\'s answer is too large');
          }
          chunks.push(value);
        }
      }
      const bytes = new Uint8Array(size);
      let at = 0;
      for (const c of chunks) {
        bytes.set(c, at);
        at += c.length;
      }
      const retry = parseInt(response.headers.get('Retry-After') || '', 10);
      return { status: response.status, bytes, type: response.headers.get('Content-Type') || '',
               retryAfter: retry >= 0 ? retry : -1 };
    };
    read()
      .then((a) => this.answer(id, 1, a.status, a.bytes, a.type, a.retryAfter, ''))
      .catch((e) => {
        const tooLarge = e && /too large/.test(e.message);
        const why = tooLarge ? e.message
          : abort.signal.aborted ? 'the board\'s answer did not arrive in time'
          : 'cannot connect to ' + new URL(url).origin + ': ' + ((e && e.message) || e);
        this.answer(id, 0, 0, new Uint8Array(0), '', -1, why);
      })
      .finally(() => clearTimeout(timer));
  },
  answer(id, reached, status, bytes, type, retryAfter, error) {
    if (typeof Module._gf_web_board_answer != 'function') return;
    const text = (s) => {
      const b = new TextEncoder().encode(s + '\0');
      const p = _malloc(b.length);
      HEAPU8.set(b, p);
      return p;
    };
    const body = _malloc(bytes.length || 1);
    HEAPU8.set(bytes, body);
    const typeAt = text(type);
    const errorAt = text(error);
    try {
      Module._gf_web_board_answer(id, reached, status, body, bytes.length, typeAt, retryAfter, errorAt);
    } finally {
      _free(body);
      _free(typeAt);
      _free(errorAt);
    }
  },
};
