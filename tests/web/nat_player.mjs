// One player of the page's game online on a machine of tests/nat_world.sh: serves the page on
// this machine's own loopback (so that it stays a secure context), opens it in Debian's Chromium
// with the rendezvous and the relay nat_world.sh names (VELMORA_RENDEZVOUS_WS, VELMORA_RELAY),
// and plays one side of the online tests' match by a room code.
//   node nat_player.mjs host FOLDER               opens a room; writes its code to FOLDER/code.txt
//   node nat_player.mjs guest FOLDER HOST-FOLDER  joins the room whose code HOST-FOLDER has (the
//                                                 page's code.txt, or the desktop's err.txt line)
// Writes the page's dumps into FOLDER by their names, and FOLDER/player.json: { state, message,
// paths (every way the packets went while the match ran, in order), setupMs (from the code
// typed or the room opened to both channels open), lines (the game's own), errors }.
// VELMORA_WEB_PAGE is the built page. Ends 0 once the game online ended as a game ends.
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { launch, openGame, serve, waitForFirstFrame } from './harness.mjs';
import { kLastPoll, kMatchSteps, scriptFor } from './match.mjs';

const [side, folder, hostFolder] = process.argv.slice(2);
if (!['host', 'guest'].includes(side) || !folder || (side === 'guest' && !hostFolder)) {
  console.error('usage: nat_player.mjs host FOLDER | guest FOLDER HOST-FOLDER');
  process.exit(2);
}
const kCode = /([2-9A-HJKMNP-Z]{3}-[2-9A-HJKMNP-Z]{3})/;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The host's code, once its side has said it.
async function hostsCode() {
  const end = Date.now() + 60000;
  while (Date.now() < end) {
    for (const [file, pattern] of [['code.txt', kCode],
                                   ['err.txt', new RegExp(`velmora: room code ${kCode.source};`)]]) {
      const text = await readFile(join(hostFolder, file), 'utf8').catch(() => '');
      const found = pattern.exec(text);
      if (found) return found[1];
    }
    await sleep(50);
  }
  throw new Error('the host said no room code in 60 s');
}

const server = await serve(process.env.VELMORA_WEB_PAGE);
const browser = await launch();
const result = { state: null, message: '', paths: [], setupMs: null, lines: [], errors: [] };
let page;
try {
  const query = new URLSearchParams({ rendezvous: process.env.VELMORA_RENDEZVOUS_WS,
                                      relay: process.env.VELMORA_RELAY });
  page = await openGame(browser, `${server.url}?${query}`);
  // The game's own lines (the handshake's round trip among them) come to the console.
  page.on('console', (message) => {
    if (message.text().startsWith('velmora: ')) result.lines.push(message.text());
  });
  await waitForFirstFrame(page);
  await page.evaluate((script) => { window.velmoraOnline.script = script; },
                      scriptFor(side, kMatchSteps, kLastPoll[side]));
  const state = () => page.evaluate(() => window.velmoraOnline.state);
  await page.click('#online-open');
  let start;
  if (side === 'host') {
    await page.click('#online-host');
    await page.waitForFunction(() => ['waiting', 'failed'].includes(window.velmoraOnline.state),
                               null, { timeout: 30000 });
    const code = (await page.textContent('#online-code-shown')).trim();
    await writeFile(join(folder, 'code.txt'), `${code}\n`);
    console.log(`room code ${code}`);
    start = Date.now();
  } else {
    const code = await hostsCode();
    await page.fill('#online-code', code);
    start = Date.now();
    await page.click('#online-join');
  }
  await page.waitForFunction(() => ['connected', 'failed', 'ended'].includes(window.velmoraOnline.state),
                             null, { timeout: 60000 });
  result.setupMs = Date.now() - start;
  // The way the packets go, read while the match runs (ICE may move from the relay to a
  // straight pair once a router's hole answers), until the game online is over.
  const end = Date.now() + 120000;
  while (Date.now() < end && (await state()) === 'connected') {
    const path = await page.evaluate(async () => {
      const peer = window.velmoraOnline.peer;
      return peer ? (await peer.path()).words : null;
    }).catch(() => null);
    if (path && result.paths[result.paths.length - 1] !== path) {
      result.paths.push(path);
      console.log(`connected ${path}`);
    }
    await sleep(250);
  }
  result.state = await state();
  result.message = await page.textContent('#online-status');
  const dumps = await page.evaluate(() => Module.velmoraPage.dumps);
  for (const [name, text] of Object.entries(dumps)) await writeFile(join(folder, name), text);
} catch (error) {
  result.errors.push(`nat_player.mjs: ${error.stack || error}`);
  if (page) result.message = await page.textContent('#online-status').catch(() => '');
} finally {
  if (page) result.errors.push(...page.errors);
  await writeFile(join(folder, 'player.json'), `${JSON.stringify(result, null, 1)}\n`);
  console.log(`${result.state}: ${result.message}`);
  await browser.close();
  await server.close();
}
process.exit(result.state === 'ended' ? 0 : 1);
