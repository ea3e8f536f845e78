// The page's game online across the simulated internet of tests/nat_world.sh: the rendezvous
// and the relay on the public machine, each player behind a home router of its own (cone or
// symmetric NAT), the page in Debian's Chromium on a player's machine (tests/web/nat_player.mjs)
// against another page or the desktop game, joined by the host's room code, a whole match at
// 140 polls a second with the same dumps on both sides. Nothing needs a port opened: two cone
// routers let the players through each other's outside addresses, a symmetric one sends them
// through the relay, and each side says which way its packets went.
// Run by CTest with VELMORA_WEB_PAGE (build/web), VELMORA_BINARY (the desktop game) and
// VELMORA_SOURCE_DIR set, as `node routers.test.mjs`: it ends with 77 (skipped) where this
// machine lets nobody make network namespaces.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { cp, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expectTheSameMatch, kDumpNames, kLastPoll, kMatchSteps, scriptFor } from './match.mjs';

const source = process.env.VELMORA_SOURCE_DIR;
const world = join(source, 'tests/nat_world.sh');
const player = join(source, 'tests/web/nat_player.mjs');

// A world with nothing in it says at once whether namespaces can be made here.
const probe = spawnSync(world, ['cone', 'cone', 'true', 'true', 'true'], { encoding: 'utf8' });
if (probe.status === 77) {
  console.log(`# skipped: ${probe.stderr.trim()}`);
  process.exit(77);
}

const quote = (text) => `'${text.replaceAll("'", "'\\''")}'`;
const outside = "through the routers' outside addresses";
const relay = 'through the relay';

// Each pairing: the host's router and the guest's, who plays each side, and the way both must
// say their packets went. The host is always behind the first router.
const cases = [
  { left: 'cone', right: 'cone', host: 'page', guest: 'page', path: outside },
  { left: 'cone', right: 'symmetric', host: 'page', guest: 'page', path: relay },
  { left: 'cone', right: 'symmetric', host: 'desktop', guest: 'page', path: relay },
  { left: 'cone', right: 'cone', host: 'page', guest: 'desktop', path: outside },
];

// What a side's machine runs: the page through nat_player.mjs, or the desktop game headless on
// its side of the match (the guest types the code the host's side wrote or said).
function command(side, kind, folders) {
  const here = folders[side];
  if (kind === 'page') {
    return `exec node ${quote(player)} ${side} ${quote(here)}` +
           (side === 'guest' ? ` ${quote(folders.host)}` : '');
  }
  const game = `VELMORA_DATA_FALLBACK=0 exec ${quote(process.env.VELMORA_BINARY)} --headless ` +
               '--script script.txt --speed 140 --stats';
  if (side === 'host') return `cd ${quote(here)} && ${game} --host --online 2>err.txt`;
  return `cd ${quote(here)} && for i in $(seq 600); do code=$(cat ../host/code.txt 2>/dev/null); ` +
         `[ -n "$code" ] && break; sleep 0.1; done; ${game} --join "$code" 2>err.txt`;
}

// Runs nat_world.sh; resolves to { status, output }.
function runWorld(args, timeoutMs) {
  return new Promise((resolve) => {
    const child = spawn(world, args, { stdio: ['ignore', 'pipe', 'pipe'], detached: true });
    let output = '';
    child.stdout.on('data', (data) => { output += data; });
    child.stderr.on('data', (data) => { output += data; });
    const timer = setTimeout(() => {
      output += `\nrouters.test.mjs: the world ran over ${timeoutMs / 1000} s\n`;
      process.kill(-child.pid, 'SIGTERM');
    }, timeoutMs);
    child.once('exit', (status, signal) => {
      clearTimeout(timer);
      resolve({ status: status ?? signal, output });
    });
  });
}

for (const c of cases) {
  test(`${c.host} host behind ${c.left}, ${c.guest} guest behind ${c.right}: a whole match ` +
       `by the code, ${c.path}`, async () => {
    const top = await mkdtemp(join(tmpdir(), 'velmora-routers-'));
    const folders = { host: join(top, 'host'), guest: join(top, 'guest') };
    try {
      for (const side of ['host', 'guest']) {
        await mkdir(folders[side]);
        if (c[side] === 'desktop') {
          await cp(join(source, 'gfx'), join(folders[side], 'gfx'), { recursive: true });
          await writeFile(join(folders[side], 'script.txt'),
                          scriptFor(side, kMatchSteps, kLastPoll[side]));
        }
      }
      const { status, output } = await runWorld(
        [c.left, c.right, 'online-servers', command('host', c.host, folders),
         command('guest', c.guest, folders)], 240000);
      const said = {};
      const dumps = {};
      for (const side of ['host', 'guest']) {
        const read = (name) => readFile(join(folders[side], name), 'utf8').catch(() => '');
        said[side] = c[side] === 'page' ? await read('player.json') : await read('err.txt');
        dumps[side] = {};
        for (const name of kDumpNames) {
          const text = await read(name);
          if (text) dumps[side][name] = text;
        }
      }
      const story = `${output}\nhost:\n${said.host}\nguest:\n${said.guest}`;
      assert.equal(status, 0, story);
      const figures = [];
      for (const side of ['host', 'guest']) {
        if (c[side] === 'page') {
          const result = JSON.parse(said[side]);
          assert.equal(result.state, 'ended', story);
          // The host's script ends the game for both.
          assert.equal(result.message, side === 'host' ? 'The game online is over.'
                                                       : "The other player's game ended.");
          // The way the match ended on is the one expected; the relay's way, where it is the
          // only one, was the way all along.
          assert.equal(result.paths.at(-1), c.path, story);
          if (c.path === relay) assert.deepEqual(result.paths, [relay], story);
          assert.deepEqual(result.errors, [], story);
          const trip = result.lines.find((line) => line.includes('round trip'));
          figures.push(`${side} page ${result.paths.join(' then ')}, set-up ${result.setupMs} ms` +
                       (trip ? `, ${trip}` : ''));
        } else {
          const err = said[side];
          // The way it said at the start, and again when it went another way later.
          const ways = [...err.matchAll(/^velmora: network: (?:later )?connected (.*) \(candidates/gm)]
            .map((m) => m[1]);
          assert.ok(ways.length >= 1 && ways.length <= 2, story);
          assert.equal(ways.at(-1), c.path, story);
          if (c.path === relay) assert.deepEqual(ways, [relay], story);
          assert.ok(err.includes('velmora: network: 0 packets whose signature did not hold'), story);
          assert.ok(err.includes(side === 'host' ? 'velmora: player 2 joined; round trip'
                                                 : "velmora: the other player's game ended"), story);
          const trip = err.split('\n').find((line) => line.includes('round trip'));
          figures.push(`${side} desktop ${ways.join(' then ')}${trip ? `, ${trip}` : ''}`);
        }
      }
      expectTheSameMatch(dumps.host, dumps.guest);
      console.log(`# ${c.left}/${c.right} ${c.host} to ${c.guest}, ${c.path}: ${figures.join('; ')}`);
    } finally {
      await rm(top, { recursive: true, force: true });
    }
  });
}
