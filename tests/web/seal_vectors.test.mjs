// The page's seal gives the desktop's answers: the same known-answer program, built natively on
// Debian's libsodium (VELMORA_SEAL_VECTORS) and for node on the page's libsodium-wrappers-sumo
// through the page's stand-in for libsodium's functions (VELMORA_WASM_SEAL_VECTORS), prints the
// same lines: passwords' keys, one game's keys, proofs and their checks, sealed packets and
// datagrams opened once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);

function lines(command, args) {
  const env = { ...process.env, VELMORA_SODIUM: require.resolve('libsodium-wrappers-sumo') };
  return execFileSync(command, args, { env, encoding: 'utf8' }).trim().split('\n');
}

test('the page\'s keys, tags and seals are the desktop\'s to the byte', () => {
  const desktop = lines(process.env.VELMORA_SEAL_VECTORS, []);
  // node's own fetch cannot read the program's file: emscripten's reader does.
  const page = lines(process.execPath,
                     ['--no-experimental-fetch', process.env.VELMORA_WASM_SEAL_VECTORS]);
  // Every kind of answer is there, and the checks say what they should on the desktop.
  assert.equal(desktop.length, 3 + 3 + 6 + 3 + 2 + 1);
  for (const line of desktop) {
    assert.doesNotMatch(line, / none$| holds no| flipped yes| opens no| again yes/, line);
  }
  assert.equal(desktop.at(-1), 'random fresh');
  for (let i = 0; i < desktop.length; i++) assert.equal(page[i], desktop[i], `line ${i + 1}`);
  assert.equal(page.length, desktop.length);
});
