// The web page in Debian's Chromium: the same screens as the native game for the same keys,
// the match's pace, the farewell, the page's keys and controls, pause and hidden tabs, and the
// picture's shape. Run by CTest with VELMORA_WEB_PAGE (build/web), VELMORA_BINARY (the native
// game) and VELMORA_SOURCE_DIR set.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import {
  blockErrors, launch, openGame, pauseAnnounced, pngRgb, press, runNative, serve, slope,
  screenRgb, trackScreen, waitForFirstFrame, waitForScreen,
} from './harness.mjs';

const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

let server;
let browser;

before(async () => {
  server = await serve(process.env.VELMORA_WEB_PAGE);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// Opens the game and waits for its title; every test ends by checking the page had no errors
// and fetched nothing from anywhere but its own folder.
async function openTitle(viewport) {
  const page = await openGame(browser, server.url, viewport);
  page.foreign = [];
  page.on('request', (request) => {
    if (!request.url().startsWith(server.url) && !request.url().startsWith('data:')) {
      page.foreign.push(request.url());
    }
  });
  await waitForFirstFrame(page);
  return page;
}

async function closeClean(page) {
  assert.deepEqual(page.errors, [], 'page errors');
  assert.deepEqual(page.foreign, [], 'requests outside the page\'s folder');
  await page.context().close();
}

// The level A and AA faults an accessibility audit (axe-core) finds in the page: [rule id: the
// elements].
async function audit(page) {
  // Evaluated rather than added as a script, which the page's content policy forbids.
  const { readFile } = await import('node:fs/promises');
  await page.evaluate(await readFile(axePath, 'utf8'));
  const result = await page.evaluate(() => axe.run(document, {
    runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'] },
  }));
  return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(', ')}`);
}

// Keys from the title to a two-player match where player 1 holds the ball.
const kToMatch = ['ArrowDown', 'Enter', 'ArrowDown', 'Enter'];

async function startMatch(page) {
  await press(page, ...kToMatch);
  // The opening wipe takes half a second; then the match shows its court.
  await page.waitForTimeout(900);
}

// Where the ball is at sampled times while it is in the court, as points (t in s, x in px).
function ballTrack(samples) {
  return samples.filter((s) => s.ballX !== null).map((s) => ({ x: s.t / 1000, y: s.ballX }));
}

// Waits until the page says `text` of a pause to screen readers.
async function waitForAnnouncement(page, text) {
  await page.waitForFunction((t) => document.getElementById('said').textContent === t, text);
}

// The part of a ball track from where the ball starts moving: the game notices that play may
// go on at its next wait, up to a tenth of a second after the page did.
function fromFirstMove(track) {
  const start = track.findIndex((p) => p.y !== track[0].y);
  return start < 1 ? track : track.slice(start - 1);
}

describe('the web page', () => {
  test('title, controls, rounds and the first pass of a match equal the native shots', async () => {
    const native = await runNative([
      'wait 2', 'shot title.png',
      'key down down enter', 'wait 5', 'shot controls.png',
      'key enter', 'wait 5', 'key down enter', 'wait 5', 'shot rounds.png',
      'key down enter', 'wait 5', 'shot match.png', '',
    ].join('\n'));
    assert.equal(native.status, 0);
    const page = await openTitle();
    const steps = [
      ['title.png', []],
      ['controls.png', ['ArrowDown', 'ArrowDown', 'Enter']],
      ['rounds.png', ['Enter', 'ArrowDown', 'Enter']],
      ['match.png', ['ArrowDown', 'Enter']],
    ];
    for (const [shot, keys] of steps) {
      await press(page, ...keys);
      const expected = await pngRgb(browser, native.files[shot]);
      assert.equal(expected.width, 320);
      assert.equal(await waitForScreen(page, expected.rgb), 0, `${shot}: pixels that differ`);
    }
    await closeClean(page);
  });

  test('a served ball flies at 140 px a second, and the page presents at most once a frame',
       async () => {
    const page = await openTitle();
    await startMatch(page);
    await page.evaluate(() => {
      window.presentsAtServe = Module.velmoraPage.framesShown();
      window.framesAtServe = 0;
      const count = () => {
        window.framesAtServe++;
        requestAnimationFrame(count);
      };
      requestAnimationFrame(count);
    });
    await press(page, 's');
    const samples = await trackScreen(page, 1200);
    const track = ballTrack(samples);
    assert.ok(track.length > 30, `the ball was seen ${track.length} times`);
    const speed = slope(track);
    assert.ok(Math.abs(speed - 140) < 7, `the ball flies at ${speed.toFixed(1)} px/s`);
    // The shown canvas, handed to the compositor and drawn a few blocks at a time, agrees
    // everywhere with the page's picture blown up.
    assert.ok(await page.evaluate(
        () => Module.velmoraPage.shownContext.canvas instanceof OffscreenCanvas));
    // The page saw the picture on screen, and kept the offscreen canvas.
    assert.equal(await page.evaluate(() => Module.velmoraPage.shownState()), 'shown');
    const blocks = await blockErrors(page);
    assert.equal(blocks.wrong, 0, `${blocks.wrong} canvas pixels differ from the game's picture`);
    // The page told the game how long the display's frames last.
    const stats = JSON.parse(await page.evaluate(() => UTF8ToString(_velmora_stats())));
    assert.ok(stats.frameClocks >= 1, `the frame length was told ${stats.frameClocks} times`);
    const frameMs = await page.evaluate(() => new Promise((resolve) => {
      requestAnimationFrame((a) => requestAnimationFrame((b) => resolve(b - a)));
    }));
    assert.ok(Math.abs(stats.frameMs - frameMs) < 1, `frames of ${stats.frameMs} ms, not ${frameMs}`);
    const { presents, frames } = await page.evaluate(() => ({
      presents: Module.velmoraPage.framesShown() - window.presentsAtServe,
      frames: window.framesAtServe,
    }));
    assert.ok(presents > 0 && presents <= frames + 1, `${presents} presents in ${frames} frames`);
    await closeClean(page);
  });

  test('Exit shows the farewell as the text screen, with a way to start again', async () => {
    const native = await runNative('wait 2\nkey down down down enter\nwait 5\n');
    assert.match(native.stdout, /Thanks for playing!/);
    const page = await openTitle();
    await press(page, 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter');
    await page.waitForSelector('#new-game', { state: 'visible' });
    assert.equal(await page.textContent('#text'), native.stdout);
    assert.equal(await page.isVisible('#screen'), false);
    await Promise.all([page.waitForEvent('load'), page.click('#new-game')]);
    await waitForFirstFrame(page);
    await closeClean(page);
  });

  test('the picture stays 4:3, as large as fits and centred, when the page is resized',
       async () => {
    const page = await openTitle({ width: 1024, height: 808 });
    for (const viewport of [
      { width: 1024, height: 808 }, { width: 500, height: 900 }, { width: 1600, height: 500 },
      { width: 333, height: 333 }, { width: 1280, height: 1000 },
    ]) {
      await page.setViewportSize(viewport);
      await page.waitForTimeout(100);
      const { game, screen, backing } = await page.evaluate(() => {
        const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
        const canvas = Module.velmoraPage.shownContext.canvas;
        return { game: box('game'), screen: box('screen'),
                 backing: { width: canvas.width, height: canvas.height } };
      });
      const what = `${viewport.width} x ${viewport.height}`;
      assert.ok(Math.abs(screen.width / screen.height - 4 / 3) < 0.01, `${what}: 4:3`);
      // The canvas holds the picture at the largest whole scale that fits the box.
      const whole = Math.max(1, Math.min(Math.floor(screen.width / 320),
                                         Math.floor(screen.height / 200)));
      assert.deepEqual([backing.width, backing.height], [320 * whole, 200 * whole], what);
      const fillsWidth = Math.abs(screen.width - game.width) < 1;
      const fillsHeight = Math.abs(screen.height - game.height) < 1;
      assert.ok(fillsWidth || fillsHeight, `${what}: fills the width or the height`);
      assert.ok(screen.width <= game.width + 0.5 && screen.height <= game.height + 0.5, what);
      assert.ok(Math.abs(screen.x - game.x - (game.width - screen.width) / 2) < 1, `${what}: centred`);
      assert.ok(Math.abs(screen.y - game.y - (game.height - screen.height) / 2) < 1, what);
    }
    // At 1280 x 960 every game pixel is a block of 4 x 4 canvas pixels of its own colour,
    // with hard edges.
    const blocks = await blockErrors(page);
    assert.deepEqual(blocks, { width: 1280, height: 800, wrong: 0 });
    await closeClean(page);
  });

  test('after one visit the page plays with no network; a new version replaces the kept one whole',
       async () => {
    const { cp, mkdtemp, readFile, rm, writeFile } = await import('node:fs/promises');
    const { createHash } = await import('node:crypto');
    const { execFileSync } = await import('node:child_process');
    const { tmpdir } = await import('node:os');
    const { join } = await import('node:path');
    const { isDeepStrictEqual } = await import('node:util');
    const native = await runNative('wait 2\nshot title.png\nkey down\nwait 2\nshot down.png\n');
    assert.equal(native.status, 0);
    const title = (await pngRgb(browser, native.files['title.png'])).rgb;
    const down = (await pngRgb(browser, native.files['down.png'])).rgb;
    const built = process.env.VELMORA_WEB_PAGE;
    const versionOf = async (folder) =>
      /const kVersion = '([0-9a-f]+)'/.exec(await readFile(join(folder, 'service-worker.js'),
                                                          'utf8'))[1];
    // The page's caches, and the SHA-256 of every file each holds, read in the page.
    const kept = (page) => page.evaluate(async () => {
      const hex = (buffer) => Array.from(new Uint8Array(buffer),
                                         (b) => b.toString(16).padStart(2, '0')).join('');
      const result = {};
      for (const name of await caches.keys()) {
        const cache = await caches.open(name);
        result[name] = {};
        for (const request of await cache.keys()) {
          const bytes = await (await cache.match(request)).arrayBuffer();
          result[name][new URL(request.url).pathname.slice(1)] =
              hex(await crypto.subtle.digest('SHA-256', bytes));
        }
      }
      return result;
    });
    const hashes = async (folder) => {
      const result = {};
      for (const name of ['index.html', 'page.js', 'frame_clock.js', 'settings.js',
                          'room.js', 'peer.js',
                          'online.js', 'page.css', 'manifest.webmanifest', 'icon-32.png',
                          'icon-128.png', 'icon-256.png', 'velmora.js', 'velmora.wasm',
                          'velmora.data', 'mqtt.min.js', 'libsodium-sumo.js',
                          'libsodium-wrappers.js']) {
        result[name] = createHash('sha256').update(await readFile(join(folder, name))).digest('hex');
      }
      return result;
    };
    // Until the worker has kept every file of `folder`'s version, and nothing else.
    const waitForKept = async (page, folder) => {
      const expected = { [`velmora-${await versionOf(folder)}`]: await hashes(folder) };
      const end = Date.now() + 60000;
      let now;
      do {
        now = await kept(page);
        if (isDeepStrictEqual(now, expected)) return;
        await page.waitForTimeout(100);
      } while (Date.now() < end);
      assert.deepEqual(now, expected, 'the files kept for play offline');
    };
    // With the network gone: the page loads, shows the title and a key moves the menu.
    const playOffline = async (page) => {
      await page.context().setOffline(true);
      await page.reload();
      await waitForFirstFrame(page);
      assert.equal(await waitForScreen(page, title), 0, 'the title, offline');
      await press(page, 'ArrowDown');
      assert.equal(await waitForScreen(page, down), 0, 'the menu moved, offline');
      await page.context().setOffline(false);
    };
    // How the worker of the version now served ends when asked to install: 'redundant' when it
    // refused the files, or 'installed', 'activating', 'activated'.
    const update = (page) => page.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      await registration.update().catch(() => {});
      const worker = registration.installing || registration.waiting;
      if (!worker) return 'no new worker';
      return new Promise((resolve) => {
        const settled = () => worker.state !== 'installing' && worker.state !== 'parsed';
        if (settled()) resolve(worker.state);
        worker.addEventListener('statechange', () => settled() && resolve(worker.state));
        setTimeout(() => resolve(`still ${worker.state} after 60 s`), 60000);
      });
    });

    const folders = await mkdtemp(join(tmpdir(), 'velmora-versions-'));
    const page = await openTitle();
    try {
      // The manifest lets the game be installed, fullscreen and wide, with the game's icons.
      const manifest = await page.evaluate(async () =>
        (await fetch(document.querySelector('link[rel=manifest]').href)).json());
      assert.equal(manifest.name, 'Velmora');
      assert.equal(manifest.display, 'fullscreen');
      assert.equal(manifest.orientation, 'landscape');
      assert.ok(manifest.icons.some((icon) => icon.sizes === '256x256'));
      // The worker is ready once it has fetched and checked every file, the online
      // libraries' megabytes among them: seconds here, far longer on a machine under load.
      assert.equal(await page.evaluate(() => Promise.race([
        navigator.serviceWorker.ready.then(() => 'ready'),
        new Promise((resolve) => setTimeout(() => resolve('no worker after 60 s'), 60000)),
      ])), 'ready');
      await waitForKept(page, built);
      await playOffline(page);

      // A new version that a server has only half put up (its worker, but the old page.css) is
      // refused: the old one stays, whole, and still plays offline.
      const make = async (name, changed) => {
        const folder = join(folders, name);
        await cp(built, folder, { recursive: true });
        await writeFile(join(folder, 'page.css'),
                        (await readFile(join(built, 'page.css'), 'utf8')) + changed);
        execFileSync(process.env.VELMORA_CMAKE || 'cmake', [`-DPAGE=${folder}`,
                               `-DIN=${process.env.VELMORA_SOURCE_DIR}/platform/web/service_worker.js.in`,
                               `-DOUT=${folder}/service-worker.js`, '-P',
                               `${process.env.VELMORA_SOURCE_DIR}/platform/web/make_offline.cmake`]);
        return folder;
      };
      const half = await make('half', '#bar { margin: 0; }\n');
      await cp(join(built, 'page.css'), join(half, 'page.css'));
      server.setRoot(half);
      assert.equal(await update(page), 'redundant');
      await waitForKept(page, built);
      await playOffline(page);

      // A whole new version replaces the old: once the page has loaded, the new worker takes
      // over, and it keeps the new files alone.
      const next = await make('next', '#bar { padding-left: 1px; }\n');
      assert.notEqual(await versionOf(next), await versionOf(built));
      server.setRoot(next);
      assert.notEqual(await update(page), 'redundant');
      await waitForKept(page, next);
      await playOffline(page);
      assert.match(await page.evaluate(async () => (await fetch('page.css')).text()),
                   /padding-left: 1px/);
      await closeClean(page);
    } finally {
      server.setRoot(built);
      await rm(folders, { recursive: true, force: true });
    }
  });

  test('a recording opened in the page plays at the game\'s pace to the native picture, then the keys are the player\'s',
       async () => {
    // A recording of a two-player match: a serve, a rally, Escape's question.
    const made = await runNative('wait 2\nkey down enter\nwait 5\nkey down enter\nwait 5\nkey s\n' +
                                 'wait 150\nkey esc\nwait 20\n');
    assert.equal(made.status, 0);
    const { mkdtemp, readFile, rm, writeFile } = await import('node:fs/promises');
    const { execFile } = await import('node:child_process');
    const { tmpdir } = await import('node:os');
    const { join } = await import('node:path');
    const folder = await mkdtemp(join(tmpdir(), 'velmora-record-'));
    let recording;
    try {
      const { cp } = await import('node:fs/promises');
      await cp(join(process.env.VELMORA_SOURCE_DIR, 'gfx'), join(folder, 'gfx'), { recursive: true });
      await writeFile(join(folder, 'play.txt'), 'wait 2\nkey down enter\nwait 5\nkey down enter\n' +
                      'wait 5\nkey s\nwait 150\nkey esc\nwait 20\n');
      const status = await new Promise((resolve) => {
        execFile(process.env.VELMORA_BINARY,
                 ['--headless', '--script', 'play.txt', '--record', 'demo.txt'], { cwd: folder },
                 (error) => resolve(error ? error.code : 0));
      });
      assert.equal(status, 0);
      recording = await readFile(join(folder, 'demo.txt'));
    } finally {
      await rm(folder, { recursive: true, force: true });
    }
    const native = await runNative(`${recording}shot end.png\n`);
    assert.equal(native.status, 0);
    const end = (await pngRgb(browser, native.files['end.png'])).rgb;

    const page = await openTitle();
    // Figures of the watch alone: the game's pace starts afresh with it.
    await page.evaluate(() => {
      window.watched = [];
      const watching = Module.velmoraPage.watching;
      Module.velmoraPage.watching = (now) => {
        if (now) _velmora_clear_stats();
        window.watched.push({ now, at: performance.now(),
                              stats: JSON.parse(UTF8ToString(_velmora_stats())) });
        watching(now);
      };
    });
    // A key typed before it is no longer waiting when the recording starts.
    await press(page, 'ArrowDown');
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#watch')]);
    await chooser.setFiles({ name: 'demo.txt', mimeType: 'text/plain', buffer: recording });
    await page.waitForFunction(() => window.watched.length === 1);
    assert.match(await page.textContent('#help'), /Watching demo\.txt/);
    // The player's keys are not typed while it plays.
    await press(page, 'n');
    await page.waitForFunction(() => window.watched.length === 2, null, { timeout: 20000 });
    assert.equal(await waitForScreen(page, end), 0, 'pixels that differ from the native end');
    const [start, stop] = await page.evaluate(() => window.watched);
    assert.deepEqual([start.now, stop.now], [true, false]);
    // At the game's pace: the match's passes came as often as the game paces them, and the
    // recording took as long as they did.
    const seconds = (stop.at - start.at) / 1000;
    assert.ok(stop.stats.passes > 140, `${stop.stats.passes} passes`);
    const rate = 1000 / stop.stats.targetMs;
    assert.ok(Math.abs(stop.stats.perSecond - rate) < rate * 0.05,
              `${stop.stats.perSecond} passes a second, not ${rate}`);
    assert.ok(seconds > (0.95 * stop.stats.passes) / rate, `the recording took ${seconds} s`);
    assert.doesNotMatch(await page.textContent('#help'), /Watching/);
    // The keyboard is the player's again: N answers the question and play goes on.
    await press(page, 'n');
    assert.ok(await waitForScreen(page, end, 1000) > 0, 'the question is still there');
    await closeClean(page);
  });

  test('a dropped recording plays too; one the game cannot read is said and the game goes on',
       async () => {
    const native = await runNative('wait 2\nkey down down enter\nwait 5\nshot controls.png\n');
    const controls = (await pngRgb(browser, native.files['controls.png'])).rgb;
    const page = await openTitle();
    const drop = (name, text) => page.evaluate(([name, text]) => {
      const data = new DataTransfer();
      data.items.add(new File([text], name, { type: 'text/plain' }));
      const game = document.getElementById('game');
      game.dispatchEvent(new DragEvent('dragover', { dataTransfer: data, bubbles: true,
                                                     cancelable: true }));
      game.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true,
                                                 cancelable: true }));
    }, [name, text]);
    await drop('bad.txt', 'wait 2\njump high\n');
    await page.waitForFunction(() => /cannot be played/.test(document.getElementById('help').textContent));
    assert.match(await page.textContent('#help'), /cannot be played: bad\.txt:2: /);
    await press(page, 'ArrowDown');
    assert.equal(await page.evaluate(() => Module.velmoraPage.isWatching()), false);
    await drop('menu.txt', 'wait 2\nkey down down enter\nwait 5\n');
    assert.equal(await waitForScreen(page, controls, 10000), 0, 'the controls screen');
    await closeClean(page);
  });

  test('a browser without offscreen canvases gets the same picture on the page\'s canvas',
       async () => {
    const context = await browser.newContext({ viewport: { width: 1024, height: 808 } });
    await context.addInitScript(() => {
      delete HTMLCanvasElement.prototype.transferControlToOffscreen;
    });
    const page = await context.newPage();
    page.errors = [];
    page.on('pageerror', (error) => page.errors.push(String(error)));
    await page.goto(server.url);
    await waitForFirstFrame(page);
    assert.ok(await page.evaluate(
        () => Module.velmoraPage.shownContext.canvas === document.getElementById('screen')));
    assert.equal(await page.evaluate(() => Module.velmoraPage.shownState()), 'plain');
    await startMatch(page);
    await press(page, 's');
    await page.waitForTimeout(500);
    const blocks = await blockErrors(page);
    assert.deepEqual(blocks, { width: 960, height: 600, wrong: 0 });
    assert.deepEqual(page.errors, []);
    await context.close();
  });

  test('an offscreen canvas that never reaches the screen gives way to the page\'s canvas',
       async () => {
    const native = await runNative('wait 2\nshot title.png\nkey down\nwait 2\nshot down.png\n');
    assert.equal(native.status, 0);
    const context = await browser.newContext({ viewport: { width: 1024, height: 808 } });
    // A compositor that shows none of what the page draws on its offscreen canvas.
    await context.addInitScript(() => {
      OffscreenCanvasRenderingContext2D.prototype.drawImage = function () {};
    });
    const page = await context.newPage();
    page.errors = [];
    page.on('pageerror', (error) => page.errors.push(String(error)));
    await page.goto(server.url);
    await waitForFirstFrame(page);
    await page.waitForFunction(() => Module.velmoraPage.shownState() === 'plain');
    const shown = await page.evaluate(() => {
      const canvas = Module.velmoraPage.shownContext.canvas;
      return { element: canvas === document.getElementById('screen'),
               count: document.querySelectorAll('canvas#screen').length };
    });
    assert.deepEqual(shown, { element: true, count: 1 });
    // The title at once, and what the keys do after it, as the native game shows them.
    assert.equal((await blockErrors(page)).wrong, 0);
    assert.equal(await waitForScreen(page, (await pngRgb(browser, native.files['title.png'])).rgb),
                 0);
    await press(page, 'ArrowDown');
    assert.equal(await waitForScreen(page, (await pngRgb(browser, native.files['down.png'])).rgb),
                 0);
    assert.equal((await blockErrors(page)).wrong, 0);
    assert.deepEqual(page.errors, []);
    await context.close();
  });

  test('the page takes a key only where the game uses it; the browser keeps the rest',
       async () => {
    const page = await openTitle({ width: 800, height: 500 });
    let loads = 0;
    page.on('load', () => loads++);
    // The key table makes the page taller than the window, so unhandled arrows would scroll.
    assert.ok(await page.evaluate(() => document.body.scrollHeight > innerHeight));
    await page.evaluate(() => {
      window.taken = {};
      addEventListener('keydown', (e) => { window.taken[e.key] = e.defaultPrevented; });
    });
    // Whether the page takes each key from the browser, for keys pressed in the game where a
    // real press would reload the page or open the browser's own bars: [key, code].
    const takes = (keys) => page.evaluate((list) => list.map(([key, code]) => {
      const event = new KeyboardEvent('keydown', { key, code, bubbles: true, cancelable: true });
      return [key, !document.getElementById('game').dispatchEvent(event)];
    }), keys);
    const kBrowsers = [['F5', 'F5'], ['F3', 'F3'], ['F6', 'F6'], ['F7', 'F7'], ['F10', 'F10'],
      ['Tab', 'Tab'], [' ', 'Space'], ['Backspace', 'Backspace'], ['Home', 'Home'],
      ['PageDown', 'PageDown'], ['/', 'Slash'], ['\'', 'Quote']];
    const none = (keys) => keys.map(([key]) => [key, false]);

    // The title menu: Up, Down and Enter only.
    await press(page, 'ArrowDown', 'ArrowUp', 'F12', 'Control+l');
    await page.waitForTimeout(200);
    assert.equal(await page.evaluate(() => scrollY), 0, 'the arrows do not scroll');
    assert.deepEqual(await takes([...kBrowsers, ['Escape', 'Escape'], ['s', 'KeyS']]),
                     none([...kBrowsers, ['Escape', 'Escape'], ['s', 'KeyS']]));
    // Space and Page Down scroll the page, as on any page, and Home brings it back.
    await press(page, 'PageDown');
    await page.waitForFunction(() => scrollY > 0);
    await press(page, 'Home');
    await page.waitForFunction(() => scrollY === 0);

    // A match: its keys and Escape; then the exit question: y and n.
    await startMatch(page);
    assert.deepEqual(await takes([['a', 'KeyA'], ['a', 'KeyA'], ['S', 'KeyS'], ['ArrowUp', 'ArrowUp'],
                                  ['End', 'End'], ['#', 'Backslash'], ['Enter', 'Enter'],
                                  ['q', 'KeyQ'], ...kBrowsers]),
                     [['a', true], ['a', true], ['S', true], ['ArrowUp', true], ['End', true],
                      ['#', true], ['Enter', false], ['q', false], ...none(kBrowsers)]);
    await press(page, 'Escape');
    await page.waitForTimeout(200);
    assert.deepEqual(await takes([['Escape', 'Escape'], ['Enter', 'Enter'], ['a', 'KeyA'],
                                  ...kBrowsers]),
                     none([['Escape', 'Escape'], ['Enter', 'Enter'], ['a', 'KeyA'], ...kBrowsers]));
    assert.deepEqual(await takes([['N', 'KeyN']]), [['N', true]]);
    await page.waitForTimeout(200);
    assert.deepEqual(await takes([['Escape', 'Escape']]), [['Escape', true]]);
    await page.waitForTimeout(200);
    assert.deepEqual(await takes([['y', 'KeyY']]), [['y', true]]);
    // Back on the title menu, Escape is the browser's again.
    await page.waitForTimeout(300);
    assert.deepEqual(await takes([['Escape', 'Escape'], ['Enter', 'Enter']]),
                     [['Escape', false], ['Enter', true]]);

    const taken = await page.evaluate(() => window.taken);
    assert.equal(taken.F12, false);
    assert.equal(taken.l, false);
    assert.equal(loads, 0, 'nothing reloaded the page');
    await closeClean(page);
  });

  test('the page works from the keyboard alone and an audit finds no accessibility faults',
       async () => {
    const page = await openTitle({ width: 1024, height: 808 });
    assert.equal(await page.textContent('h1'), 'Velmora');
    assert.ok(await page.getAttribute('#screen', 'aria-label'));
    assert.equal(await page.locator('[tabindex="-1"]').count(), 0, 'nothing is kept from Tab');
    assert.deepEqual(await audit(page), [], 'the title page');

    // Tab goes from the game to the buttons and back; the focus shows where it is.
    const focused = () => page.evaluate(() => document.activeElement.id);
    assert.equal(await focused(), 'game');
    await press(page, 'Tab');
    assert.equal(await focused(), 'fullscreen');
    assert.notEqual(await page.$eval('#fullscreen', (b) => getComputedStyle(b).outlineStyle),
                    'none', 'a focused button shows it');
    await press(page, 'Tab');
    assert.equal(await focused(), 'screenshot');
    // The game takes no keys while a button has the focus, and the button takes Space.
    const before = await screenRgb(page);
    await press(page, 'ArrowDown', 'ArrowDown', 'Enter');
    await page.waitForTimeout(200);
    assert.equal(await waitForScreen(page, before, 0), 0, 'the title menu did not move');
    const [download] = await Promise.all([page.waitForEvent('download'), press(page, ' ')]);
    assert.match(download.suggestedFilename(), /^velmora-.*\.png$/);
    await press(page, 'Shift+Tab');
    assert.equal(await focused(), 'fullscreen');
    await press(page, 'Enter');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'game');
    await page.evaluate(() => document.exitFullscreen());
    await page.waitForFunction(() => !document.fullscreenElement);
    await press(page, 'Shift+Tab');
    assert.equal(await focused(), 'game');
    assert.notEqual(await page.$eval('#game', (g) => getComputedStyle(g, '::after').boxShadow),
                    'none',
                    'the game shows that it has the keyboard');

    // The farewell is said to screen readers, and Enter starts a new game.
    await press(page, 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter');
    await page.waitForSelector('#new-game', { state: 'visible' });
    assert.match(await pauseAnnounced(page), /Thanks for playing!.*Enter.*New game/);
    assert.deepEqual(await audit(page), [], 'the farewell');
    await Promise.all([page.waitForEvent('load'), press(page, 'Enter')]);
    await waitForFirstFrame(page);
    assert.equal(await pauseAnnounced(page), '', 'nothing to say while the title shows');
    await closeClean(page);
  });

  test('pads play through the Gamepad API: menus, a match, a pad plugged in mid-match',
       async () => {
    const native = await runNative([
      'wait 2', 'key down enter', 'wait 5', 'key down enter', 'wait 5', 'shot match.png', '',
    ].join('\n'));
    const context = await browser.newContext({ viewport: { width: 1024, height: 808 } });
    // The browser's pads, as the page's tests set them: index, buttons pressed, the stick.
    await context.addInitScript(() => {
      window.testPads = [];
      navigator.getGamepads = () => window.testPads;
      window.setPad = (index, pressed = [], y = 0) => {
        const buttons = Array.from({ length: 17 }, (_, i) => ({
          pressed: pressed.includes(i), value: pressed.includes(i) ? 1 : 0 }));
        const pad = { index, id: `test pad ${index}`, connected: true, mapping: 'standard',
                      buttons, axes: [0, y, 0, 0], timestamp: performance.now() };
        const plugged = !window.testPads.some((p) => p.index === index);
        window.testPads = window.testPads.filter((p) => p && p.index !== index).concat([pad]);
        if (plugged) dispatchEvent(new Event('gamepadconnected'));
      };
      window.unplug = (index) => {
        window.testPads = window.testPads.filter((p) => p.index !== index);
      };
    });
    const page = await context.newPage();
    page.errors = [];
    page.on('pageerror', (error) => page.errors.push(String(error)));
    await page.goto(server.url);
    await waitForFirstFrame(page);
    const kA = 0, kB = 1, kStart = 9, kUp = 12, kDown = 13;
    // Presses and lets go of a button of pad `index`, as a player does.
    const tap = async (index, button) => {
      await page.evaluate(([i, b]) => setPad(i, [b]), [index, button]);
      await page.waitForTimeout(80);
      await page.evaluate((i) => setPad(i), index);
      await page.waitForTimeout(80);
    };
    const paddles = () => page.evaluate(() => {
      const rgba = Module.velmoraPage.source.getContext('2d').getImageData(0, 0, 320, 200).data;
      const top = (from, to) => {
        for (let y = 0; y < 186; y++) {
          for (let x = from; x < to; x++) {
            const i = 4 * (y * 320 + x);
            if (rgba[i] | rgba[i + 1] | rgba[i + 2]) return y;
          }
        }
        return null;
      };
      return { left: top(0, 33), right: top(287, 320) };
    });

    // The menus by D-pad and A: two players, the rounds, the match's first pass as natively.
    await page.evaluate(() => setPad(0));
    await page.waitForTimeout(100);
    await tap(0, kDown);
    await tap(0, kA);
    await tap(0, kDown);
    await tap(0, kA);
    const expected = await pngRgb(browser, native.files['match.png']);
    assert.equal(await waitForScreen(page, expected.rgb), 0, 'the match by pad as by keys');
    await page.waitForTimeout(700);

    // Player 1's stick held up moves the paddle; let go, it stops.
    const start = await paddles();
    await page.evaluate(() => setPad(0, [], -1));
    await page.waitForTimeout(150);
    await page.evaluate(() => setPad(0));
    await page.waitForTimeout(100);
    const moved = await paddles();
    assert.ok(moved.left < start.left - 5, `player 1's paddle went up from ${start.left} to ${moved.left}`);
    await page.waitForTimeout(200);
    assert.equal((await paddles()).left, moved.left, 'and stopped when the stick was let go');

    // A second pad plugged in mid-match plays player 2: its D-pad down held moves that paddle.
    await page.evaluate(() => setPad(1, [13]));
    await page.waitForTimeout(150);
    await page.evaluate(() => setPad(1));
    await page.waitForTimeout(100);
    const second = await paddles();
    assert.ok(second.right > start.right + 5,
              `player 2's paddle went down from ${start.right} to ${second.right}`);
    assert.equal(second.left, moved.left, 'player 1\'s stayed');

    // A serves; the ball flies.
    await tap(0, kA);
    const flight = ballTrack(await trackScreen(page, 400));
    assert.ok(flight.length > 5 && Math.abs(slope(fromFirstMove(flight)) - 140) < 15,
              'the served ball flies');

    // Player 1's pad pulled out and another plugged in: it takes player 1's place. Start asks
    // to leave, B says no, Start and A say yes: the title menu comes back.
    await page.evaluate(() => unplug(0));
    await page.waitForTimeout(100);
    await page.evaluate(() => setPad(2));
    await page.waitForTimeout(100);
    const beforeUp = (await paddles()).left;
    await page.evaluate(() => setPad(2, [12]));
    await page.waitForTimeout(150);
    await page.evaluate(() => setPad(2));
    await page.waitForTimeout(100);
    assert.ok((await paddles()).left < beforeUp - 5, 'the new pad steers player 1');
    await tap(2, kStart);
    await tap(1, kB);
    await tap(2, kStart);
    await tap(1, kA);
    const title = await runNative('wait 2\nshot title.png\n');
    const titleRgb = await pngRgb(browser, title.files['title.png']);
    assert.equal(await waitForScreen(page, titleRgb.rgb), 0, 'back on the title menu');
    assert.deepEqual(page.errors, []);
    await context.close();
  });

  test('on a touch screen buttons round the picture type the keys, with many fingers at once',
       async () => {
    // Without touch there are none.
    const plain = await openTitle();
    assert.equal(await plain.locator('.touch button:visible').count(), 0);
    await closeClean(plain);

    const native = await runNative([
      'wait 2', 'key down enter', 'wait 5', 'key down enter', 'wait 5', 'shot match.png', '',
    ].join('\n'));
    const context = await browser.newContext({ viewport: { width: 900, height: 500 },
                                               hasTouch: true });
    const page = await context.newPage();
    page.errors = [];
    page.on('pageerror', (error) => page.errors.push(String(error)));
    await page.goto(server.url);
    await waitForFirstFrame(page);
    const button = (name) => page.getByRole('button', { name, exact: true });
    const tapOn = async (...names) => {
      for (const name of names) {
        await button(name).tap();
        await page.waitForTimeout(60);
      }
    };
    assert.deepEqual(await audit(page), [], 'the title with its touch buttons');
    // The menus: up, down, Enter and Escape, beside the picture, not over it.
    for (const name of ['Up', 'Down', 'Enter', 'Escape']) assert.ok(await button(name).isVisible());
    assert.equal(await button('Player 1 up').isVisible(), false);
    const picture = await page.locator('#screen').boundingBox();
    const enter = await button('Enter').boundingBox();
    assert.ok(enter.x >= picture.x + picture.width - 0.5, 'Enter is right of the picture');
    assert.ok((await button('Up').boundingBox()).x + 1 <= picture.x, 'Up is left of it');
    await tapOn('Down', 'Enter', 'Down', 'Enter');
    const expected = await pngRgb(browser, native.files['match.png']);
    assert.equal(await waitForScreen(page, expected.rgb), 0, 'the match by taps as by keys');
    await page.waitForTimeout(700);

    // The match: each player's buttons at their own side.
    for (const player of [1, 2]) {
      for (const what of ['up', 'down', 'stop', 'serve']) {
        assert.ok(await button(`Player ${player} ${what}`).isVisible(), `Player ${player} ${what}`);
      }
    }
    assert.ok((await button('Player 1 serve').boundingBox()).x < picture.x);
    assert.ok((await button('Player 2 serve').boundingBox()).x > picture.x + picture.width - 1);
    const paddles = () => page.evaluate(() => {
      const rgba = Module.velmoraPage.source.getContext('2d').getImageData(0, 0, 320, 200).data;
      const top = (from, to) => {
        for (let y = 0; y < 186; y++) {
          for (let x = from; x < to; x++) {
            const i = 4 * (y * 320 + x);
            if (rgba[i] | rgba[i + 1] | rgba[i + 2]) return y;
          }
        }
        return null;
      };
      return { left: top(0, 33), right: top(287, 320) };
    });
    // Two fingers at once: player 1 up and player 2 down; then both stop.
    const start = await paddles();
    const centre = async (name) => {
      const box = await button(name).boundingBox();
      return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    };
    const touchSession = await context.newCDPSession(page);
    const both = async (a, b) => {
      const [p, q] = [await centre(a), await centre(b)];
      await touchSession.send('Input.dispatchTouchEvent', { type: 'touchStart',
        touchPoints: [{ ...p, id: 1 }, { ...q, id: 2 }] });
      await touchSession.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    };
    await both('Player 1 up', 'Player 2 down');
    await page.waitForTimeout(150);
    await both('Player 1 stop', 'Player 2 stop');
    await page.waitForTimeout(100);
    const moved = await paddles();
    assert.ok(moved.left < start.left - 5, `player 1 went up from ${start.left} to ${moved.left}`);
    assert.ok(moved.right > start.right + 5, `player 2 went down from ${start.right} to ${moved.right}`);
    await page.waitForTimeout(200);
    assert.deepEqual(await paddles(), moved, 'both stopped');
    // Player 1 serves: a short rally starts.
    await tapOn('Player 1 serve');
    const flight = ballTrack(await trackScreen(page, 400));
    assert.ok(flight.length > 5 && Math.abs(slope(fromFirstMove(flight)) - 140) < 15,
              'the served ball flies');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'game',
                 'the game keeps the focus');
    // Escape asks whether to leave: Yes and No answer it; No plays on.
    await tapOn('Escape');
    await page.waitForTimeout(150);
    assert.ok(await button('No, play on').isVisible());
    assert.ok(await button('Yes, leave the match').isVisible());
    assert.equal(await button('Player 1 serve').isVisible(), false);
    await tapOn('No, play on');
    await page.waitForTimeout(150);
    assert.ok(await button('Player 1 serve').isVisible(), 'back in the match');
    assert.deepEqual(await audit(page), [], 'the match with its touch buttons');
    // Held upright, the buttons go under the picture, each player's still at their side, and
    // the picture takes the whole width.
    await page.setViewportSize({ width: 390, height: 844 });
    await page.waitForTimeout(200);
    const upright = await page.locator('#screen').boundingBox();
    assert.ok(Math.abs(upright.width - 390) < 1, `the picture is ${upright.width} px wide`);
    for (const [name, left] of [['Player 1 up', true], ['Player 1 serve', true],
                                ['Player 2 up', false], ['Player 2 serve', false]]) {
      const box = await button(name).boundingBox();
      assert.ok(box.y >= upright.y + upright.height - 0.5, `${name} is under the picture`);
      assert.ok(left ? box.x + box.width <= 195 : box.x >= 195, `${name} is at its side`);
    }
    assert.deepEqual(page.errors, []);
    await context.close();
  });

  test('held match keys act once, as a tap does; losing focus or the Pause key pauses the match',
       async () => {
    const page = await openTitle();
    await startMatch(page);
    // Holding Z: the browser repeats the press, and the match drops the repeats, so the
    // paddle keeps going down instead of stopping and starting at every repeat (six presses
    // without the drop would leave it standing). The hold is short, so that the paddle is
    // still far from the bottom of the court afterwards.
    const start = (await trackScreen(page, 50))[0].paddleY;
    await page.keyboard.down('z');
    for (let i = 0; i < 5; i++) {
      await page.waitForTimeout(15);
      await page.keyboard.down('z');  // repeats of the held key
    }
    await page.keyboard.up('z');
    const held = await trackScreen(page, 120);
    const fall = held[0].paddleY - start;
    const after = held[held.length - 1].paddleY - held[0].paddleY;
    assert.ok(fall > 5, `the paddle went down ${fall} px while Z was held`);
    assert.ok(after > 8, `and ${after} px in the next 0.12 s`);

    // The window loses focus: the match stops, "Paused" shows in the picture and is said to
    // screen readers, and keys typed meanwhile are lost; focus back, it goes on from where it
    // was.
    await press(page, 'x', 's');  // stop the paddle, serve
    await page.waitForTimeout(300);
    assert.equal(await pauseAnnounced(page), '');
    await page.evaluate(() => dispatchEvent(new FocusEvent('blur')));
    await waitForAnnouncement(page, 'Paused');
    const paused = await trackScreen(page, 500);
    assert.ok(paused.length > 10 && paused.every((s) => s.notice), 'the notice shows throughout');
    assert.equal(new Set(paused.map((s) => s.hash)).size, 1, 'nothing moves under the notice');
    const xs = ballTrack(paused).map((p) => p.y);
    assert.ok(xs.length === paused.length, 'the ball is beside the notice');
    // The notice is the game's picture, on the shown canvas too; the announcement covers
    // nothing of it.
    assert.equal((await blockErrors(page)).wrong, 0, 'the shown canvas has the notice');
    const box = await page.locator('#said').boundingBox();
    assert.ok(box.width <= 1 && box.height <= 1,
              `the announcement is ${box.width} x ${box.height} px`);
    assert.equal(await page.getAttribute('#said', 'role'), 'status');
    await press(page, 'z');  // typed while paused: lost
    await page.evaluate(() => dispatchEvent(new FocusEvent('focus')));
    await waitForAnnouncement(page, '');
    const resumedSamples = await trackScreen(page, 500);
    assert.ok(!resumedSamples[resumedSamples.length - 1].notice, 'the notice is gone');
    const resumed = ballTrack(resumedSamples);
    assert.ok(resumed[0].y - xs[0] < 10, 'no burst of catch-up passes after the pause');
    const paddles = resumedSamples.map((s) => s.paddleY);
    assert.equal(Math.min(...paddles), Math.max(...paddles), 'the Z typed while paused was lost');
    const speed = slope(fromFirstMove(resumed));
    assert.ok(Math.abs(speed - 140) < 10, `the ball flies on at ${speed.toFixed(1)} px/s`);

    // The Pause key holds the match the same way, until it is pressed again.
    await press(page, 'Pause');
    await waitForAnnouncement(page, 'Paused');
    const byKey = await trackScreen(page, 300);
    assert.ok(byKey.every((s) => s.notice), 'the notice shows while the Pause key holds the match');
    assert.equal(new Set(byKey.map((s) => s.hash)).size, 1, 'nothing moves');
    await press(page, 'Pause');
    await waitForAnnouncement(page, '');
    const goesOn = ballTrack(await trackScreen(page, 300));
    assert.ok(goesOn[goesOn.length - 1].y > goesOn[0].y + 20, 'the ball flies on');
    await closeClean(page);
  });

  test('a hidden tab freezes the game, and it goes on without a burst when shown', async () => {
    const page = await openTitle();
    await startMatch(page);
    await press(page, 's');
    await page.waitForTimeout(300);
    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
      Object.defineProperty(document, 'visibilityState', {
        configurable: true, get: () => (h ? 'hidden' : 'visible') });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await setHidden(true);
    const frozenSamples = await trackScreen(page, 600);
    assert.ok(!frozenSamples.some((s) => s.notice), 'no notice in a hidden tab');
    const frozen = ballTrack(frozenSamples).map((p) => p.y);
    assert.ok(frozen.length > 10);
    // The frame under way when the tab went away may still show, with the passes it was
    // catching up on (a few on a busy machine); after it the ball must not move at all.
    const settled = frozen.slice(1);
    assert.ok(Math.abs(settled[0] - frozen[0]) <= 5 &&
              Math.max(...settled) - Math.min(...settled) <= 1,
              `the ball stays put (at ${frozen.join(' ')})`);
    // Nobody sees a hidden tab: it shows no notice and says nothing.
    assert.equal(await pauseAnnounced(page), '');
    await setHidden(false);
    const shown = ballTrack(await trackScreen(page, 600));
    assert.ok(shown[0].y - frozen[frozen.length - 1] < 10, 'no burst of catch-up passes');
    const speed = slope(fromFirstMove(shown));
    assert.ok(Math.abs(speed - 140) < 12, `the ball flies on at ${speed.toFixed(1)} px/s`);
    await closeClean(page);
  });

  test('the buttons: fullscreen, and a screenshot saved as a 4:3 PNG', async () => {
    const page = await openTitle();
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'game');
    await press(page, 'F11');
    await page.waitForFunction(() => !document.fullscreenElement);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#screenshot')]);
    assert.match(download.suggestedFilename(), /^velmora-\d{8}-\d{6}\.png$/);
    const { readFile } = await import('node:fs/promises');
    const png = await readFile(await download.path());
    const shot = await pngRgb(browser, png);
    assert.deepEqual([shot.width, shot.height], [1280, 960]);
    // After the buttons took the focus the keyboard still reaches the game, and a match does
    // not take that for the window losing focus.
    await startMatch(page);
    await press(page, 's');
    const flightSamples = await trackScreen(page, 500);
    assert.ok(!flightSamples.some((s) => s.notice), 'the match is not paused');
    assert.equal(await pauseAnnounced(page), '');
    const flight = ballTrack(flightSamples);
    assert.ok(Math.abs(slope(flight) - 140) < 10, 'the ball flies');
    await closeClean(page);
  });

  test('the key table under the game is the README\'s', async () => {
    const { readFile } = await import('node:fs/promises');
    const readme = await readFile(`${process.env.VELMORA_SOURCE_DIR}/README.md`, 'utf8');
    const section = readme.split('\n## Keys\n')[1].split('\n## ')[0];
    // Each table of the section, as rows of cells, without the Markdown of code.
    const expected = section.trim().split(/\n\n+/).filter((block) => block.startsWith('|'))
      .map((block) => block.split('\n').filter((line) => !/^\|[-| :]+\|$/.test(line))
        .map((line) => line.slice(1, -1).split('|').map((cell) => cell.trim().replaceAll('`', ''))));
    assert.equal(expected.length, 2);
    const page = await openTitle();
    const tables = await page.$$eval('#keys table', (all) => all.map((table) =>
      [...table.rows].map((tr) => [...tr.children].map((cell) => cell.textContent.trim()))));
    assert.deepEqual(tables, expected);
    // The keys the layouts print are shown as keys, not as Markdown.
    assert.deepEqual(await page.$$eval('#keys code', (codes) => codes.map((c) => c.textContent)),
                     ['\\', '#', '#', '*']);
    assert.doesNotMatch(await page.textContent('#keys'), /`/);
    // The tab shows the game's icon.
    const icon = await page.evaluate(async () => {
      const link = document.querySelector('link[rel=icon]');
      const response = await fetch(link.href);
      return { type: response.headers.get('Content-Type'), status: response.status,
               href: link.getAttribute('href') };
    });
    assert.deepEqual(icon, { type: 'image/png', status: 200, href: 'icon-32.png' });
    assert.equal(await page.title(), 'Velmora');
    await closeClean(page);
  });

  test('the page reads from 320 px wide up: nothing spills out of the bar or off the side',
       async () => {
    const page = await openTitle({ width: 320, height: 640 });
    for (const width of [320, 390, 600, 800, 1024]) {
      await page.setViewportSize({ width, height: 700 });
      await page.waitForTimeout(100);
      const fit = await page.evaluate(() => {
        const bar = document.getElementById('bar').getBoundingClientRect();
        const inside = [...document.querySelectorAll('#bar > *')].every((child) => {
          const box = child.getBoundingClientRect();
          return box.top >= bar.top - 0.5 && box.bottom <= bar.bottom + 0.5 &&
                 box.right <= bar.right + 0.5;
        });
        const game = document.getElementById('game').getBoundingClientRect();
        return { inside, sideways: document.documentElement.scrollWidth - innerWidth,
                 belowGame: bar.top - game.bottom, barBottom: bar.bottom };
      });
      assert.ok(fit.inside, `${width} px: the bar's text stays in the bar`);
      assert.equal(fit.sideways, 0, `${width} px: no sideways scrolling`);
      assert.ok(Math.abs(fit.belowGame) < 1, `${width} px: the bar is right under the game`);
      assert.ok(fit.barBottom <= 700 + 0.5, `${width} px: the bar is on the first screen`);
    }
    await closeClean(page);
  });

  test('the game\'s own fatal error, a missing data folder, is said in the page', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    // The same data, unpacked into another folder than gfx/: the game finds no data folder.
    await page.route('**/velmora.js', async (route) => {
      const response = await route.fetch();
      const code = (await response.text()).replaceAll('"/gfx/', '"/elsewhere/')
        .replace('Module["FS_createPath"]("/","gfx"', 'Module["FS_createPath"]("/","elsewhere"');
      await route.fulfill({ response, body: code });
    });
    await page.goto(server.url);
    await page.waitForSelector('#error', { state: 'visible', timeout: 10000 });
    assert.match(await page.textContent('#error-text'), /^velmora: Path not found: gfx\//);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a missing velmora.wasm is said with the server\'s answer; one sent with another type plays',
       async () => {
    const context = await browser.newContext();
    const missing = await context.newPage();
    await missing.route('**/velmora.wasm', (route) => route.fulfill({ status: 404, body: '' }));
    await missing.goto(server.url);
    await missing.waitForSelector('#error', { state: 'visible', timeout: 10000 });
    assert.equal(await missing.textContent('#error-text'), 'velmora.wasm could not be loaded: 404');
    await missing.close();

    const page = await context.newPage();
    page.errors = [];
    page.on('pageerror', (error) => page.errors.push(String(error)));
    page.on('console', (message) => {
      // The game's own complaints, a streaming compile that failed among them.
      const text = message.text();
      if (message.type() === 'error' || /wasm|velmora/i.test(text)) page.errors.push(text);
    });
    await page.route('**/velmora.wasm', async (route) => {
      const response = await route.fetch();
      await route.fulfill({ response,
        headers: { ...response.headers(), 'content-type': 'application/octet-stream' } });
    });
    await page.goto(server.url);
    await page.evaluate(() => {
      window.violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
    });
    await waitForFirstFrame(page);
    // Another script's error is no error of the game's.
    await page.evaluate(() => setTimeout(() => { throw new Error('not the game\'s'); }, 0));
    await startMatch(page);
    await press(page, 's');
    const flight = ballTrack(await trackScreen(page, 400));
    assert.ok(flight.length > 5, 'the game plays');
    assert.equal(await page.isVisible('#error'), false, 'no error box');
    assert.deepEqual(page.errors, ['Error: not the game\'s']);
    // The page keeps to its content policy.
    assert.match(await page.getAttribute('meta[http-equiv=Content-Security-Policy]', 'content'),
                 /^default-src 'none'; script-src 'self' 'wasm-unsafe-eval';/);
    assert.deepEqual(await page.evaluate(() => window.violations), []);
    await context.close();
  });

  test('a data package that cannot be loaded is said in the page', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.route('**/velmora.data', (route) => route.fulfill({ status: 404, body: '' }));
    await page.goto(server.url);
    await page.waitForSelector('#error', { state: 'visible', timeout: 10000 });
    assert.equal(await page.textContent('#error-text'), 'velmora.data could not be loaded: 404');
    await context.close();
  });
});

