// The page's settings: the players' keys, hold-to-move, pause on focus loss and the picture's
// smoothing, kept in the browser's local storage, and the panel that changes them. A key of the
// player's own is the browser's code of the physical key ("KeyQ") with the name it had when it
// was pressed ("Q"); the game maps it to its action's own key text (web_keys.h), so recordings
// and replays see the default keys. VelmoraSettings is plain code with no page in it, so that
// it is tested by node alone; velmoraSettingsPanel runs the panel in the page.
'use strict';

// The keys a player can change: the action as the game names it, who and what it is, its
// default key (the key text the layout types, and for player 2's serve also the physical key
// where US keyboards have backslash) and that key's name.
const kVelmoraKeyActions = [
  { action: 'player1.up', player: 1, what: 'up', key: 'a', name: 'A' },
  { action: 'player1.down', player: 1, what: 'down', key: 'z', name: 'Z' },
  { action: 'player1.stop', player: 1, what: 'stop', key: 'x', name: 'X' },
  { action: 'player1.serve', player: 1, what: 'serve', key: 's', name: 'S' },
  { action: 'player2.up', player: 2, what: 'up', key: 'ArrowUp', name: 'Up arrow' },
  { action: 'player2.down', player: 2, what: 'down', key: 'ArrowDown', name: 'Down arrow' },
  { action: 'player2.stop', player: 2, what: 'stop', key: 'End', name: 'End' },
  { action: 'player2.serve', player: 2, what: 'serve', key: '\\', code: 'Backslash', name: '\\' },
];

// Keys that are the browser's or the page's own (Escape leaves the panel and asks to leave a
// match, Tab moves on, F11 and Pause are the page's), and keys that type nothing of their own.
const kVelmoraKeptCodes = new Set([
  'Escape', 'Tab', 'F11', 'F12', 'Pause', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight',
  'MetaLeft', 'MetaRight', 'OSLeft', 'OSRight', 'ContextMenu', 'CapsLock', 'NumLock', 'ScrollLock',
]);
// The named keys a player may take; any other name (media keys, dead keys) is not a key to play.
const kVelmoraNamedKeys = new Set([
  'Enter', 'Backspace', 'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'Delete', 'ArrowUp',
  'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Shift', 'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8',
  'F9', 'F10',
]);
const kVelmoraKeyNames = {
  ' ': 'Space', ArrowUp: 'Up arrow', ArrowDown: 'Down arrow', ArrowLeft: 'Left arrow',
  ArrowRight: 'Right arrow', PageUp: 'Page Up', PageDown: 'Page Down',
};

class VelmoraSettings {
  constructor() {
    this.reset();
  }

  // The game's own defaults.
  reset() {
    this.keys = {};  // by action: { code, name } of a key of the player's own
    this.holdToMove = false;
    this.pauseOnFocusLoss = true;
    this.smoothing = true;
  }

  // Takes the settings from `text` as stored, and says whether it did. Anything but this
  // version's settings, whole and right, is ignored and leaves the defaults.
  read(text) {
    this.reset();
    let value;
    try {
      value = JSON.parse(text);
    } catch {
      return false;
    }
    const plain = (object) => object !== null && typeof object === 'object' &&
                              Object.getPrototypeOf(object) === Object.prototype;
    if (!plain(value) || value.version !== VelmoraSettings.kVersion || !plain(value.keys)) {
      return false;
    }
    const known = ['version', 'keys', 'holdToMove', 'pauseOnFocusLoss', 'smoothing'];
    if (Object.keys(value).some((name) => !known.includes(name))) return false;
    if (['holdToMove', 'pauseOnFocusLoss', 'smoothing'].some((n) => typeof value[n] !== 'boolean')) {
      return false;
    }
    const codes = new Set();
    for (const [action, key] of Object.entries(value.keys)) {
      if (!kVelmoraKeyActions.some((a) => a.action === action) || !plain(key) ||
          Object.keys(key).length !== 2 || typeof key.code !== 'string' ||
          typeof key.name !== 'string' || !/^[A-Za-z][A-Za-z0-9]{0,31}$/.test(key.code) ||
          kVelmoraKeptCodes.has(key.code) || key.name.length < 1 || key.name.length > 24 ||
          codes.has(key.code)) {
        return false;
      }
      codes.add(key.code);
    }
    this.keys = Object.fromEntries(Object.entries(value.keys).map(
        ([action, key]) => [action, { code: key.code, name: key.name }]));
    this.holdToMove = value.holdToMove;
    this.pauseOnFocusLoss = value.pauseOnFocusLoss;
    this.smoothing = value.smoothing;
    return true;
  }

