// What the browser tests and measurements share: a static server for build/web on a free
// loopback port, Debian's Chromium through playwright-core, and ways to read the page's game
// screen.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { chromium } from 'playwright-core';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// Serves the files of `root` on 127.0.0.1 at a port the system picks; resolves to
// { url, close, requests, setRoot } where requests lists every path asked for and setRoot(folder)
// serves another folder from then on (a new version of the page).
export async function serve(root) {
  const requests = [];
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    requests.push(path);
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    if (!file.startsWith(normalize(root) + sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, {
        'Content-Type': kTypes[extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-store',
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    requests,
    setRoot: (folder) => { root = folder; },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Starts Debian's Chromium, headless unless DISPLAY is set and VELMORA_SHOW_BROWSER is 1.
export async function launch() {
  return chromium.launch({
    executablePath: process.env.VELMORA_CHROMIUM || '/usr/bin/chromium',
    headless: process.env.VELMORA_SHOW_BROWSER !== '1',
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
  });
}

// Opens the page in a fresh context of `viewport`; collects page errors into page.errors.
export async function openGame(browser, url, viewport = { width: 1024, height: 808 }) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') page.errors.push(message.text());
  });
  await page.goto(url);
  return page;
}

// In the page: RGBA bytes as base64 RGB bytes, so that big pictures cross to node quickly.
function rgbBase64Source() {
  return `(rgba) => {
    const rgb = new Uint8Array(rgba.length / 4 * 3);
    for (let i = 0, j = 0; i < rgba.length; i += 4) {
      rgb[j++] = rgba[i];
      rgb[j++] = rgba[i + 1];
      rgb[j++] = rgba[i + 2];
    }
    let text = '';
    for (let i = 0; i < rgb.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }`;
}

// The game screen's 320 x 200 pixels as RGB bytes (a Buffer), as the page last drew it.
export async function screenRgb(page) {
  const base64 = await page.evaluate((toBase64) => {
    const source = Module.velmoraPage.source;
    const rgba = source.getContext('2d').getImageData(0, 0, 320, 200).data;
    return eval(toBase64)(rgba);
  }, rgbBase64Source());
  return Buffer.from(base64, 'base64');
}

// How many pixels of the shown canvas differ from the game's picture blown up by the canvas's
// whole-number scale: { width, height, wrong } of the canvas.
export async function blockErrors(page) {
  return page.evaluate(() => {
    const context = Module.velmoraPage.shownContext;
    const { width, height } = context.canvas;
    const scale = width / 320;
    const shown = context.getImageData(0, 0, width, height).data;
    const source = Module.velmoraPage.source.getContext('2d').getImageData(0, 0, 320, 200).data;
    let wrong = 0;
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        const a = 4 * (y * width + x);
        const b = 4 * (Math.floor(y / scale) * 320 + Math.floor(x / scale));
        if (shown[a] !== source[b] || shown[a + 1] !== source[b + 1] ||
            shown[a + 2] !== source[b + 2]) {
          wrong++;
        }
      }
    }
    return { width, height, wrong };
  });
}

// Runs the native game headless on `scriptText` in a fresh folder with the game's data;
// resolves to { status, stdout, files } with every file it wrote, by name, as a Buffer.
export async function runNative(scriptText) {
  const { mkdtemp, cp, writeFile, readdir, rm } = await import('node:fs/promises');
  const { tmpdir } = await import('node:os');
  const { execFile } = await import('node:child_process');
  const folder = await mkdtemp(join(tmpdir(), 'velmora-web-'));
  try {
    await cp(join(process.env.VELMORA_SOURCE_DIR, 'gfx'), join(folder, 'gfx'), { recursive: true });
    await writeFile(join(folder, 'script.txt'), scriptText);
    const result = await new Promise((resolve) => {
      execFile(process.env.VELMORA_BINARY, ['--headless', '--script', 'script.txt'],
               { cwd: folder }, (error, stdout) =>
                 resolve({ status: error ? error.code : 0, stdout }));
    });
    const files = {};
    for (const name of await readdir(folder)) {
      if (name !== 'gfx' && name !== 'script.txt') files[name] = await readFile(join(folder, name));
    }
    return { ...result, files };
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}

// The pixels of a PNG as RGB bytes (a Buffer) with its size, decoded by the browser.
export async function pngRgb(browser, png) {
  const page = await browser.newPage();
  try {
    const decoded = await page.evaluate(async ([base64, toBase64]) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }), {
        colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      const rgba = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
      return { width: bitmap.width, height: bitmap.height, rgb: eval(toBase64)(rgba) };
    }, [png.toString('base64'), rgbBase64Source()]);
    return { ...decoded, rgb: Buffer.from(decoded.rgb, 'base64') };
  } finally {
    await page.close();
  }
}

