// The command line under node reads the environment it was started with, as the native game
// does (VELMORA_DATA_DIR, VELMORA_DATA_FALLBACK): emscripten's C library otherwise sees only a
// few made-up variables of its own.
Module['preRun'] = [].concat(Module['preRun'] || [], [function() {
  Object.keys(process.env).forEach(function(name) { ENV[name] = process.env[name]; });
}]);
