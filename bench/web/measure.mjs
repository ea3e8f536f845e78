// Measures the web page in Debian's Chromium, for docs/performance.md: what the page loads
// (gzipped), how soon the first title frame shows, the match's pace against that of a page of
// timeouts alone, and the CPU time of the tab's renderer during an endless rally against a
// minimal page that puts a 320 x 200 canvas on screen at 60 frames a second, all in one
// browser run.
//   tools/build-web.sh && (cd tests/web && npm ci) && node bench/web/measure.mjs [SECONDS]
import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { launch, openGame, press, serve, waitForFirstFrame } from '../../tests/web/harness.mjs';

const root = fileURLToPath(new URL('../..', import.meta.url));
const page = process.env.VELMORA_WEB_PAGE || join(root, 'build/web');
const seconds = Number(process.argv[2] || 10);
const viewport = { width: 1024, height: 808 };

// The minimal page: a 320 x 200 canvas shown at the game's size, with new pixels on every
// animation frame.
const kMinimalPage = `<!doctype html><html><body style="margin:0;background:#000">
<canvas id="c" width="320" height="200" style="position:absolute;left:0;top:0;width:1024px;height:768px"></canvas>
<script>
const context = document.getElementById('c').getContext('2d', { alpha: false });
const image = context.createImageData(320, 200);
const words = new Uint32Array(image.data.buffer);
let frame = 0;
function draw() {
  frame++;
  for (let i = 0; i < words.length; i++) words[i] = 0xff000000 | ((i + frame) & 0xff) << 8;
  context.putImageData(image, 0, 0);
  requestAnimationFrame(draw);
}
requestAnimationFrame(draw);
</script></body></html>`;

// The floor of the pace on this browser and machine: a page that does nothing but keep the
// match's deadlines (140 a second) with timeouts, as the game does, and records the intervals.
const kTimeoutPage = `<!doctype html><html><body><script>
const intervals = [];
const start = performance.now();
let step = 0;
let last = null;
function pass() {
  const now = performance.now();
  if (last !== null) intervals.push(now - last);
  last = now;
  step++;
  setTimeout(pass, Math.max(0, Math.round(start + step * 1000 / 140 - performance.now())));
}
pass();
window.pace = () => {
  const sorted = intervals.slice().sort((a, b) => a - b);
  const at = (f) => sorted[Math.round(f * (sorted.length - 1))];
  return { median: at(0.5), p99: at(0.99), p999: at(0.999) };
};
</script></body></html>`;

async function sizes() {
  const rows = [];
  for (const name of (await readdir(page)).sort()) {
    const bytes = await readFile(join(page, name));
    rows.push({ name, bytes: bytes.length, gzipped: gzipSync(bytes, { level: 9 }).length });
  }
  return rows;
}

// CPU seconds so far of every process of the browser of `type` (/proc, in clock ticks).
async function processCpu(browserPid, type) {
  const ticksPerSecond = 100;
  let total = 0;
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmdline = await readFile(`/proc/${entry}/cmdline`, 'utf8');
      if (!cmdline.includes(`--type=${type}`)) continue;
      const stat = await readFile(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      if (!(await descendsFrom(parent, browserPid))) continue;
      total += (Number(fields[11]) + Number(fields[12])) / ticksPerSecond;
    } catch {
      // The process ended while being read.
    }
  }
  return total;
}

async function descendsFrom(pid, ancestor) {
  for (let depth = 0; pid > 1 && depth < 10; depth++) {
    if (pid === ancestor) return true;
    const stat = await readFile(`/proc/${pid}/stat`, 'utf8');
    pid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  }
  return pid === ancestor;
}

// CPU seconds of the renderers and of the GPU process (which composites the page and, without
// a GPU, runs WebGL in software) over `ms`.
async function cpuOver(browserPid, ms) {
  const types = ['renderer', 'gpu-process'];
  const before = await Promise.all(types.map((type) => processCpu(browserPid, type)));
  await new Promise((resolve) => setTimeout(resolve, ms));
  const after = await Promise.all(types.map((type) => processCpu(browserPid, type)));
  return { renderer: after[0] - before[0], gpu: after[1] - before[1] };
}

