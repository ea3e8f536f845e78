// The page's settings as stored and changed (platform/web/settings.js), without a page: a stored
// value that is not this version's own, whole and right, leaves the game's defaults; a key
// another action has, or one that is the browser's or the page's, is refused with its reason.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { VelmoraSettings } = require('../../platform/web/settings.js');

const kStored = {
  version: 1,
  keys: { 'player1.up': { code: 'KeyQ', name: 'Q' }, 'player2.serve': { code: 'Enter', name: 'Enter' } },
  holdToMove: true,
  pauseOnFocusLoss: false,
  smoothing: false,
};

// kStored with `change` made to a copy of it.
function storedWith(change) {
  const value = structuredClone(kStored);
  change(value);
  return JSON.stringify(value);
}

test('stored settings are taken whole, and written back as they were read', () => {
  const settings = new VelmoraSettings();
  assert.equal(settings.read(JSON.stringify(kStored)), true);
  assert.deepEqual(JSON.parse(settings.write()), kStored);
  assert.equal(settings.nameOf('player1.up'), 'Q');
  assert.equal(settings.nameOf('player1.down'), 'Z');
  assert.equal(settings.keysText(), 'player1.up KeyQ\nplayer2.serve Enter\n');
  assert.equal(settings.isDefault(), false);
});

test('a bad or foreign stored value is ignored and the defaults used', () => {
  const cases = [
    ['not JSON', '{"version": 1,'],
    ['nothing', ''],
    ['null', 'null'],
    ['a list', '[1]'],
    ['a text', '"velmora"'],
    ['another version', storedWith((v) => { v.version = 2; })],
    ['the version as text', storedWith((v) => { v.version = '1'; })],
    ['no keys', storedWith((v) => { delete v.keys; })],
    ['keys as a list', storedWith((v) => { v.keys = []; })],
    ['a field of someone else\'s', storedWith((v) => { v.volume = 3; })],
    ['a switch that is not true or false', storedWith((v) => { v.holdToMove = 'yes'; })],
    ['a switch missing', storedWith((v) => { delete v.smoothing; })],
    ['no such action', storedWith((v) => { v.keys['player3.up'] = { code: 'KeyP', name: 'P' }; })],
    ['a menu\'s action', storedWith((v) => { v.keys['menu.enter'] = { code: 'KeyM', name: 'M' }; })],
    ['a key without its name', storedWith((v) => { delete v.keys['player1.up'].name; })],
    ['a key with more', storedWith((v) => { v.keys['player1.up'].held = true; })],
    ['a code that is no code', storedWith((v) => { v.keys['player1.up'].code = 'Key Q'; })],
    ['the page\'s Escape', storedWith((v) => { v.keys['player1.up'].code = 'Escape'; })],
    ['an empty name', storedWith((v) => { v.keys['player1.up'].name = ''; })],
    ['a name far too long', storedWith((v) => { v.keys['player1.up'].name = 'Q'.repeat(25); })],
    ['one key for two actions', storedWith((v) => {
      v.keys['player1.down'] = { code: 'KeyQ', name: 'Q' };
    })],
  ];
  for (const [what, text] of cases) {
    const settings = new VelmoraSettings();
    settings.holdToMove = true;  // what was there before is not kept either
    assert.equal(settings.read(text), false, what);
    assert.equal(settings.isDefault(), true, what);
    assert.equal(settings.keysText(), '', what);
  }
});

// A keydown as the panel gets it.
function key(keyText, code, modifiers = {}) {
  return { key: keyText, code, ctrlKey: false, altKey: false, metaKey: false, ...modifiers };
}

test('a key is refused when another action has it or it is the browser\'s or the page\'s', () => {
  const settings = new VelmoraSettings();
  // In turn: the action, the key pressed, and the message, with whether the key was taken.
  const steps = [
    ['player1.up', key('q', 'KeyQ'), true, 'Player 1 up: Q.'],
    ['player1.down', key('Q', 'KeyQ', {}), false,
     'Q is already player 1\'s up key. Press another key, or change that one first.'],
    ['player1.down', key('x', 'KeyX'), false, /^X is already player 1's stop key/],
    ['player1.down', key('ArrowUp', 'ArrowUp'), false, /^Up arrow is already player 2's up key/],
    // The keypad's 8 without Num Lock is an up arrow too.
    ['player1.down', key('ArrowUp', 'Numpad8'), false,
     /^Keypad Up arrow is already player 2's up key/],
    // The key where US keyboards have backslash serves for player 2 whatever it types.
    ['player1.serve', key('#', 'Backslash'), false, /^# is already player 2's serve key/],
    ['player1.down', key('q', 'KeyQ', { ctrlKey: true }), false, /Ctrl, Alt or a logo key/],
    ['player1.down', key('Escape', 'Escape'), false, /^Escape is kept for the browser/],
    ['player1.down', key('F11', 'F11'), false, /^F11 is kept for the browser/],
    ['player1.down', key('Pause', 'Pause'), false, /^Pause is kept/],
    ['player1.down', key('Control', 'ControlLeft'), false, /^Left Control is kept/],
    ['player1.down', key('MediaPlayPause', 'MediaPlayPause'), false, /is kept/],
    ['player1.down', key('Dead', 'BracketLeft'), false, /is kept/],
    ['player1.down', key(' ', 'Space'), true, 'Player 1 down: Space.'],
    ['player2.down', key('Shift', 'ShiftRight'), true, 'Player 2 down: Right Shift.'],
    ['player2.serve', key('Enter', 'NumpadEnter'), true, 'Player 2 serve: Keypad Enter.'],
    // A is free once player 1's up has Q.
    ['player2.up', key('a', 'KeyA'), true, 'Player 2 up: A.'],
    ['player1.up', key('a', 'KeyA'), false, /^A is already player 2's up key/],
    // An action's own default key makes it the default again.
    ['player1.down', key('Z', 'KeyZ'), true, 'Player 1 down: Z.'],
    // The backslash key is free once player 2's serve has another.
    ['player1.serve', key('\\', 'Backslash'), true, 'Player 1 serve: \\.'],
  ];
  for (const [action, pressed, ok, message] of steps) {
    const result = settings.bind(action, pressed);
    assert.equal(result.ok, ok, `${action} ${pressed.code}`);
    if (typeof message === 'string') assert.equal(result.message, message);
    else assert.match(result.message, message);
  }
  assert.deepEqual(settings.keys, {
    'player1.up': { code: 'KeyQ', name: 'Q' },
    'player1.serve': { code: 'Backslash', name: '\\' },
    'player2.up': { code: 'KeyA', name: 'A' },
    'player2.down': { code: 'ShiftRight', name: 'Right Shift' },
    'player2.serve': { code: 'NumpadEnter', name: 'Keypad Enter' },
  });
  // What was taken is stored and read back as it was.
  const again = new VelmoraSettings();
  assert.equal(again.read(settings.write()), true);
  assert.deepEqual(again.keys, settings.keys);
});
