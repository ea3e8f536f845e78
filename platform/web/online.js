// Playing online from the page: the "Play online" box hosts a room (and shows its code to read
// out) or joins one by its code, through the rendezvous and, when one is set, the relay. Their
// addresses come from the page's address (?rendezvous=wss://...&relay=turn://...) or the box's
// fields, which the page remembers. The libraries it needs (libsodium and mqtt.js) are fetched
// only when a game online begins, so the page loads as before for play on one machine.
// Once the two data channels are open the room is closed and the game takes the connection
// (Module.velmoraPage.online).
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const dialog = $('online');
  if (!dialog) return;
  const params = new URLSearchParams(location.search);
  const kStored = { rendezvous: 'velmora-rendezvous', relay: 'velmora-relay' };
  const stored = (name) => {
    try {
      return localStorage.getItem(kStored[name]) || '';
    } catch {
      return '';  // storage not allowed here
    }
  };
  const store = (name, value) => {
    try {
      localStorage.setItem(kStored[name], value);
    } catch {
      // Not kept: the field is asked again next time.
    }
  };
  $('online-rendezvous').value = params.get('rendezvous') || stored('rendezvous');
  $('online-relay').value = params.get('relay') || stored('relay');
  // A test switch: only relayed candidates, so the relay is what carries the game.
  const relayOnly = params.has('net-relay-only') && params.get('net-relay-only') !== '0';

  // What tests and the game read: the state, the room's code and keys, the channels.
  const online = {
    state: 'idle',  // 'idle', 'loading', 'opening', 'waiting', 'joining', 'connecting',
                    // 'connected' (the game online is on), 'ended', 'failed'
    code: null,
    keys: null,
    isHost: false,
    room: null,
    peer: null,
    message: '',
    // For tests: a script of this side's keys, played in place of the player's in the game
    // online (its dumps come back in Module.velmoraPage.dumps).
    script: null,
    // For tests of the connection alone: false leaves the channels to the test.
    startsGame: true,
  };
  window.velmoraOnline = online;

  // The libraries, fetched from the page's folder the first time they are needed.
  let libraries = null;
  function loadScript(name) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = name;
      script.onload = resolve;
      script.onerror = () => reject(new Error(`${name} could not be loaded`));
      document.head.appendChild(script);
    });
  }
  function loadLibraries() {
    if (!libraries) {
      libraries = loadScript('mqtt.min.js')
        .then(() => loadScript('libsodium-sumo.js'))
        .then(() => loadScript('libsodium-wrappers.js'))
        .then(() => window.sodium.ready)
        .then(() => ({ sodium: window.sodium, mqtt: window.mqtt }));
      libraries.catch(() => { libraries = null; });
    }
    return libraries;
  }

  function setState(state, message = '', { alert = false } = {}) {
    online.state = state;
    online.message = message;
    const status = $('online-status');
    status.textContent = message;
    status.classList.toggle('problem', alert);
    // A problem is said at once; progress politely.
    status.setAttribute('role', alert ? 'alert' : 'status');
    const busy = !['idle', 'failed', 'ended'].includes(state);
    for (const id of ['online-host', 'online-join', 'online-code', 'online-rendezvous',
                      'online-relay']) {
      $(id).disabled = busy;
    }
    $('online-cancel').textContent = busy && state !== 'connected' ? 'Cancel' : 'Close';
    dialog.dispatchEvent(new CustomEvent('velmora-online', { detail: state }));
  }

  const sentence = (text) => text.charAt(0).toUpperCase() + text.slice(1) + '.';

  function settings() {
    const rendezvous = $('online-rendezvous').value.trim();
    const relay = $('online-relay').value.trim();
    if (!/^wss?:\/\/[^/\s]+/.test(rendezvous)) {
      throw new Error(rendezvous ? `The rendezvous must be a ws:// or wss:// address, not ${rendezvous}.`
                                 : 'Give the rendezvous\'s address (ws:// or wss://) first.');
    }
    if (relay && VelmoraPeer.iceServers(relay) === null) {
      throw new Error(`The relay must be turn://USER:PASS@HOST[:PORT], not ${relay}.`);
    }
    store('rendezvous', rendezvous);
    store('relay', relay);
    return { rendezvous, relay };
  }

  function version() {
    return dialog.dataset.version || 'Velmora';
  }

  // Ends whatever is under way: the room (saying goodbye when `bye`) and the connection.
  function stop({ bye = false } = {}) {
    if (online.room) online.room.close({ bye });
    if (online.peer && online.state !== 'connected') online.peer.close();
    online.room = null;
    if (online.state !== 'connected') online.peer = null;
  }

  // Each try at a game online has its number; a try the player gave up on says nothing more.
  let attempt = 0;
  class GaveUp extends Error {}
  function still(mine) {
    if (mine !== attempt) throw new GaveUp();
  }

  function failed(error) {
    stop({ bye: true });
    $('online-shown').hidden = true;
    setState('failed', sentence(error.message.replace(/\.$/, '')), { alert: true });
  }

  // Both sides, once paired in the room: the connection, its channels open, the room closed.
  async function connect(room, setup, mine) {
    const peer = new VelmoraPeer.Peer({ isHost: room.isHost, relay: setup.relay, relayOnly,
                                        send: (message) => room.send(message) });
    online.peer = peer;
    const backlog = room.backlog || [];
    room.onSignal = (message) => peer.signal(message).catch((error) =>
      console.warn(`Velmora: the other player's set-up went wrong: ${error.message}`));
    for (const message of backlog) room.onSignal(message);
    const gaveUp = new Promise((resolve, reject) => {
      room.onEnd = (error) => reject(error);
    });
    if (room.isHost) await peer.offer();
    try {
      await Promise.race([peer.opened, gaveUp]);
    } catch (error) {
      still(mine);
      throw new Error(`could not reach the other player (${error.message})`);
    }
    still(mine);
    room.close();
    online.room = null;
    setState('connected', room.isHost ? 'Player 2 joined. Connected.' : 'Connected to player 1.');
    // The game online begins, and the keyboard is the game's.
    if (dialog.open) dialog.close();
    if (online.startsGame && window.Module && Module.velmoraPage && Module.velmoraPage.online) {
      Module.velmoraPage.online(online);
    }
  }

  // The game online is over: how it ended is said here too, and another may begin.
  online.ended = (status, sentence) => {
    online.peer = null;
    setState('ended', sentence, { alert: status !== 0 });
  };

  function keepSignals(room) {
    room.backlog = [];
    room.onSignal = (message) => room.backlog.push(message);
  }

  async function host() {
    const mine = ++attempt;
    try {
      const setup = settings();
      setState('loading', 'Opening a room\u2026');
      const { sodium, mqtt } = await loadLibraries();
      still(mine);
      const code = VelmoraRoom.makeCode();
      const keys = VelmoraRoom.deriveKeys(sodium, code);
      Object.assign(online, { code, keys, isHost: true });
      const room = new VelmoraRoom.HostRoom({ sodium, mqtt, url: setup.rendezvous,
                                              version: version(), code, keys });
      online.room = room;
      keepSignals(room);
      setState('opening', 'Opening a room\u2026');
      await room.openRoom();
      still(mine);
      $('online-code-shown').textContent = code;
      $('online-shown').hidden = false;
      setState('waiting', `Room code ${code}. Waiting for player 2\u2026`);
      room.onEnd = (error) => {
        if (mine === attempt) failed(error);
      };
      await room.waitForGuest();
      still(mine);
      setState('connecting', 'Player 2 joined. Connecting\u2026');
      await connect(room, setup, mine);
    } catch (error) {
      if (mine === attempt && !(error instanceof GaveUp)) failed(error);
    }
  }

  async function join() {
    const mine = ++attempt;
    try {
      const typed = $('online-code').value;
      const code = VelmoraRoom.readCode(typed);
      if (!code) {
        throw new Error(typed.trim() ? `${typed.trim()} is not a room code: six letters and digits, such as 7KX-4QF`
                                     : 'Type the room code player 1 gives you first');
      }
      const setup = settings();
      $('online-code').value = code;
      setState('loading', `Looking for room ${code}\u2026`);
      const { sodium, mqtt } = await loadLibraries();
      still(mine);
      const keys = VelmoraRoom.deriveKeys(sodium, code);
      Object.assign(online, { code, keys, isHost: false });
      const room = new VelmoraRoom.GuestRoom({ sodium, mqtt, url: setup.rendezvous,
                                               version: version(), code, keys });
      online.room = room;
      keepSignals(room);
      setState('joining', `Looking for room ${code}\u2026`);
      await room.joinRoom();
      still(mine);
      setState('connecting', `Joined room ${code}. Connecting\u2026`);
      await connect(room, setup, mine);
    } catch (error) {
      if (mine === attempt && !(error instanceof GaveUp)) failed(error);
    }
  }

  $('online-open').addEventListener('click', () => {
    if (!dialog.open) dialog.showModal();
  });
  $('online-host').addEventListener('click', host);
  $('online-join-form').addEventListener('submit', (event) => {
    event.preventDefault();
    join();
  });
  $('online-copy').addEventListener('click', () => {
    const code = $('online-code-shown').textContent;
    const copied = () => { $('online-copied').textContent = `Copied ${code}.`; };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(code).then(copied, () => {
        $('online-copied').textContent = 'The browser did not let the page copy: read it out instead.';
      });
    }
  });
  // Cancel gives up (the other player is told); Close leaves a game that is on as it is.
  $('online-cancel').addEventListener('click', () => dialog.close());
  dialog.addEventListener('close', () => {
    if (online.state !== 'connected') {
      attempt++;
      const was = online.state;
      stop({ bye: true });
      $('online-shown').hidden = true;
      if (was !== 'idle') setState('idle', '');
    }
    $('game').focus({ preventScroll: true });
  });
})();