describe('the settings panel', () => {
  // Where player 1's paddle is now, by its top row on the game screen.
  const paddleTop = async (page) => (await trackScreen(page, 20))[0].paddleY;
  const stored = (page) => page.evaluate(() => localStorage.getItem('velmora.settings'));
  const keyButton = (page, action) => page.locator(`#settings button[data-action="${action}"]`);

  test('a key of the player\'s own moves player 1 as A did, is kept for the next visit, and the defaults come back',
       async () => {
    const native = await runNative(['wait 2', 'key down enter', 'wait 5', 'key down enter',
      'wait 5', 'key a', 'wait 200', 'shot top.png', ''].join('\n'));
    assert.equal(native.status, 0);
    const top = (await pngRgb(browser, native.files['top.png'])).rgb;
    const page = await openTitle();
    assert.equal(await stored(page), null, 'nothing stored at first');
    // A stored value that is not the page's is ignored: the game's own keys.
    await page.evaluate(() => localStorage.setItem('velmora.settings',
      '{"version":1,"keys":{"player1.up":{"code":"KeyQ"}},"holdToMove":true}'));
    await page.reload();
    await waitForFirstFrame(page);
    await page.click('#settings-button');
    assert.ok(await page.isVisible('#settings'));
    assert.equal(await keyButton(page, 'player1.up').textContent(), 'A');
    assert.equal(await page.isChecked('#hold-to-move'), false);

    // Z is player 1's down already: refused, said, and the button still waits for a key.
    await keyButton(page, 'player1.up').click();
    assert.equal(await keyButton(page, 'player1.up').textContent(), 'Press a key\u2026');
    await press(page, 'z');
    assert.match(await page.textContent('#settings-message'), /^Z is already player 1's down key/);
    assert.ok(await page.isVisible('#settings-message'));
    await press(page, 'q');
    assert.equal(await keyButton(page, 'player1.up').textContent(), 'Q');
    assert.equal(await keyButton(page, 'player1.up').getAttribute('aria-label'), 'Player 1 up: Q');
    assert.deepEqual(JSON.parse(await stored(page)), {
      version: 1, keys: { 'player1.up': { code: 'KeyQ', name: 'Q' } }, holdToMove: false,
      pauseOnFocusLoss: true, smoothing: true });
    await press(page, 'Escape');
    assert.equal(await page.isVisible('#settings'), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'game',
                 'the keyboard is the game\'s again');

    // In a match A no longer moves player 1; Q does, and types what A typed: the paddle goes
    // to the top of the court and the screen is the native game's after A.
    await startMatch(page);
    const start = await paddleTop(page);
    await press(page, 'a');
    await page.waitForTimeout(300);
    assert.equal(await paddleTop(page), start, 'A moves nothing');
    await press(page, 'q');
    assert.equal(await waitForScreen(page, top), 0, 'the screen after Q, as natively after A');

    // The next visit plays with Q, and the panel shows it.
    await page.reload();
    await waitForFirstFrame(page);
    await startMatch(page);
    await press(page, 'q');
    assert.equal(await waitForScreen(page, top), 0, 'Q after a reload');
    await page.click('#settings-button');
    assert.equal(await keyButton(page, 'player1.up').textContent(), 'Q');

    // Restore defaults: A again, nothing stored, and A moves player 1 once more.
    await page.click('#restore-defaults');
    assert.equal(await keyButton(page, 'player1.up').textContent(), 'A');
    assert.equal(await stored(page), null);
    await page.click('#settings-close');
    await press(page, 'Escape', 'y');
    await page.waitForTimeout(300);
    await startMatch(page);
    await press(page, 'q');
    await page.waitForTimeout(300);
    assert.equal(await paddleTop(page), start, 'Q moves nothing any more');
    await press(page, 'a');
    assert.equal(await waitForScreen(page, top), 0, 'A moves player 1 again');
    await closeClean(page);
  });

  test('with hold-to-move a held key moves its paddle and letting go stops it; the pause on focus loss can be turned off',
       async () => {
    const page = await openTitle();
    await page.click('#settings-button');
    await page.check('#hold-to-move');
    await page.uncheck('#pause-on-focus-loss');
    await page.click('#settings-close');
    assert.deepEqual(JSON.parse(await stored(page)), {
      version: 1, keys: {}, holdToMove: true, pauseOnFocusLoss: false, smoothing: true });
    await startMatch(page);
    const start = await paddleTop(page);
    await page.keyboard.down('a');
    await page.waitForTimeout(250);
    const held = await paddleTop(page);
    assert.ok(held < start - 15, `the paddle went up from ${start} to ${held} while A was held`);
    await page.keyboard.up('a');
    await page.waitForTimeout(100);
    const letGo = await trackScreen(page, 300);
    const tops = letGo.map((s) => s.paddleY);
    assert.equal(Math.min(...tops), Math.max(...tops), `it stopped when A was let go (${tops})`);
    // Z held, then let go: down and stopped again.
    await page.keyboard.down('z');
    await page.waitForTimeout(200);
    await page.keyboard.up('z');
    await page.waitForTimeout(100);
    const down = await trackScreen(page, 200);
    assert.ok(down[0].paddleY > tops[0] + 10, 'Z held moved it down');
    assert.equal(new Set(down.map((s) => s.paddleY)).size, 1, 'and it stopped');

    // Without the pause on focus loss, the match plays on in the background.
    await press(page, 's');
    await page.evaluate(() => dispatchEvent(new FocusEvent('blur')));
    const away = await trackScreen(page, 400);
    assert.ok(!away.some((s) => s.notice), 'no pause');
    assert.equal(await pauseAnnounced(page), '');
    const flight = ballTrack(away);
    assert.ok(flight[flight.length - 1].y > flight[0].y + 30, 'the ball flies on');
    await page.evaluate(() => dispatchEvent(new FocusEvent('focus')));
    await closeClean(page);
  });

  test('the panel works from the keyboard alone, the game takes no keys meanwhile, and an audit finds no faults',
       async () => {
    const page = await openTitle({ width: 1024, height: 808 });
    const focused = () => page.evaluate(() => {
      const element = document.activeElement;
      return element.dataset.action || element.id;
    });
    await press(page, 'Tab', 'Tab', 'Tab', 'Tab');
    assert.equal(await focused(), 'settings-button');
    await press(page, 'Enter');
    assert.ok(await page.isVisible('#settings'));
    assert.equal(await focused(), 'player1.up', 'the focus is in the panel');
    assert.deepEqual(await audit(page), [], 'the panel open');
    // The game takes no keys while the panel is open.
    const before = await screenRgb(page);
    await press(page, 'ArrowDown', 'ArrowDown');
    await page.waitForTimeout(200);
    assert.equal(await waitForScreen(page, before, 0), 0, 'the title menu did not move');

    // Enter waits for a key; Escape keeps the old one and leaves the panel open.
    await press(page, 'Enter');
    assert.equal(await keyButton(page, 'player1.up').textContent(), 'Press a key\u2026');
    await press(page, 'Escape');
    assert.ok(await page.isVisible('#settings'), 'Escape ended the wait only');
    assert.equal(await keyButton(page, 'player1.up').textContent(), 'A');
    // Space waits too; X is player 1's stop: refused; M is taken.
    await press(page, ' ');
    await press(page, 'x');
    assert.match(await page.textContent('#settings-message'), /^X is already player 1's stop key/);
    await press(page, 'm');
    assert.equal(await keyButton(page, 'player1.up').textContent(), 'M');
    assert.equal(await focused(), 'player1.up', 'the button keeps the focus');
    // Space itself can be a key: its release does not start another wait.
    await press(page, 'Tab', 'Enter', ' ');
    assert.equal(await focused(), 'player1.down');
    await page.waitForTimeout(100);
    assert.equal(await keyButton(page, 'player1.down').textContent(), 'Space');
    // Tab goes through the keys, then the switches: Space turns them on and off.
    const order = [];
    for (let i = 0; i < 11; i++) {
      await press(page, 'Tab');
      order.push(await focused());
    }
    assert.deepEqual(order, ['player1.stop', 'player1.serve', 'player2.up', 'player2.down',
      'player2.stop', 'player2.serve', 'hold-to-move', 'pause-on-focus-loss', 'smoothing',
      'restore-defaults', 'settings-close']);
    await press(page, 'Shift+Tab', 'Shift+Tab', ' ');
    assert.equal(await focused(), 'smoothing');
    assert.equal(await page.isChecked('#smoothing'), false);
    assert.equal(await page.$eval('#screen', (s) => getComputedStyle(s).imageRendering),
                 'pixelated', 'no smoothing: hard edges');
    // Every control is named for what it does.
    for (const [selector, name] of [['#hold-to-move', /^Hold to move/],
                                    ['#smoothing', /^Smooth the picture/],
                                    ['button[data-action="player2.serve"]', /^Player 2 serve: \\$/]]) {
      assert.match(await page.locator(`#settings ${selector}`).evaluate(
          (e) => e.labels?.[0]?.textContent.trim() || e.getAttribute('aria-label')), name);
    }
    assert.deepEqual(await audit(page), [], 'the panel after the changes');

    // Escape closes the panel and the focus goes back to the Settings button; the game takes
    // its keys again once it has the focus.
    await press(page, 'Escape');
    assert.equal(await page.isVisible('#settings'), false);
    assert.equal(await focused(), 'settings-button');
    assert.deepEqual(JSON.parse(await stored(page)), {
      version: 1, keys: { 'player1.up': { code: 'KeyM', name: 'M' },
                          'player1.down': { code: 'Space', name: 'Space' } },
      holdToMove: false, pauseOnFocusLoss: true, smoothing: false });
    await press(page, 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab');
    assert.equal(await focused(), 'game');
    await press(page, 'ArrowDown');
    assert.ok(await waitForScreen(page, before, 1000) > 0, 'the title menu moved');
    await closeClean(page);
  });
});
