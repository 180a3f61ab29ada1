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
    ENV.XDG_DATA_HOME = '/records';
    FS.mkdir('/records');
    try {
      FS.mount(IDBFS, {}, '/records');
    } catch (e) {
      if (Module.gfRecordsUnavailable) Module.gfRecordsUnavailable(String(e));
      return;
    }
    addRunDependency('records');
    FS.syncfs(true, (error) => {
      if (error && Module.gfRecordsUnavailable) Module.gfRecordsUnavailable(String(error));
      removeRunDependency('records');
    });
  });
}