// Waits until the page's game screen shows exactly `rgb`; resolves to how many of its pixels
// still differ when `timeoutMs` runs out (0 when it matched).
export async function waitForScreen(page, rgb, timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  let differing = 0;
  for (;;) {
    const shown = await screenRgb(page);
    differing = 0;
    for (let i = 0; i < rgb.length; i += 3) {
      if (shown[i] !== rgb[i] || shown[i + 1] !== rgb[i + 1] || shown[i + 2] !== rgb[i + 2]) {
        differing++;
      }
    }
    if (differing === 0 || Date.now() > end) return differing;
    await page.waitForTimeout(50);
  }
}

// Waits until the page has shown its first picture.
export async function waitForFirstFrame(page, timeoutMs = 10000) {
  await page.waitForFunction(
    () => window.Module && Module.velmoraPage && Module.velmoraPage.framesShown() > 0, null,
    { timeout: timeoutMs });
}

// Presses keys one after the other, as a player types them.
export async function press(page, ...keys) {
  for (const key of keys) {
    await page.keyboard.press(key);
    await page.waitForTimeout(40);
  }
}

// Samples, on every animation frame for `ms`, where the ball's left edge and player 1's
// paddle top are on the game screen (null when not there), whether the "Paused" notice is
// drawn over the picture (the ball is looked for round it then), and a hash of the whole
// picture: [{ t, ballX, paddleY, notice, hash }].
export async function trackScreen(page, ms) {
  return page.evaluate((duration) => new Promise((resolve) => {
    const context = Module.velmoraPage.source.getContext('2d');
    const samples = [];
    const start = performance.now();
    function sample(now) {
      const rgba = context.getImageData(0, 0, 320, 200).data;
      const lit = (x, y) => {
        const i = 4 * (y * 320 + x);
        return rgba[i] | rgba[i + 1] | rgba[i + 2];
      };
      // The notice's box: a light frame round a dark inside, in the middle of the screen,
      // wide enough for "Paused" (six characters of 8 pixels and a margin of 8 each side).
      let notice = !lit(130, 90) && !lit(189, 110);
      for (let x = 127; x <= 192 && notice; x++) notice = lit(x, 87) && lit(x, 112);
      for (let y = 87; y <= 112 && notice; y++) notice = lit(127, y) && lit(192, y);
      let ballX = null;
      // The court between the paddles, below the serve messages and above the score line.
      for (let x = 40; x < 280 && ballX === null; x++) {
        for (let y = 30; y < 186; y++) {
          if (lit(x, y) && !(notice && x >= 127 && x <= 192 && y >= 87 && y <= 112)) {
            ballX = x;
            break;
          }
        }
      }
      let paddleY = null;
      for (let y = 0; y < 186 && paddleY === null; y++) {
        for (let x = 0; x < 33; x++) {
          if (lit(x, y)) {
            paddleY = y;
            break;
          }
        }
      }
      let hash = 2166136261;
      for (let i = 0; i < rgba.length; i++) hash = Math.imul(hash ^ rgba[i], 16777619);
      samples.push({ t: now, ballX, paddleY, notice, hash: hash >>> 0 });
      if (now - start < duration) requestAnimationFrame(sample);
      else resolve(samples);
    }
    requestAnimationFrame(sample);
  }), ms);
}

// What the page says to screen readers now: "Paused", "", the farewell's words.
export async function pauseAnnounced(page) {
  return page.textContent('#said');
}

// The slope of the least-squares line through points (x, y).
export function slope(points) {
  const n = points.length;
  const mx = points.reduce((s, p) => s + p.x, 0) / n;
  const my = points.reduce((s, p) => s + p.y, 0) / n;
  let num = 0;
  let den = 0;
  for (const p of points) {
    num += (p.x - mx) * (p.y - my);
    den += (p.x - mx) * (p.x - mx);
  }
  return den ? num / den : 0;
}
