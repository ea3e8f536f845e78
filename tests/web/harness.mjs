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
};

// Serves the files of `root` on 127.0.0.1 at a port the system picks; resolves to
// { url, close, requests } where requests lists every path asked for.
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

// The game screen's 320 x 200 pixels as RGB bytes (a plain array), as the page last drew it.
export async function screenRgb(page) {
  return page.evaluate(() => {
    const source = Module.velmoraPage.source;
    const rgba = source.getContext('2d').getImageData(0, 0, 320, 200).data;
    const rgb = new Array(320 * 200 * 3);
    for (let i = 0, j = 0; i < rgba.length; i += 4) {
      rgb[j++] = rgba[i];
      rgb[j++] = rgba[i + 1];
      rgb[j++] = rgba[i + 2];
    }
    return rgb;
  });
}
