// Play online from the page in Debian's Chromium, against a real rendezvous (mosquitto over
// WebSockets) and relay (coturn) the test starts on free loopback ports: two pages pair by a
// room code and carry the game's packets on the data channels, directly and through the relay;
// a page and the desktop game play each other by a room code, either of them hosting;
// a wrong code, a used code, an expired room, a second guest and an unreachable guest are said
// in the page. Run by CTest inside tests/web/in_own_network.sh with VELMORA_WEB_PAGE
// (build/web), VELMORA_BINARY (the desktop game) and VELMORA_SOURCE_DIR (its gfx/) set.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { cp, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join as joinPath } from 'node:path';
import { launch, openGame, serve, waitForFirstFrame } from './harness.mjs';
import { startServers } from './servers.mjs';
import { expectTheSameMatch, kDumpNames, kLastPoll, kMatchSteps, scriptFor } from './match.mjs';

const require = createRequire(import.meta.url);
const sodiumReady = require('libsodium-wrappers-sumo');
const mqtt = require('mqtt');
const VelmoraRoom = require('../../platform/web/room.js');

let server;
let browser;
let servers;
let sodium;

before(async () => {
  servers = await startServers();
  server = await serve(process.env.VELMORA_WEB_PAGE);
  browser = await launch();
  await sodiumReady.ready;
  sodium = sodiumReady;
});

after(async () => {
  await browser?.close();
  await server?.close();
  await servers?.stop();
});

// The page with the rendezvous (and the relay, and the relay-only switch) in its address.
async function openPage({ relay = '', relayOnly = false } = {}) {
  const query = new URLSearchParams({ rendezvous: servers.rendezvous });
  if (relay) query.set('relay', relay);
  if (relayOnly) query.set('net-relay-only', '1');
  const page = await openGame(browser, `${server.url}?${query}`);
  await waitForFirstFrame(page);
  return page;
}

const state = (page) => page.evaluate(() => window.velmoraOnline.state);
const message = (page) => page.textContent('#online-status');

// Waits until the page's online state is one of `states`; returns it.
async function waitForState(page, states, timeout = 30000) {
  await page.waitForFunction((wanted) => wanted.includes(window.velmoraOnline.state), states,
                             { timeout });
  return state(page);
}

// Hosts a room from the page's box; resolves to the code it shows.
async function host(page) {
  await page.click('#online-open');
  await page.click('#online-host');
  assert.equal(await waitForState(page, ['waiting', 'failed']), 'waiting', await message(page));
  const code = (await page.textContent('#online-code-shown')).trim();
  assert.match(code, /^[2-9A-HJKMNP-Z]{3}-[2-9A-HJKMNP-Z]{3}$/);
  return code;
}

// Types `typed` into the box's code field and joins.
async function join(page, typed) {
  await page.click('#online-open');
  await page.fill('#online-code', typed);
  await page.click('#online-join');
}

// A client of the test's own on the room's topics: it sees what the page sends there, and can
// send what a page of the room would (it knows the code, as the other player does).
async function roomClient(code) {
  const keys = VelmoraRoom.deriveKeys(sodium, code);
  const client = await mqtt.connectAsync(servers.rendezvous, {
    username: keys.roomId, protocolVersion: 4, reconnectPeriod: 0,
  });
  const heard = [];
  client.on('message', (topic, payload, packet) => {
    heard.push({ topic: topic.split('/').slice(3).join('/'), payload, retain: packet.retain,
                 message: payload.length ? VelmoraRoom.open(sodium, keys.signalKey, payload) : null });
  });
  return {
    keys,
    heard,
    topic: (part) => `velmora/room/${keys.roomId}/${part}`,
    subscribe: (part) => client.subscribeAsync(`velmora/room/${keys.roomId}/${part}`, { qos: 1 }),
    publish: (part, payload, retain = false) =>
      client.publishAsync(`velmora/room/${keys.roomId}/${part}`, Buffer.from(payload),
                          { qos: 1, retain }),
    seal: (message) => VelmoraRoom.seal(sodium, keys.signalKey, { v: 1, ...message }),
    end: () => client.endAsync(),
  };
}