  // The settings as stored.
  write() {
    return JSON.stringify({ version: VelmoraSettings.kVersion, keys: this.keys,
                            holdToMove: this.holdToMove, pauseOnFocusLoss: this.pauseOnFocusLoss,
                            smoothing: this.smoothing });
  }

  // The name of the key `action` has now.
  nameOf(action) {
    const own = this.keys[action];
    return own ? own.name : kVelmoraKeyActions.find((a) => a.action === action).name;
  }

  // A key pressed for `action` (`event` as a keydown gives it: key, code and the modifiers):
  // it becomes the action's key unless it is no key to play with or another action has it.
  // Returns { ok, message }, the message to show.
  bind(action, event) {
    const name = VelmoraSettings.keyName(event.key, event.code);
    const target = kVelmoraKeyActions.find((a) => a.action === action);
    if (event.ctrlKey || event.altKey || event.metaKey) {
      return { ok: false,
               message: 'Keys held with Ctrl, Alt or a logo key are the browser\'s. Press another key.' };
    }
    if (!event.code || kVelmoraKeptCodes.has(event.code) ||
        !([...event.key].length === 1 || kVelmoraNamedKeys.has(event.key))) {
      return { ok: false,
               message: `${name} is kept for the browser and the page. Press another key.` };
    }
    const typed = [...event.key].length === 1 ? event.key.toLowerCase() : event.key;
    const isDefault = (a) => typed === a.key || (a.code !== undefined && a.code === event.code);
    for (const other of kVelmoraKeyActions) {
      if (other === target) continue;
      const own = this.keys[other.action];
      if (own ? own.code === event.code : isDefault(other)) {
        return { ok: false, message: `${name} is already player ${other.player}'s ${other.what} ` +
                                     'key. Press another key, or change that one first.' };
      }
    }
    const said = `Player ${target.player} ${target.what}: ${name}.`;
    // The action's own default key makes it the default again.
    if (isDefault(target)) {
      delete this.keys[action];
      return { ok: true, message: said };
    }
    this.keys[action] = { code: event.code, name };
    return { ok: true, message: said };
  }

  // The keys of the player's own as the game takes them: one "ACTION CODE" a line.
  keysText() {
    return Object.entries(this.keys).map(([action, key]) => `${action} ${key.code}\n`).join('');
  }

  // Whether these are the game's own defaults.
  isDefault() {
    return Object.keys(this.keys).length === 0 && !this.holdToMove && this.pauseOnFocusLoss &&
           this.smoothing;
  }

  // A key's name as the player knows it: what it types, in capitals ("Q", "#"), or the key's
  // own name ("Up arrow", "Enter"), and where it is when there are two ("Keypad 8",
  // "Left Shift").
  static keyName(key, code) {
    let name = kVelmoraKeyNames[key] || ([...key].length === 1 ? key.toUpperCase() : key);
    if (code.startsWith('Numpad')) name = `Keypad ${name}`;
    const side = /^(?:Shift|Control|Alt|Meta)(Left|Right)$/.exec(code);
    if (side) name = `${side[1]} ${name}`;
    return name;
  }
}

VelmoraSettings.kVersion = 1;
VelmoraSettings.kStorageName = 'velmora.settings';
VelmoraSettings.actions = kVelmoraKeyActions;

