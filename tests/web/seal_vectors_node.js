// Before the known-answer program runs under node: the page's libsodium (from the tests' npm
// packages, or VELMORA_SODIUM), ready and where the page keeps it.
Module.preRun = Module.preRun || [];
Module.preRun.push(() => {
  addRunDependency('libsodium');
  const sodium = require(process.env.VELMORA_SODIUM || 'libsodium-wrappers-sumo');
  sodium.ready.then(() => {
    globalThis.sodium = sodium;
    removeRunDependency('libsodium');
  });
});