const percent = (cpu) => (100 * cpu / seconds).toFixed(1);

const server = await serve(page);
const browser = await launch();
const browserPid = process.pid;  // the browser runs as a child of this script
try {
  const files = await sizes();
  const total = files.reduce((sum, f) => sum + f.gzipped, 0);
  console.log('| file | bytes | gzipped |\n|---|---|---|');
  for (const f of files) console.log(`| ${f.name} | ${f.bytes} | ${f.gzipped} |`);
  console.log(`| all | ${files.reduce((s, f) => s + f.bytes, 0)} | ${total} |\n`);

  const firsts = [];
  for (let i = 0; i < 5; i++) {
    const game = await openGame(browser, server.url, viewport);
    await waitForFirstFrame(game);
    firsts.push(await game.evaluate(() => Module.velmoraPage.firstFrameMs()));
    await game.context().close();
  }
  firsts.sort((a, b) => a - b);
  console.log(`first title frame: median ${firsts[2].toFixed(0)} ms, worst ` +
              `${firsts[4].toFixed(0)} ms of 5 loads\n`);

  // The minimal page alone, then the game alone, in the same browser.
  const minimalContext = await browser.newContext({ viewport });
  const minimal = await minimalContext.newPage();
  await minimal.route('**/minimal.html', (route) =>
    route.fulfill({ contentType: 'text/html', body: kMinimalPage }));
  await minimal.goto(server.url + 'minimal.html');
  await minimal.waitForTimeout(1000);
  const minimalCpu = await cpuOver(browserPid, seconds * 1000);
  await minimalContext.close();

  const timeoutContext = await browser.newContext({ viewport });
  const timeouts = await timeoutContext.newPage();
  await timeouts.route('**/timeouts.html', (route) =>
    route.fulfill({ contentType: 'text/html', body: kTimeoutPage }));
  await timeouts.goto(server.url + 'timeouts.html');
  await timeouts.waitForTimeout(1000);
  await timeouts.waitForTimeout(seconds * 1000);
  const floor = await timeouts.evaluate(() => window.pace());
  await timeoutContext.close();

  const game = await openGame(browser, server.url, viewport);
  await waitForFirstFrame(game);
  // A two-player match whose paddles stay in the middle: the ball flies level between them
  // for ever.
  await press(game, 'ArrowDown', 'Enter', 'ArrowDown', 'Enter');
  await game.waitForTimeout(900);
  await press(game, 's');
  await game.waitForTimeout(1000);
  await game.evaluate(() => _velmora_clear_stats());
  const gameCpu = await cpuOver(browserPid, seconds * 1000);
  const stats = JSON.parse(await game.evaluate(() => UTF8ToString(_velmora_stats())));
  console.log(`match pace over ${seconds} s: ${stats.perSecond.toFixed(1)} passes/s, interval ` +
              `median ${stats.medianMs.toFixed(2)} ms, p99 ${stats.p99Ms.toFixed(2)} ms, p99.9 ` +
              `${stats.p999Ms.toFixed(2)} ms, longest ${stats.maxMs.toFixed(2)} ms ` +
              `(target ${stats.targetMs.toFixed(2)} ms), ${stats.presents} presents`);
  console.log(`a page of timeouts alone at the same pace: interval median ` +
              `${floor.median.toFixed(2)} ms, p99 ${floor.p99.toFixed(2)} ms, p99.9 ` +
              `${floor.p999.toFixed(2)} ms`);
  console.log(`renderer CPU over ${seconds} s: game ${percent(gameCpu.renderer)}% of a core, ` +
              `minimal canvas page ${percent(minimalCpu.renderer)}%, ratio ` +
              `${(gameCpu.renderer / minimalCpu.renderer).toFixed(2)}`);
  console.log(`GPU process CPU over ${seconds} s: game ${percent(gameCpu.gpu)}%, minimal ` +
              `canvas page ${percent(minimalCpu.gpu)}%`);
  await game.context().close();
} finally {
  await browser.close();
  await server.close();
}
