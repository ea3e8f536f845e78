// The page around the game: it scales the 320 x 200 picture to 4:3 with crisp pixels, shows
// the text screen, errors and the paused sign, and runs the fullscreen and screenshot buttons.
// The game (velmora.js) calls into Module.velmoraPage.
'use strict';

(function () {
  const kWidth = 320;
  const kHeight = 200;
  const $ = (id) => document.getElementById(id);
  const game = $('game');
  const screen = $('screen');
  const screenContext = screen.getContext('2d', { alpha: false });

  // The game's picture as it is, and the same picture blown up by a whole number with hard
  // edges; the last step to the 4:3 size is smoothed, so no pixel is wider than its neighbour.
  const source = document.createElement('canvas');
  source.width = kWidth;
  source.height = kHeight;
  const sourceContext = source.getContext('2d', { alpha: false });
  const blocky = document.createElement('canvas');
  const blockyContext = blocky.getContext('2d', { alpha: false });
  let framesShown = 0;
  const errors = [];

  // The picture's box on the page: as wide as the game area or as tall, whichever leaves it
  // 4:3, centred, in device pixels so that the canvas is not scaled again by the browser.
  function layout() {
    const area = game.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    let width = area.width;
    let height = (width * 3) / 4;
    if (height > area.height) {
      height = area.height;
      width = (height * 4) / 3;
    }
    const deviceWidth = Math.max(1, Math.round(width * ratio));
    const deviceHeight = Math.max(1, Math.round((deviceWidth * 3) / 4));
    if (screen.width !== deviceWidth || screen.height !== deviceHeight) {
      screen.width = deviceWidth;
      screen.height = deviceHeight;
    }
    screen.style.width = deviceWidth / ratio + 'px';
    screen.style.height = deviceHeight / ratio + 'px';
    screen.style.left = (area.width - deviceWidth / ratio) / 2 + 'px';
    screen.style.top = (area.height - deviceHeight / ratio) / 2 + 'px';
    const prescale = Math.max(
      1, Math.min(Math.floor(deviceWidth / kWidth), Math.floor(deviceHeight / kHeight)));
    if (blocky.width !== kWidth * prescale || blocky.height !== kHeight * prescale) {
      blocky.width = kWidth * prescale;
      blocky.height = kHeight * prescale;
    }
    draw();
  }

  // Draws the source picture onto the shown canvas through the blocky one.
  function draw() {
    if (!framesShown) return;
    scaleInto(screenContext, screen.width, screen.height, blocky, blockyContext);
  }

  function scaleInto(context, width, height, blockyCanvas, blockyCanvasContext) {
    blockyCanvasContext.imageSmoothingEnabled = false;
    blockyCanvasContext.drawImage(source, 0, 0, blockyCanvas.width, blockyCanvas.height);
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'low';  // linear, as the window's last step
    context.drawImage(blockyCanvas, 0, 0, width, height);
  }

  function hex(rgb) {
    return '#' + rgb.toString(16).padStart(6, '0');
  }

  // The text screen's bytes as the PC showed them: plain ASCII as it is, anything else as a
  // blank (the game prints no other bytes there).
  function textOf(heap, pointer, length) {
    let text = '';
    for (let i = 0; i < length; i++) {
      const byte = heap[pointer + i];
      text += byte === 10 || (byte >= 32 && byte < 127) ? String.fromCharCode(byte) : ' ';
    }
    return text;
  }

  function showError(message) {
    $('status').hidden = true;
    $('paused').hidden = true;
    $('error-text').textContent = message;
    $('error').hidden = false;
  }

  function stamp() {
    const now = new Date();
    const two = (n) => String(n).padStart(2, '0');
    return `${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}-` +
        `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`;
  }

  // A PNG of the game screen at 1280 x 960: 4 x 4 blocks made 4:3 the same way as on the page.
  function saveScreenshot() {
    const shot = document.createElement('canvas');
    shot.width = kWidth * 4;
    shot.height = 240 * 4;
    const shotBlocky = document.createElement('canvas');
    shotBlocky.width = kWidth * 4;
    shotBlocky.height = kHeight * 4;
    scaleInto(shot.getContext('2d', { alpha: false }), shot.width, shot.height, shotBlocky,
              shotBlocky.getContext('2d', { alpha: false }));
    shot.toBlob((blob) => {
      if (!blob) return;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = `velmora-${stamp()}.png`;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (game.requestFullscreen) {
      game.requestFullscreen().catch(() => {});
    }
  }

  const page = {
    // A new picture: 320 x 200 RGBA bytes at `pointer`; palette entry 0 fills the bars.
    present(heap, pointer, background) {
      const pixels = new Uint8ClampedArray(heap.buffer, pointer, kWidth * kHeight * 4);
      sourceContext.putImageData(new ImageData(pixels, kWidth, kHeight), 0, 0);
      game.style.background = hex(background);
      if (!framesShown) $('status').hidden = true;
      framesShown++;
      draw();
    },
    showTextScreen(text) {
      screen.hidden = text;
      $('text-screen').hidden = !text;
    },
    clearText() {
      $('text').textContent = '';
    },
    writeText(heap, pointer, length) {
      $('text').textContent += textOf(heap, pointer, length);
    },
    showPaused(paused) {
      $('paused').hidden = !paused;
    },
    toggleFullscreen,
    gameEnded(status) {
      if (status === 0) {
        $('new-game').hidden = false;
      } else {
        showError(errors.length ? errors.join('\n') : `The game ended with status ${status}.`);
      }
    },
    framesShown: () => framesShown,
    source,
  };

  window.Module = {
    velmoraPage: page,
    print: (text) => console.log(text),
    printErr: (text) => {
      errors.push(text);
      console.warn(text);
    },
    setStatus: (text) => {
      if (text && !framesShown) $('status').textContent = text;
    },
    onAbort: (what) => showError(`The game stopped: ${what}`),
  };

  // The data package and the game's code come from the page's folder; a missing one is said
  // in the page rather than only on the console.
  window.addEventListener('error', (event) => {
    if (!framesShown || errors.length) showError(String(event.message || event.error));
  });

  for (const id of ['new-game', 'reload']) $(id).addEventListener('click', () => location.reload());
  $('fullscreen').addEventListener('click', (event) => {
    event.currentTarget.blur();
    toggleFullscreen();
  });
  $('screenshot').addEventListener('click', (event) => {
    event.currentTarget.blur();
    if (framesShown) saveScreenshot();
  });
  game.addEventListener('pointerdown', () => game.focus());
  new ResizeObserver(layout).observe(game);
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  layout();
  game.focus();
})();
