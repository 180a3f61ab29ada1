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
} else {
  const params = new URLSearchParams(location.search);
  const args = params.get('args');
  if (args !== null) Module.arguments = args.split(' ').filter((a) => a.length > 0);
  Module.preRun.push(() => {
    ENV.XDG_DATA_HOME = '/records/data';
    ENV.XDG_CONFIG_HOME = '/records/config';
    FS.mkdir('/records');
    addRunDependency('records');
    gfRecords.load((error) => {
      if (error) gfRecords.fail(error);
      removeRunDependency('records');
    });
  });
  Module.gfRecordsCommitted = () => gfRecords.save();
  Module.gfResumeAudio = () => {
    if (typeof AL != 'undefined' && AL.currentCtx && AL.currentCtx.audioCtx.state == 'suspended')
      AL.currentCtx.audioCtx.resume();
  };
}

// The records folder (the SQLite store and the settings file) lives in
// memory while the page runs and is copied to IndexedDB whole: one value
// holding every file, written in one transaction after each frame that
// committed. A tab closed during a copy leaves the previous copy, which
// was taken between two of the store's transactions like every copy, so
// what reopens is always a store that opens, at some whole frame. The
// store's -shm index is left out: SQLite rebuilds it.
var gfRecords = {
  db: null,
  saving: false,
  again: false,
  failed: false,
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
    if (this.failed || !this.db) return;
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