async function waitFor(what, condition, timeout = 10000) {
  const end = Date.now() + timeout;
  while (!condition()) {
    if (Date.now() > end) throw new Error(`no ${what} in ${timeout} ms`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];

describe('play online from the page', () => {
  test('the room keys of 7KX-4QF are the desktop\'s, in the page as in node', async () => {
    // Made by libsodium's crypto_pwhash on the desktop (Debian's libsodium 1.0.18).
    const expected = {
      roomId: '16d4dfb61ec94b40357b878e94d4fd85',
      signalKey: '2b1fad6f915c501efd30a547d1e9f5194821297d565a3f88766f307e878554e8',
      gameKey: '89205b07f171dd9f0e9492cc766e133eeadac6fa52409c2056fd700bb170f9e5',
    };
    const hex = (keys) => ({ roomId: keys.roomId, signalKey: sodium.to_hex(keys.signalKey),
                             gameKey: sodium.to_hex(keys.gameKey) });
    assert.deepEqual(hex(VelmoraRoom.deriveKeys(sodium, '7KX-4QF')), expected);
    const page = await openPage();
    // The page fetches its libraries only for play online; they come from its own folder.
    assert.equal(await page.evaluate(() => typeof window.sodium), 'undefined');
    await host(page);
    const inPage = await page.evaluate(() => {
      const keys = VelmoraRoom.deriveKeys(window.sodium, '7KX-4QF');
      return { roomId: keys.roomId, signalKey: sodium.to_hex(keys.signalKey),
               gameKey: sodium.to_hex(keys.gameKey) };
    });
    assert.deepEqual(inPage, expected);
    await page.context().close();
  });

  for (const route of ['direct', 'relay-only']) {
    test(`two pages pair by the code and carry 1,400 key packets at 140 a second, ${route}`,
         async () => {
      const relayOnly = route === 'relay-only';
      const options = relayOnly ? { relay: servers.relay(), relayOnly } : {};
      const first = await openPage(options);
      const second = await openPage(options);
      // The channels are the test's: no game begins over them.
      for (const page of [first, second]) {
        await page.evaluate(() => { window.velmoraOnline.startsGame = false; });
      }
      const code = await host(first);
      // The guest types it the way people do: small letters, a space for the dash.
      await join(second, code.toLowerCase().replace('-', ' '));
      for (const page of [first, second]) {
        assert.equal(await waitForState(page, ['connected', 'failed']), 'connected',
                     await message(page));
      }
      assert.match(await message(first), /Player 2 joined/);
      // The channels are the game's two, as the desktop makes them.
      for (const page of [first, second]) {
        const channels = await page.evaluate(() => {
          const peer = window.velmoraOnline.peer;
          return [peer.reliable, peer.keys].map((c) => ({
            id: c.id, label: c.label, ordered: c.ordered, maxRetransmits: c.maxRetransmits }));
        });
        assert.deepEqual(channels, [
          { id: 0, label: 'velmora-reliable', ordered: true, maxRetransmits: null },
          { id: 1, label: 'velmora-keys', ordered: false, maxRetransmits: 0 },
        ]);
        // The room is left once the two are connected.
        assert.equal(await page.evaluate(() => window.velmoraOnline.room), null);
      }
      const kinds = await Promise.all([first, second].map((page) =>
        page.evaluate(() => window.velmoraOnline.peer.route())));
      for (const kind of kinds) {
        if (relayOnly) assert.equal(kind, 'relay');
        else assert.notEqual(kind, 'relay');
      }
      // Both say the way in the desktop's words: on one network, straight between the machines.
      const paths = await Promise.all([first, second].map((page) =>
        page.evaluate(async () => (await window.velmoraOnline.peer.path()).words)));
      assert.deepEqual(paths, Array(2).fill(relayOnly ? 'through the relay'
                                                      : 'straight between the machines'));

      // The guest sends every packet straight back; the host sends 1,400 of 60 bytes, 140 a
      // second as the game's keys go, and times each one's round trip.
      await second.evaluate(() => {
        const keys = window.velmoraOnline.peer.keys;
        keys.onmessage = (event) => keys.send(event.data);
        const reliable = window.velmoraOnline.peer.reliable;
        reliable.onmessage = (event) => reliable.send(event.data);
      });
      const result = await first.evaluate(() => new Promise((resolve) => {
        const { keys, reliable } = window.velmoraOnline.peer;
        const count = 1400;
        const sentAt = new Float64Array(count);
        const trips = [];
        let duplicates = 0;
        const seen = new Set();
        keys.onmessage = (event) => {
          const index = new DataView(event.data).getUint32(0);
          if (seen.has(index)) duplicates++;
          seen.add(index);
          trips.push(performance.now() - sentAt[index]);
        };
        let reliableBack = null;
        reliable.onmessage = (event) => { reliableBack = new TextDecoder().decode(event.data); };
        reliable.send(new TextEncoder().encode('hello'));
        const start = performance.now();
        let sent = 0;
        const tick = () => {
          const due = Math.min(count, Math.floor((performance.now() - start) * 0.14) + 1);
          for (; sent < due; sent++) {
            const packet = new ArrayBuffer(60);
            new DataView(packet).setUint32(0, sent);
            sentAt[sent] = performance.now();
            keys.send(packet);
          }
          if (sent < count) {
            setTimeout(tick, 2);
            return;
          }
          setTimeout(() => resolve({ trips, duplicates, reliableBack,
                                     seconds: (performance.now() - start) / 1000 }), 500);
        };
        tick();
      }));
      const sorted = result.trips.slice().sort((a, b) => a - b);
      console.log(`${route}: ${result.trips.length} of 1400 key packets back in ` +
                  `${result.seconds.toFixed(2)} s; round trip p50 ${percentile(sorted, 0.5).toFixed(2)} ms, ` +
                  `p99 ${percentile(sorted, 0.99).toFixed(2)} ms, max ${sorted[sorted.length - 1].toFixed(2)} ms`);
      assert.equal(result.reliableBack, 'hello');
      assert.equal(result.duplicates, 0);
      // On one machine nothing is lost, and the packets went at the game's pace.
      assert.equal(result.trips.length, 1400);
      assert.ok(result.seconds > 9.5 && result.seconds < 12, `${result.seconds} s`);
      assert.ok(percentile(sorted, 0.99) < 100, `p99 ${percentile(sorted, 0.99)} ms`);
      for (const page of [first, second]) {
        assert.deepEqual(page.errors, []);
        await page.context().close();
      }
    });
  }

  for (const route of ['direct', 'relay-only']) {
    test(`two pages play a whole match by the code in lockstep, the same at every dump, ${route}`,
         async () => {
      const relayOnly = route === 'relay-only';
      const options = relayOnly ? { relay: servers.relay(), relayOnly } : {};
      const first = await openPage(options);
      const second = await openPage(options);
      // The host's script ends the game for both; the guest's lasts longer.
      await first.evaluate((script) => { window.velmoraOnline.script = script; },
                           scriptFor('host', kMatchSteps, kLastPoll.host));
      await second.evaluate((script) => { window.velmoraOnline.script = script; },
                            scriptFor('guest', kMatchSteps, kLastPoll.guest));
      const code = await host(first);
      await join(second, code);
      for (const page of [first, second]) {
        assert.equal(await waitForState(page, ['connected', 'failed']), 'connected',
                     await message(page));
      }
      // 4,300 polls at 140 a second.
      for (const page of [first, second]) {
        assert.equal(await waitForState(page, ['ended', 'failed'], 90000), 'ended',
                     await message(page));
      }
      assert.equal(await message(first), 'The game online is over.');
      assert.equal(await message(second), 'The other player\'s game ended.');
      const [hostDumps, guestDumps] = await Promise.all([first, second].map((page) =>
        page.evaluate(() => Module.velmoraPage.dumps)));
      expectTheSameMatch(hostDumps, guestDumps);
      for (const page of [first, second]) {
        assert.deepEqual(page.errors, []);
        await page.context().close();
      }
    });
  }

  // The desktop game, headless in a folder of its own with the game's pictures, playing its
  // side of kMatchSteps online through the rendezvous's TCP listener.
  async function startDesktop(side, lastPoll, roomArgs) {
    const folder = await mkdtemp(joinPath(tmpdir(), `velmora-desktop-${side}-`));
    await cp(joinPath(process.env.VELMORA_SOURCE_DIR, 'gfx'), joinPath(folder, 'gfx'),
             { recursive: true });
    await writeFile(joinPath(folder, 'script.txt'), scriptFor(side, kMatchSteps, lastPoll));
    const child = spawn(process.env.VELMORA_BINARY, [
      '--headless', '--script', 'script.txt', '--speed', '140', '--stats',
      ...roomArgs, '--rendezvous', servers.desktopRendezvous,
    ], { cwd: folder, stdio: ['ignore', 'ignore', 'pipe'],
         env: { ...process.env, VELMORA_DATA_FALLBACK: '0' } });
    child.err = '';
    child.stderr.on('data', (data) => { child.err += data; });
    const ended = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
    return {
      folder,
      err: () => child.err,
      said: (pattern) => waitFor(`${pattern} from the desktop`, () => pattern.test(child.err), 30000)
        .then(() => child.err.match(pattern)),
      ended,
      dump: (name) => readFile(joinPath(folder, name), 'utf8'),
      stop: async () => {
        if (child.exitCode === null && child.signalCode === null) {
          child.kill('SIGTERM');
          await ended;
        }
        await rm(folder, { recursive: true, force: true });
      },
    };
  }

  // Each way: which side the desktop plays, whether every path goes through the relay, and
  // what each side says of the game (the guest hears the host's game end).
  const desktopWays = [
    { desktopSide: 'host', relayOnly: false, desktopSays: ['velmora: player 2 joined; round trip'],
      pageSays: "The other player's game ended." },
    { desktopSide: 'guest', relayOnly: false,
      desktopSays: ['velmora: joined the game in room', "velmora: the other player's game ended"],
      pageSays: 'The game online is over.' },
  ].flatMap((way) => [way, { ...way, relayOnly: true }]);
  for (const { desktopSide, relayOnly, desktopSays, pageSays } of desktopWays) {
    const route = relayOnly ? 'relay-only' : 'direct';
    test(`the page and the desktop play a whole match by the code, the desktop as ${desktopSide}, ${route}`,
         async () => {
      const pageSide = desktopSide === 'host' ? 'guest' : 'host';
      const lastPoll = (side) => kLastPoll[side];
      const relay = relayOnly ? servers.relay() : '';
      const relayArgs = relayOnly ? ['--relay', relay, '--net-relay-only'] : [];
      const path = relayOnly ? 'through the relay' : 'straight between the machines';
      const page = await openPage({ relay, relayOnly });
      await page.evaluate((script) => { window.velmoraOnline.script = script; },
                          scriptFor(pageSide, kMatchSteps, lastPoll(pageSide)));
      let desktop;
      try {
        if (desktopSide === 'host') {
          desktop = await startDesktop('host', lastPoll('host'), ['--host', '--online', ...relayArgs]);
          const [, code] = await desktop.said(
            /velmora: room code ([2-9A-HJKMNP-Z]{3}-[2-9A-HJKMNP-Z]{3}); waiting for player 2/);
          await join(page, code);
        } else {
          const code = await host(page);
          desktop = await startDesktop('guest', lastPoll('guest'), ['--join', code, ...relayArgs]);
        }
        assert.equal(await waitForState(page, ['connected', 'failed']), 'connected',
                     `${await message(page)}\n${desktop.err()}`);
        // The page says the way as the desktop does.
        assert.equal(await page.evaluate(async () => (await window.velmoraOnline.peer.path()).words),
                     path);
        assert.equal(await waitForState(page, ['ended', 'failed'], 90000), 'ended',
                     `${await message(page)}\n${desktop.err()}`);
        assert.equal(await desktop.ended, 0, desktop.err());
        for (const words of [...desktopSays, `velmora: network: connected ${path}`]) {
          assert.ok(desktop.err().includes(words), `${words}:\n${desktop.err()}`);
        }
        assert.equal(await message(page), pageSays);
        const pageDumps = await page.evaluate(() => Module.velmoraPage.dumps);
        const desktopDumps = {};
        for (const name of kDumpNames) desktopDumps[name] = await desktop.dump(name);
        expectTheSameMatch(pageDumps, desktopDumps);
        assert.deepEqual(page.errors, []);
      } finally {
        await desktop?.stop();
        await page.context().close();
      }
    });
  }

  test('the other player leaving a game online is said in the page', async () => {
    const first = await openPage();
    const second = await openPage();
    const code = await host(first);
    await join(second, code);
    for (const page of [first, second]) {
      assert.equal(await waitForState(page, ['connected', 'failed']), 'connected',
                   await message(page));
    }
    // Both at the title, in lockstep; then the guest's tab goes.
    await first.waitForFunction(() => document.getElementById('online').open === false);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    // A tab that closes says goodbye as it goes; one that vanishes without a word is given up
    // once its silence runs out. Either way the page says so.
    await second.context().close();
    assert.equal(await waitForState(first, ['ended', 'failed'], 40000), 'ended');
    const said = await message(first);
    assert.match(said, /^The other player (left|timed out)\.$/);
    assert.equal(await first.getAttribute('#online-status', 'role'), 'alert');
    assert.equal(await first.textContent('#help'), said);
    assert.deepEqual(first.errors, []);
    await first.context().close();
  });

  test('a code with no room, a used code and an expired room are said in the page', async () => {
    const first = await openPage();
    const second = await openPage();
    const code = await host(first);
    await join(second, code);
    for (const page of [first, second]) await waitForState(page, ['connected', 'failed']);
    // A third page with the used code finds no room: its opening message is gone.
    const third = await openPage();
    const cases = [
      { typed: code, says: `No open room ${code} (mistyped, expired or already joined).` },
      // Another code (the host's with one symbol changed) is another room.
      { typed: code.replace(/^./, (c) => (c === '7' ? '8' : '7')),
        says: /^No open room .* \(mistyped, expired or already joined\)\.$/ },
      { typed: '7KX-4Q0', says: '7KX-4Q0 is not a room code: six letters and digits, such as 7KX-4QF.' },
      { typed: '7KX4', says: '7KX4 is not a room code: six letters and digits, such as 7KX-4QF.' },
    ];
    for (const { typed, says } of cases) {
      await join(third, typed);
      assert.equal(await waitForState(third, ['failed'], 15000), 'failed');
      const said = await message(third);
      if (typeof says === 'string') assert.equal(said, says, typed);
      else assert.match(said, says, typed);
      assert.equal(await third.getAttribute('#online-status', 'role'), 'alert');
      await third.click('#online-cancel');
    }

    // A room whose opening message has expired: said at once, without waiting for the room.
    const stale = await roomClient('ABC-DEF');
    const session = 'ab'.repeat(16);
    await stale.publish('open', stale.seal({ type: 'open', from: session, seq: 1,
                                             expires: Math.floor(Date.now() / 1000) - 1,
                                             version: 'Velmora v1.0' }), true);
    const before = Date.now();
    await join(third, 'abc def');
    assert.equal(await waitForState(third, ['failed'], 15000), 'failed');
    assert.equal(await message(third), 'No open room ABC-DEF (mistyped, expired or already joined).');
    assert.ok(Date.now() - before < 4000, 'an expired room is refused without waiting');
    await stale.publish('open', new Uint8Array(0), true);
    await stale.end();
    for (const page of [first, second, third]) {
      assert.deepEqual(page.errors, []);
      await page.context().close();
    }
  });

  test('a second guest is told the room is playing; a guest that never connects is said',
       async () => {
    const first = await openPage();
    const code = await host(first);
    const spy = await roomClient(code);
    // What the rendezvous carries is sealed: the opening message opens only with the room's key.
    await spy.subscribe('open');
    await waitFor('opening message', () => spy.heard.some((h) => h.topic === 'open'));
    const opening = spy.heard.find((h) => h.topic === 'open');
    assert.equal(opening.retain, true);
    assert.equal(opening.message.type, 'open');
    assert.ok(!opening.payload.toString('latin1').includes('open'), 'the opening is sealed');
    const hostSession = opening.message.from;
    assert.ok(opening.message.expires * 1000 - Date.now() > 9.5 * 60000, 'open for 10 minutes');

    // A guest of the test's own joins first, and never answers the host's offer.
    const guestSession = 'cd'.repeat(16);
    await spy.subscribe(`guest/${guestSession}`);
    const joinMessage = spy.seal({ type: 'join', from: guestSession, to: hostSession, seq: 1 });
    await spy.publish('host', joinMessage);
    await waitFor('welcome', () => spy.heard.some((h) => h.message?.type === 'welcome'));
    await waitFor('cleared opening', () => spy.heard.some((h) => h.topic === 'open' && !h.payload.length));
    // The same join again is a replay: dropped, not welcomed twice.
    await spy.publish('host', joinMessage);
    await waitFor('offer', () => spy.heard.some((h) => h.message?.type === 'offer'));
    assert.match(spy.heard.find((h) => h.message?.type === 'offer').message.sdp, /^v=0/);

    // A page that saw the room open (its opening message is played to it again) and joins late
    // is told the room is playing.
    await spy.publish('open', opening.payload, true);
    const late = await openPage();
    await join(late, code);
    assert.equal(await waitForState(late, ['failed'], 15000), 'failed');
    assert.equal(await message(late), `Room ${code} is already playing.`);
    await spy.publish('open', new Uint8Array(0), true);
    assert.equal(spy.heard.filter((h) => h.message?.type === 'welcome').length, 1);
    assert.ok(await first.evaluate(() => window.velmoraOnline.room.dropped) >= 1);

    // The host gives up on the guest that never connected, 20 s after welcoming it.
    assert.equal(await waitForState(first, ['failed'], 30000), 'failed');
    assert.equal(await message(first),
                 'Could not reach the other player (no connection in 20 seconds).');
    // and tells it so.
    await waitFor('bye', () => spy.heard.some((h) => h.message?.type === 'bye'));
    await spy.end();
    for (const page of [first, late]) {
      assert.deepEqual(page.errors, []);
      await page.context().close();
    }
  });

  test('a rendezvous that cannot be reached, or is no WebSocket address, is said', async () => {
    const { createServer } = await import('node:net');
    // A port nothing listens on: taken, then let go.
    const closed = await new Promise((resolve) => {
      const probe = createServer().listen(0, '127.0.0.1', () => {
        const { port } = probe.address();
        probe.close(() => resolve(port));
      });
    });
    const cases = [
      { rendezvous: `ws://127.0.0.1:${closed}`,
        says: new RegExp(`^Cannot reach the rendezvous ws://127\\.0\\.0\\.1:${closed}`) },
      { rendezvous: `mqtt://127.0.0.1:${closed}`,
        says: new RegExp(`^The rendezvous must be a ws:// or wss:// address, not mqtt://`) },
    ];
    const page = await openPage();
    for (const { rendezvous, says } of cases) {
      await page.click('#online-open');
      if (!(await page.evaluate(() => document.getElementById('online-servers').open))) {
        await page.click('#online-servers summary');
      }
      await page.fill('#online-rendezvous', rendezvous);
      await page.click('#online-host');
      assert.equal(await waitForState(page, ['failed']), 'failed');
      assert.match(await message(page), says);
      await page.click('#online-cancel');
    }
    // The browser's own word on the refused connection is all the console has.
    assert.deepEqual(page.errors.filter((e) => !e.startsWith(
      `WebSocket connection to 'ws://127.0.0.1:${closed}/' failed`)), []);
    await page.context().close();
  });

  test('the box of play online works from the keyboard and the audit finds no faults', async () => {
    const page = await openPage();
    const { readFile } = await import('node:fs/promises');
    await page.focus('#online-open');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.getElementById('online').open), true);
    // The first control of the box has the keyboard; Tab reaches the code field, and Enter
    // there joins.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'online-host');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'online-code');
    await page.keyboard.type('0oo-iii');
    await page.keyboard.press('Enter');
    await waitForState(page, ['failed']);
    assert.match(await message(page), /is not a room code/);
    await page.evaluate(await readFile(require.resolve('axe-core/axe.min.js'), 'utf8'));
    const audit = async () => (await page.evaluate(() => axe.run(document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'] },
    }))).violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target)}`);
    assert.deepEqual(await audit(), [], 'with a problem said');
    // Shift+Tab back to Host, Enter: the code shows, and the copy button is next.
    await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'online-host');
    await page.keyboard.press('Enter');
    assert.equal(await waitForState(page, ['waiting', 'failed']), 'waiting');
    assert.deepEqual(await audit(), [], 'with the code shown');
    await page.focus('#online-copy');
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
    await page.keyboard.press('Enter');
    const code = await page.textContent('#online-code-shown');
    await page.waitForFunction((c) => document.getElementById('online-copied').textContent === `Copied ${c}.`, code);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), code);
    // Escape closes the box, and the keyboard is the game's again.
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.getElementById('online').open), false);
    // The box's close event, which gives the game the keyboard, comes a moment after.
    await page.waitForFunction(() => document.activeElement.id === 'game', null, { timeout: 2000 });
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});
