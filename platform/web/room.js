// Meeting another player in a room on the rendezvous (an MQTT broker reached over a WebSocket),
// as the desktop game does: the host opens a room under a fresh code and waits for one guest;
// the guest joins by the code. Both stretch the code into the room's name and keys, so the
// broker sees only the name and sealed bytes; once paired, the two pass their connection's
// set-up (offer, answer, candidates) through the room.
// Needs libsodium (libsodium-wrappers) and, for the room itself, mqtt.js; in node it is a
// module for the tests.
'use strict';

(function (root) {
  // The symbols of a code: letters and digits without the ones read alike (0 O, 1 I L).
  const kAlphabet = '23456789ABCDEFGHJKMNPQRSTUVWXYZ';
  // What the code is stretched with: the same 16 bytes on every machine.
  const kSalt = 'velmora-room-v1!';
  const kRoomMinutes = 10;  // how long the host keeps a room open for a guest
  const kFindMs = 5000;  // how long a guest looks for the room
  const kAnswerMs = 10000;  // how long a guest waits for the host to answer its join

  // A new random code, shown as three symbols, a dash and three more.
  function makeCode(random = (bytes) => crypto.getRandomValues(bytes)) {
    let code = '';
    const byte = new Uint8Array(1);
    while (code.length < 6) {
      random(byte);
      // 248 is the largest multiple of 31 a byte holds: the bytes above it would favour the
      // first symbols.
      if (byte[0] < 248) code += kAlphabet[byte[0] % kAlphabet.length];
    }
    return `${code.slice(0, 3)}-${code.slice(3)}`;
  }

  // The code a player typed ("7kx 4qf", "7KX4QF", " 7KX-4QF "), as shown, or null when it is
  // not one: spaces and dashes do not count, case does not matter, and it must be six of the
  // code's symbols.
  function readCode(text) {
    const symbols = String(text).replace(/[\s-]/g, '').toUpperCase();
    if (symbols.length !== 6 || [...symbols].some((c) => !kAlphabet.includes(c))) return null;
    return `${symbols.slice(0, 3)}-${symbols.slice(3)}`;
  }

  // What both players make from one code (as shown): the room's name on the rendezvous (32 hex
  // digits), the key that seals its messages, and the game's password key for the handshake.
  function deriveKeys(sodium, code) {
    const out = sodium.crypto_pwhash(80, sodium.from_string(code.replace('-', '')),
                                     sodium.from_string(kSalt),
                                     sodium.crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                     sodium.crypto_pwhash_MEMLIMIT_INTERACTIVE,
                                     sodium.crypto_pwhash_ALG_ARGON2ID13);
    return { roomId: sodium.to_hex(out.subarray(0, 16)), signalKey: out.slice(16, 48),
             gameKey: out.slice(48, 80) };
  }

  // A message sealed for the room: a random nonce, then the message's JSON in a secret box.
  function seal(sodium, key, message) {
    const nonce = sodium.randombytes_buf(sodium.crypto_secretbox_NONCEBYTES);
    const box = sodium.crypto_secretbox_easy(sodium.from_string(JSON.stringify(message)), nonce,
                                             key);
    const payload = new Uint8Array(nonce.length + box.length);
    payload.set(nonce);
    payload.set(box, nonce.length);
    return payload;
  }

  const isSession = (value) => typeof value === 'string' && /^[0-9a-f]{32}$/.test(value);
  const isText = (value) => typeof value === 'string';
  // The fields each kind of message needs besides v, type, from and seq.
  const kFields = {
    open: (m) => Number.isFinite(m.expires) && isText(m.version),
    join: () => true,
    welcome: () => true,
    full: () => true,
    offer: (m) => isText(m.sdp),
    answer: (m) => isText(m.sdp),
    candidate: (m) => isText(m.candidate) && Number.isInteger(m.mline),
    bye: () => true,
  };

  // The message in a sealed payload, or null when it does not open under `key`, is not JSON,
  // is of another version or kind, or lacks a field.
  function open(sodium, key, payload) {
    const bytes = payload instanceof Uint8Array ? payload : new Uint8Array(payload);
    const nonceBytes = sodium.crypto_secretbox_NONCEBYTES;
    if (bytes.length < nonceBytes + sodium.crypto_secretbox_MACBYTES) return null;
    let message;
    try {
      const plain = sodium.crypto_secretbox_open_easy(bytes.subarray(nonceBytes), bytes.subarray(0, nonceBytes), key);
      message = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(plain));
    } catch {
      return null;
    }
    if (!message || typeof message !== 'object' || message.v !== 1 ||
        !Object.hasOwn(kFields, message.type) || !isSession(message.from) ||
        !Number.isSafeInteger(message.seq) || message.seq < 1 ||
        ('to' in message && !isSession(message.to)) || !kFields[message.type](message)) {
      return null;
    }
    return message;
  }

  // Why a room could not be had, in the words the desktop game uses.
  class RoomError extends Error {
    constructor(kind, message) {
      super(message);
      this.kind = kind;  // 'nobody', 'no-room', 'full', 'unreachable', 'rendezvous', 'closed'
    }
  }

  // One player's side of a room: `sodium` is libsodium, once ready; `mqtt` mqtt.js. The host
  // and the guest hear each other's set-up messages through onSignal(message) once paired.
  class Room {
    constructor({ sodium, mqtt, url, version, code, keys, now = () => Date.now() }) {
      this.sodium = sodium;
      this.mqtt = mqtt;
      this.url = url;
      this.version = version;
      this.code = code;
      this.keys = keys;
      this.now = now;
      this.session = sodium.to_hex(sodium.randombytes_buf(16));
      this.partner = null;  // the other player's session, once paired
      this.seq = 0;
      this.lastSeq = new Map();  // per sender, the last seq taken from it
      this.dropped = 0;  // payloads that did not open, were replays or not for this room
      this.onSignal = () => {};
      this.onEnd = () => {};  // the rendezvous went away or the other gave up: (RoomError)
      this.client = null;
      this.closed = false;
    }

    topic(part) {
      return `velmora/room/${this.keys.roomId}/${part}`;
    }

    // Connects to the rendezvous; resolves once connected, rejects with a RoomError.
    connect() {
      return new Promise((resolve, reject) => {
        let client;
        try {
          client = this.mqtt.connect(this.url, {
            username: this.keys.roomId, clientId: `velmora-${this.session}`, clean: true,
            reconnectPeriod: 0, connectTimeout: 10000, protocolVersion: 4,
            // The browser's own timers: mqtt.js's others run in a worker made from a blob,
            // which the page's content policy does not allow.
            timerVariant: 'native',
          });
        } catch (error) {
          reject(new RoomError('rendezvous', `cannot reach the rendezvous ${this.url}: ${error.message}`));
          return;
        }
        this.client = client;
        let connected = false;
        client.on('connect', () => {
          connected = true;
          resolve();
        });
        const lost = (why) => {
          if (!connected) {
            reject(new RoomError('rendezvous', `cannot reach the rendezvous ${this.url}${why ? `: ${why}` : ''}`));
          } else if (!this.closed) {
            this.closed = true;
            this.onEnd(new RoomError('rendezvous', `lost the rendezvous ${this.url}`));
          }
        };
        client.on('error', (error) => lost(error.message));
        client.on('close', () => lost(''));
        client.on('message', (topic, payload, packet) => this.heard(topic, payload, packet));
      });
    }

    subscribe(part) {
      return new Promise((resolve, reject) => {
        this.client.subscribe(this.topic(part), { qos: 1 }, (error, granted) => {
          if (error || !granted || granted.some((g) => g.qos > 2)) {
            reject(new RoomError('rendezvous', `the rendezvous refused the room ${this.code}`));
          } else {
            resolve();
          }
        });
      });
    }

    publish(part, message, { retain = false } = {}) {
      const sealed = { v: 1, ...message, from: this.session, seq: ++this.seq };
      this.client.publish(this.topic(part), seal(this.sodium, this.keys.signalKey, sealed),
                          { qos: 1, retain });
    }

    // Sends one set-up message to the other player.
    send(message) {
      if (this.closed || !this.partner) return;
      const part = this.isHost ? `guest/${this.partner}` : 'host';
      this.publish(part, { ...message, to: this.partner });
    }

    // A payload from the broker: opened, checked and handed on, or dropped and counted.
    heard(topic, payload, packet) {
      if (payload.length === 0) return;  // a room's opening message cleared
      const message = open(this.sodium, this.keys.signalKey, payload);
      if (!message || message.from === this.session ||
          (message.to !== undefined && message.to !== this.session) ||
          message.seq <= (this.lastSeq.get(message.from) || 0)) {
        this.dropped++;
        return;
      }
      if (!this.take(message, topic, packet)) {
        this.dropped++;
        return;
      }
      this.lastSeq.set(message.from, message.seq);
    }

    // Closes the connection to the rendezvous, saying goodbye to the other player first when
    // `bye`, and clearing the room's opening message when it is still there.
    close({ bye = false } = {}) {
      if (!this.client) return;
      if (!this.closed && bye && this.partner) this.send({ type: 'bye' });
      if (!this.closed && this.isHost && !this.partner) {
        this.client.publish(this.topic('open'), new Uint8Array(0), { qos: 1, retain: true });
      }
      this.closed = true;
      this.client.end(false);
    }
  }

  // The host's side: opens the room and takes the first guest that joins.
  class HostRoom extends Room {
    constructor(options) {
      super(options);
      this.isHost = true;
      this.joined = null;  // resolves when a guest has joined
    }

    // Opens the room; resolves once a guest can join. waitForGuest() then resolves when one
    // has joined, or rejects when nobody did in time.
    async openRoom() {
      await this.connect();
      await this.subscribe('host');
      this.expires = Math.floor(this.now() / 1000) + kRoomMinutes * 60;
      this.joined = new Promise((resolve, reject) => {
        this.guestJoined = resolve;
        this.timer = setTimeout(() => {
          this.close();
          reject(new RoomError('nobody', `nobody joined room ${this.code} in ${kRoomMinutes} minutes`));
        }, kRoomMinutes * 60000);
      });
      this.publish('open', { type: 'open', expires: this.expires, version: this.version },
                   { retain: true });
    }

    waitForGuest() {
      return this.joined;
    }

    take(message) {
      if (message.type === 'join') {
        if (!this.partner) {
          this.partner = message.from;
          clearTimeout(this.timer);
          this.send({ type: 'welcome' });
          // The code is used: a later guest finds no room.
          this.client.publish(this.topic('open'), new Uint8Array(0), { qos: 1, retain: true });
          this.guestJoined();
        } else if (message.from !== this.partner) {
          this.publish(`guest/${message.from}`, { type: 'full', to: message.from });
        }
        return true;
      }
      if (message.from !== this.partner) return false;
      if (message.type === 'bye') {
        this.closed = true;
        this.client.end(false);
        this.onEnd(new RoomError('closed', 'the other player gave up'));
        return true;
      }
      if (!['answer', 'candidate'].includes(message.type)) return false;
      this.onSignal(message);
      return true;
    }
  }

  // The guest's side: finds the room's opening message, joins, and waits to be welcomed.
  class GuestRoom extends Room {
    constructor(options) {
      super(options);
      this.isHost = false;
    }

    // Resolves once the host has welcomed this guest; rejects with a RoomError when there is
    // no open room of the code or it is already playing.
    joinRoom() {
      return new Promise((resolve, reject) => {
        const fail = (kind, text) => {
          clearTimeout(this.timer);
          this.close();
          reject(new RoomError(kind, text));
        };
        const noRoom = () => fail('no-room',
                                  `no open room ${this.code} (mistyped, expired or already joined)`);
        this.answered = (type) => {
          clearTimeout(this.timer);
          if (type === 'welcome') {
            resolve();
          } else {
            this.partner = null;
            fail('full', `room ${this.code} is already playing`);
          }
        };
        this.found = () => {
          clearTimeout(this.timer);
          this.timer = setTimeout(noRoom, kAnswerMs);
          this.send({ type: 'join' });
        };
        this.expired = noRoom;
        this.connect()
          .then(() => this.subscribe(`guest/${this.session}`))
          .then(() => this.subscribe('open'))
          .then(() => {
            if (!this.partner) this.timer = setTimeout(noRoom, kFindMs);
          }, (error) => reject(error));
      });
    }

    take(message, topic) {
      if (message.type === 'open') {
        if (this.partner || topic !== this.topic('open')) return false;
        if (message.expires * 1000 <= this.now()) {
          this.expired();
          return true;
        }
        this.partner = message.from;
        this.found();
        return true;
      }
      if (message.from !== this.partner || topic !== this.topic(`guest/${this.session}`)) {
        return false;
      }
      if (message.type === 'welcome' || message.type === 'full') {
        if (this.welcomed) return false;
        this.welcomed = message.type === 'welcome';
        this.answered(message.type);
        return true;
      }
      if (!this.welcomed) return false;
      if (message.type === 'bye') {
        this.closed = true;
        this.client.end(false);
        this.onEnd(new RoomError('closed', 'the other player gave up'));
        return true;
      }
      if (!['offer', 'candidate'].includes(message.type)) return false;
      this.onSignal(message);
      return true;
    }
  }

  const api = { kAlphabet, makeCode, readCode, deriveKeys, seal, open, RoomError, HostRoom,
                GuestRoom };
  if (typeof module !== 'undefined') module.exports = api;
  else root.VelmoraRoom = api;
})(typeof window !== 'undefined' ? window : globalThis);
