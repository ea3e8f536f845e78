// The picture reaches the screen: in Chromium with a window on a software-drawn X display
// (Xvfb), where the compositor now and then never shows an offscreen canvas, the page is
// loaded 20 times and the title is seen on screen every time. Run by CTest under xvfb-run with
// VELMORA_SHOW_BROWSER=1, VELMORA_WEB_PAGE, VELMORA_BINARY and VELMORA_SOURCE_DIR set.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, pngRgb, runNative, serve, waitForFirstFrame } from './harness.mjs';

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

// How many of the game's pixels a screenshot of the canvas shows in another colour than
// `rgb` (320 x 200 RGB), looked at in the middle of each pixel's block; the outermost two rows
// and columns, under the focus ring, are left out.
async function wrongOnScreen(page, rgb) {
  const png = await page.locator('#screen').screenshot();
  const shot = await pngRgb(browser, png);
  let wrong = 0;
  for (let y = 2; y < 198; y++) {
    for (let x = 2; x < 318; x++) {
      const sx = Math.floor(((x + 0.5) * shot.width) / 320);
      const sy = Math.floor(((y + 0.5) * shot.height) / 200);
      const a = 3 * (sy * shot.width + sx);
      const b = 3 * (y * 320 + x);
      for (let c = 0; c < 3; c++) {
        if (Math.abs(shot.rgb[a + c] - rgb[b + c]) > 48) {
          wrong++;
          break;
        }
      }
    }
  }
  return wrong;
}

test('the title shows on screen at every one of 20 loads, each in a browser of its own',
     async () => {
  assert.equal(process.env.VELMORA_SHOW_BROWSER, '1', 'a browser with a window');
  const native = await runNative('wait 2\nshot title.png\n');
  assert.equal(native.status, 0);
  const title = (await pngRgb(browser, native.files['title.png'])).rgb;
  const states = [];
  // A browser just started is where the offscreen canvas fails to show most often.
  for (let load = 0; load < 20; load++) {
    const own = await launch();
    try {
      const context = await own.newContext({ viewport: { width: 800, height: 640 } });
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(String(error)));
      await page.goto(server.url);
      await waitForFirstFrame(page);
      // A screenshot is what the compositor shows; the page has a moment to see a blank one
      // and draw on its plain canvas.
      let wrong;
      const end = Date.now() + 3000;
      do {
        await page.waitForTimeout(100);
        wrong = await wrongOnScreen(page, title);
      } while (wrong > 320 && Date.now() < end);
      states.push(await page.evaluate(() => Module.velmoraPage.shownState()));
      assert.ok(wrong <= 320, `load ${load + 1}: ${wrong} of the title's pixels not on screen`);
      assert.deepEqual(errors, []);
    } finally {
      await own.close();
    }
  }
  console.log(`how the picture was shown: ${states.join(' ')}`);
});