// The settings panel of the page: the Settings button opens it as a modal dialog, whose Escape
// and Close button close it and give the focus back where it was. Each key's button waits for
// a key when pressed; Escape or Tab then keeps the key it had. `changed()` is called after
// every change, once the settings are stored.
function velmoraSettingsPanel(settings, storage, changed) {
  const $ = (id) => document.getElementById(id);
  const dialog = $('settings');
  const message = $('settings-message');
  const buttons = new Map();  // by action
  let capturing = null;  // the action whose button waits for a key
  let upToSwallow = null;  // the code of the key just taken, whose release must not click
  let keepOpen = false;  // the Escape that ended a wait does not close the panel
  let opener = null;

  for (const player of [1, 2]) {
    const list = $(`player${player}-keys`);
    for (const info of VelmoraSettings.actions.filter((a) => a.player === player)) {
      const row = document.createElement('div');
      row.className = 'key-row';
      const what = document.createElement('span');
      what.textContent = info.what[0].toUpperCase() + info.what.slice(1);
      what.setAttribute('aria-hidden', 'true');
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'key';
      button.dataset.action = info.action;
      button.addEventListener('click', () => {
        if (capturing !== info.action) startCapture(info.action);
      });
      row.append(what, button);
      list.append(row);
      buttons.set(info.action, button);
    }
  }

  function show() {
    for (const [action, button] of buttons) {
      const info = VelmoraSettings.actions.find((a) => a.action === action);
      const waiting = capturing === action;
      button.textContent = waiting ? 'Press a key\u2026' : settings.nameOf(action);
      button.classList.toggle('waiting', waiting);
      button.setAttribute('aria-label', `Player ${info.player} ${info.what}: ` +
                                        (waiting ? 'press a key' : settings.nameOf(action)));
    }
    $('hold-to-move').checked = settings.holdToMove;
    $('pause-on-focus-loss').checked = settings.pauseOnFocusLoss;
    $('smoothing').checked = settings.smoothing;
  }

  // What the panel says under the keys: a key taken or refused, or how to change one.
  function say(text, refused = false) {
    message.textContent = text || 'Choose a key\'s button, then press the key it should be.';
    message.classList.toggle('refused', refused);
  }

  function store() {
    try {
      if (settings.isDefault()) {
        storage.removeItem(VelmoraSettings.kStorageName);
      } else {
        storage.setItem(VelmoraSettings.kStorageName, settings.write());
      }
    } catch {
      // No storage here (a private window, storage turned off): the settings last this visit.
    }
    show();
    changed();
  }

  function startCapture(action) {
    capturing = action;
    const info = VelmoraSettings.actions.find((a) => a.action === action);
    say(`Press the key for player ${info.player} ${info.what}. Escape keeps ` +
        `${settings.nameOf(action)}.`);
    show();
  }

  function endCapture() {
    if (!capturing) return;
    capturing = null;
    show();
  }

  dialog.addEventListener('keydown', (event) => {
    if (!capturing) return;
    if (event.key === 'Tab') {
      endCapture();
      say('');
      return;  // the focus moves on as ever
    }
    event.preventDefault();
    event.stopPropagation();
    if (event.repeat) return;
    if (event.key === 'Escape') {
      keepOpen = true;
      setTimeout(() => { keepOpen = false; }, 0);
      endCapture();
      say('');
      return;
    }
    const result = settings.bind(capturing, event);
    say(result.message, !result.ok);
    if (!result.ok) return;  // still waiting for another key
    upToSwallow = event.code;
    capturing = null;
    store();
  }, true);
  // The release of a key taken with Space or Enter does not press the button again.
  dialog.addEventListener('keyup', (event) => {
    if (upToSwallow !== null && event.code === upToSwallow) {
      event.preventDefault();
      upToSwallow = null;
    }
  }, true);
  dialog.addEventListener('cancel', (event) => {
    if (capturing || keepOpen) event.preventDefault();
    endCapture();
  });
  dialog.addEventListener('close', () => {
    endCapture();
    say('');
    const back = opener && opener.isConnected ? opener : $('game');
    back.focus({ preventScroll: true });
  });
  // A click elsewhere ends the wait for a key.
  dialog.addEventListener('focusout', (event) => {
    if (capturing && event.target === buttons.get(capturing)) endCapture();
  });

  for (const [id, name] of [['hold-to-move', 'holdToMove'],
                            ['pause-on-focus-loss', 'pauseOnFocusLoss'],
                            ['smoothing', 'smoothing']]) {
    $(id).addEventListener('change', () => {
      settings[name] = $(id).checked;
      store();
    });
  }
  $('restore-defaults').addEventListener('click', () => {
    settings.reset();
    endCapture();
    store();
    say('The game\'s own keys and settings are back.');
  });
  $('settings-close').addEventListener('click', () => dialog.close());
  $('settings-button').addEventListener('click', () => {
    opener = document.activeElement;
    say('');
    show();
    dialog.showModal();
  });
  show();
}

if (typeof module !== 'undefined') module.exports = { VelmoraSettings };
