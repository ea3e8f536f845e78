// The page's room codes, relay addresses and sealed room messages (platform/web/room.js and
// peer.js) under node, with the same libsodium the page ships: what a typed code reads as, that
// codes are drawn evenly from their alphabet, and which payloads a page drops.
import { before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const sodium = require('libsodium-wrappers-sumo');
const VelmoraRoom = require('../../platform/web/room.js');
const { iceServers, pathOf } = require('../../platform/web/peer.js');

before(() => sodium.ready);

test('a typed code reads leniently, but only as six of the code\'s symbols', () => {
  const cases = [
    ['7KX-4QF', '7KX-4QF'], ['7kx-4qf', '7KX-4QF'], ['7kx4qf', '7KX-4QF'], [' 7KX 4QF ', '7KX-4QF'],
    ['7-k-x-4-q-f', '7KX-4QF'], ['\t7kx\n4qf', '7KX-4QF'], ['22222Z', '222-22Z'],
    ['7KX-4Q0', null], ['7KX-4QO', null], ['7KX-4Q1', null], ['7KX-4QI', null], ['7KX-4QL', null],
    ['7KX-4Q', null], ['7KX-4QFF', null], ['', null], ['7KX_4QF', null], ['７KX-4QF', null],
  ];
  for (const [typed, read] of cases) assert.equal(VelmoraRoom.readCode(typed), read, typed);
});

test('a new code is XXX-XXX of the alphabet, each symbol as likely as another', () => {
  const counts = new Map();
  for (let i = 0; i < 3000; i++) {
    const code = VelmoraRoom.makeCode();
    assert.match(code, /^[23456789ABCDEFGHJKMNPQRSTUVWXYZ]{3}-[23456789ABCDEFGHJKMNPQRSTUVWXYZ]{3}$/);
    assert.equal(VelmoraRoom.readCode(code), code);
    for (const c of code.replace('-', '')) counts.set(c, (counts.get(c) || 0) + 1);
  }
  assert.equal(counts.size, 31);
  // 18,000 symbols, 580.6 each on average (a spread of about 24).
  for (const [symbol, count] of counts) assert.ok(count > 480 && count < 690, `${symbol}: ${count}`);
  // The bytes 248 and up are drawn again, not folded onto the first eight symbols (which would
  // make those a ninth likelier).
  const bytes = [255, 248, 0, 30, 31, 247, 62];
  const code = VelmoraRoom.makeCode((buffer) => { buffer[0] = bytes.shift(); });
  assert.equal(code, '2Z2-Z22');
});

test('a relay address gives the TURN server over UDP and TCP with its credentials', () => {
  const cases = [
    ['', []],
    ['turn://user:pass@relay.example.org:3479', [{
      urls: ['turn:relay.example.org:3479?transport=udp', 'turn:relay.example.org:3479?transport=tcp'],
      username: 'user', credential: 'pass' }]],
    ['turn://1700000000%3Avelmora:a%2Bb%3D@10.0.0.1', [{
      urls: ['turn:10.0.0.1:3478?transport=udp', 'turn:10.0.0.1:3478?transport=tcp'],
      username: '1700000000:velmora', credential: 'a+b=' }]],
    ['turn://u:p@[::1]:5349', [{ urls: ['turn:[::1]:5349?transport=udp', 'turn:[::1]:5349?transport=tcp'],
                                 username: 'u', credential: 'p' }]],
    ['stun://u:p@host', null], ['turn://host:3478', null], ['turn://u:p@', null],
    ['turn://u:%zz@host', null], ['turn://u:p@host:port', null],
  ];
  for (const [relay, servers] of cases) assert.deepEqual(iceServers(relay), servers, relay);
});

// The same pairs as the desktop reads them. The desktop names its addresses as they are; a
// browser hides its own under .local names, so its checks show it as peer-reflexive there. A
// browser may keep back the address of a peer-reflexive candidate (''), which is then one the
// other side named none of.
test('the way the packets go is read from the pair and what the other side named', () => {
  const hidden = 'candidate:1 1 udp 2113937151 a963baf9-6ee4-4978-b5fe-418b10daf768.local 48964 typ host';
  const outside = 'candidate:2 1 udp 1677729535 203.0.113.7 40000 typ srflx raddr 0.0.0.0 rport 0';
  const plain = 'candidate:3 1 UDP 2015363327 10.213.0.1 41000 typ host';
  const cases = [
    ['host', 'host', '10.213.0.1', [plain], 'host'],
    ['host', 'prflx', '10.213.0.1', [hidden], 'host'],  // the other browser's own, hidden address
    ['host', 'prflx', '', [hidden], 'host'],  // the same, its address kept back
    ['host', 'prflx', '203.0.113.7', [hidden, outside], 'srflx'],  // its router's, as it said
    ['host', 'prflx', '198.51.100.9', [plain], 'srflx'],  // nothing hidden: a router's mapping
    ['host', 'prflx', '', [plain], 'srflx'],
    ['srflx', 'prflx', '10.213.0.1', [hidden], 'srflx'],  // this side's router is in the way
    ['prflx', 'host', '10.213.0.1', [plain], 'srflx'],  // a mapping of this side's router
    ['host', 'srflx', '203.0.113.7', [hidden, outside], 'srflx'],
    ['srflx', 'srflx', '203.0.113.7', [outside], 'srflx'],
    ['host', 'relay', '198.51.100.1', [hidden], 'relay'],
    ['relay', 'prflx', '10.213.0.1', [hidden], 'relay'],
    ['relay', 'srflx', '203.0.113.7', [outside], 'relay'],
    ['', '', '', [], null],
  ];
  for (const [local, remote, address, named, kind] of cases) {
    assert.equal(pathOf(local, remote, address, named), kind, `${local} here, ${remote} ${address} there`);
  }
});

test('a room message opens only whole, under the room\'s key, of this version and kind', () => {
  const { signalKey } = VelmoraRoom.deriveKeys(sodium, '7KX-4QF');
  const other = VelmoraRoom.deriveKeys(sodium, '7KX-4QG').signalKey;
  const from = '0123456789abcdef'.repeat(2);
  const good = { v: 1, type: 'candidate', from, to: 'f'.repeat(32), seq: 3, candidate: '', mline: 0 };
  assert.deepEqual(VelmoraRoom.open(sodium, signalKey, VelmoraRoom.seal(sodium, signalKey, good)), good);
  const sealed = VelmoraRoom.seal(sodium, signalKey, good);
  const flipped = sealed.slice();
  flipped[30] ^= 1;
  const boxed = (bytes) => {
    const nonce = sodium.randombytes_buf(24);
    return new Uint8Array([...nonce, ...sodium.crypto_secretbox_easy(bytes, nonce, signalKey)]);
  };
  const dropped = {
    'another room\'s key': VelmoraRoom.seal(sodium, other, good),
    'a flipped bit': flipped,
    'cut short': sealed.subarray(0, 30),
    'empty': new Uint8Array(0),
    'not JSON': boxed(sodium.from_string('{"v":1,')),
    'not UTF-8': boxed(new Uint8Array([0x7b, 0xff, 0x7d])),
    'a list': boxed(sodium.from_string('[1]')),
  };
  const changed = (fields) => VelmoraRoom.seal(sodium, signalKey, { ...good, ...fields });
  Object.assign(dropped, {
    'version 2': changed({ v: 2 }),
    'no version': changed({ v: undefined }),
    'an unknown kind': changed({ type: 'hello' }),
    'a sender that is no session': changed({ from: 'ABC' }),
    'a receiver that is no session': changed({ to: 12 }),
    'seq 0': changed({ seq: 0 }),
    'seq 1.5': changed({ seq: 1.5 }),
    'seq as text': changed({ seq: '4' }),
    'a candidate without its line': changed({ mline: undefined }),
    'an offer without its description': changed({ type: 'offer' }),
    'an open without its expiry': changed({ type: 'open', version: 'Velmora v1.0' }),
  });
  for (const [why, payload] of Object.entries(dropped)) {
    assert.equal(VelmoraRoom.open(sodium, signalKey, payload), null, why);
  }
});
