// The page around the game: it scales the 320 x 200 picture to 4:3 with crisp pixels, shows
// the text screen and errors, says a pause to screen readers, and runs the fullscreen and
// screenshot buttons.
// The game (velmora.js) calls into Module.velmoraPage.
'use strict';

(function () {
  const kWidth = 320;
  const kHeight = 200;
  const $ = (id) => document.getElementById(id);
  const game = $('game');
  let screen = $('screen');
  // Where the page draws what shows. Handed over to the browser's compositor as an offscreen
  // canvas where the browser can: its pictures then go on screen without the page's own
  // rendering running for every one, which costs a page several times what drawing them does.
  // Some browsers' compositors never show such a canvas (Chromium on a software-drawn X
  // display, now and then): once the game has drawn, the page looks at what the canvas shows
  // and falls back to drawing on a plain canvas when it shows nothing.
  const offscreen = screen.transferControlToOffscreen &&
                    typeof OffscreenCanvasRenderingContext2D !== 'undefined';
  let backing = offscreen ? screen.transferControlToOffscreen() : screen;
  let screenContext = backing.getContext('2d', { alpha: false });
  // 'offscreen' until the picture is seen on screen, then 'shown'; 'plain' on a plain canvas.
  let shownState = offscreen ? 'offscreen' : 'plain';
  let blankLooks = 0;  // looks in a row that found the shown canvas blank, the picture not
  let looking = false;

  // The game's picture as it is (320 x 200), and on screen the same picture blown up by the
  // largest whole number that fits, with hard edges; the browser's compositor then smooths the
  // last step to the 4:3 size, so no game pixel shows wider than its neighbour. The page ships
  // only the whole-number picture to the compositor, not one of the final size.
  const source = document.createElement('canvas');
  source.width = kWidth;
  source.height = kHeight;
  const sourceContext = source.getContext('2d', { alpha: false });
  let framesShown = 0;
  let firstFrameMs = null;  // when the first picture showed, in ms since the page was opened
  let background = null;
  let pixels = null;  // the game's picture, as an ImageData over the game's memory
  const errors = [];
  let ended = false;  // the game said farewell
  // Whether the browser has shown the page a pad yet; until then the game does not ask.
  let padsSeen = false;
  window.addEventListener('gamepadconnected', () => { padsSeen = true; });

  // The picture's box on the page: as wide as the game area or as tall, whichever leaves it
  // 4:3, centred, on whole device pixels.
  function layout() {
    const whole = game.getBoundingClientRect();
    // The touch controls take their columns at the sides, or on a screen held upright their
    // halves of a strip under the picture.
    game.classList.toggle('below', touch && whole.height > whole.width);
    const below = touch && whole.height > whole.width ? $('touch-left').offsetHeight : 0;
    const side = touch && !below ? $('touch-left').offsetWidth : 0;
    const area = { width: Math.max(1, whole.width - 2 * side),
                   height: Math.max(1, whole.height - below) };
    const ratio = window.devicePixelRatio || 1;
    let width = area.width;
    let height = (width * 3) / 4;
    if (height > area.height) {
      height = area.height;
      width = (height * 4) / 3;
    }
    const deviceWidth = Math.max(1, Math.round(width * ratio));
    const deviceHeight = Math.max(1, Math.round((deviceWidth * 3) / 4));
    screen.style.width = deviceWidth / ratio + 'px';
    screen.style.height = deviceHeight / ratio + 'px';
    screen.style.left = side + (area.width - deviceWidth / ratio) / 2 + 'px';
    screen.style.top = (area.height - deviceHeight / ratio) / 2 + 'px';
    const prescale = wholeScale(deviceWidth, deviceHeight);
    if (backing.width !== kWidth * prescale || backing.height !== kHeight * prescale) {
      backing.width = kWidth * prescale;
      backing.height = kHeight * prescale;
      draw(0, 0, kWidth, kHeight);
    }
    measureFrames();
  }

  // The largest whole number of pixels per game pixel, across and down alike, that fits.
  function wholeScale(width, height) {
    return Math.max(1, Math.min(Math.floor(width / kWidth), Math.floor(height / kHeight)));
  }

  // Draws a part of the game's picture onto the shown canvas, block by block.
  function draw(x, y, width, height) {
    if (!framesShown) return;
    const scale = backing.width / kWidth;
    screenContext.imageSmoothingEnabled = false;
    screenContext.drawImage(source, x, y, width, height, x * scale, y * scale, width * scale,
                            height * scale);
  }

  // Whether any of the pixels of `context` (320 x 200) is lit.
  function anyLit(context) {
    const rgba = context.getImageData(0, 0, kWidth, kHeight).data;
    for (let i = 0; i < rgba.length; i += 4) {
      if (rgba[i] | rgba[i + 1] | rgba[i + 2]) return true;
    }
    return false;
  }

  // What the offscreen canvas's element shows, brought down to 320 x 200.
  const look = document.createElement('canvas');
  look.width = kWidth;
  look.height = kHeight;
  const lookContext = look.getContext('2d', { alpha: false, willReadFrequently: true });

  // Two frames after a present, the element of an offscreen canvas shows what the page drew
  // on it. A picture with something lit that the element shows black three looks in a row is
  // not reaching the screen: the page draws on a plain canvas from then on.
  function lookAtScreen() {
    if (shownState !== 'offscreen' || looking) return;
    looking = true;
    requestAnimationFrame(() => requestAnimationFrame(() => {
      looking = false;
      if (shownState !== 'offscreen' || screen.hidden || !anyLit(sourceContext)) return;
      lookContext.fillStyle = '#000';
      lookContext.fillRect(0, 0, kWidth, kHeight);
      try {
        lookContext.drawImage(screen, 0, 0, kWidth, kHeight);
      } catch {
        // Nothing to look at: counted as blank.
      }
      if (anyLit(lookContext)) {
        shownState = 'shown';
        return;
      }
      if (++blankLooks < 3) {
        lookAtScreen();
        return;
      }
      const plain = screen.cloneNode(false);
      screen.replaceWith(plain);
      screen = plain;
      backing = plain;
      screenContext = plain.getContext('2d', { alpha: false });
      shownState = 'plain';
      console.info('Velmora: the offscreen canvas showed nothing; drawing on the page\'s canvas');
      layout();
      draw(0, 0, kWidth, kHeight);
    }));
  }

  // The display's frames (frame_clock.js), which the game shows its picture in at most once
  // each, early in the frame, without asking for animation frames itself: ten frames are timed
  // when the page opens, is shown again or changes size, and two now and then after that.
  const frameClock = new VelmoraFrameClock();
  let measuring = false;  // animation frames are being timed
  let measureWanted = false;  // a full measurement was asked for meanwhile
  let checkTimer = null;

  function tellGame() {
    if (window.Module && Module.calledRun && Module._velmora_frame_clock && frameClock.length) {
      Module._velmora_frame_clock(frameClock.length, frameClock.origin);
    }
  }

  function afterTiming() {
    measuring = false;
    if (measureWanted) {
      measureWanted = false;
      measureFrames();
      return;
    }
    clearTimeout(checkTimer);
    checkTimer = setTimeout(checkFrames, frameClock.nextCheckMs());
  }

  function measureFrames() {
    if (measuring) measureWanted = true;
    if (measuring || document.hidden) return;
    measuring = true;
    const times = [];
    const step = (time) => {
      times.push(time);
      if (times.length < 10) {
        requestAnimationFrame(step);
        return;
      }
      frameClock.measure(times);
      tellGame();
      afterTiming();
    };
    requestAnimationFrame(step);
  }

  function checkFrames() {
    // A hidden page has no frames; it measures afresh when it is shown.
    if (measuring || document.hidden) return;
    measuring = true;
    requestAnimationFrame((before) => requestAnimationFrame((time) => {
      if (frameClock.check(before, time)) {
        tellGame();
      } else {
        measureWanted = true;
      }
      afterTiming();
    }));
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

  // What the page says to screen readers: loading, a pause, the farewell.
  function say(text) {
    $('said').textContent = text;
  }

  function showError(message) {
    $('status').hidden = true;
    say('');
    $('error-text').textContent = message;
    $('error').hidden = false;
  }

  function stamp() {
    const now = new Date();
    const two = (n) => String(n).padStart(2, '0');
    return `${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}-` +
        `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`;
  }

  // A PNG of the game screen at 1280 x 960: 4 x 4 blocks, then brought to 4:3 as on screen,
  // smoothed unless the player turned smoothing off.
  function saveScreenshot() {
    const blocky = document.createElement('canvas');
    blocky.width = kWidth * 4;
    blocky.height = kHeight * 4;
    const blockyContext = blocky.getContext('2d', { alpha: false });
    blockyContext.imageSmoothingEnabled = false;
    blockyContext.drawImage(source, 0, 0, blocky.width, blocky.height);
    const shot = document.createElement('canvas');
    shot.width = kWidth * 4;
    shot.height = 240 * 4;
    const shotContext = shot.getContext('2d', { alpha: false });
    shotContext.imageSmoothingEnabled = settings.smoothing;
    shotContext.imageSmoothingQuality = 'low';  // linear
    shotContext.drawImage(blocky, 0, 0, shot.width, shot.height);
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

  // The player's settings, as stored, or the game's own; the panel changes them, and the game
  // gets the keys and switches it needs whenever they change.
  const settings = new VelmoraSettings();
  let storage = null;
  try {
    storage = window.localStorage;
    const stored = storage.getItem(VelmoraSettings.kStorageName);
    if (stored !== null) settings.read(stored);
  } catch {
    // No storage here: the game's own settings.
  }
  let gameReady = false;  // the game's code runs and can take the settings
  function useSettings() {
    game.classList.toggle('sharp', !settings.smoothing);
    if (!gameReady) return;
    Module.ccall('velmora_settings', null, ['string', 'number', 'number'],
                 [settings.keysText(), settings.holdToMove ? 1 : 0,
                  settings.pauseOnFocusLoss ? 1 : 0]);
  }
  velmoraSettingsPanel(settings, storage, useSettings);
  useSettings();

  // A touch screen gets buttons for the keys: the players' in a match and its wipe, y and n at
  // the exit question, the menu keys elsewhere, none at the farewell.
  const touch = navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches;
  const kTouchSets = { wipe: 'match', match: 'match', 'exit-question': 'question', farewell: '' };

  function showTouchSet(screenName) {
    if (!touch) return;
    const set = screenName in kTouchSets ? kTouchSets[screenName] : 'menu';
    for (const column of document.querySelectorAll('.touch')) {
      column.hidden = false;
      for (const group of column.children) group.hidden = group.dataset.set !== set;
    }
  }

  function touchKey(name) {
    game.focus({ preventScroll: true });
    if (window.Module && Module.calledRun) Module.ccall('velmora_touch', null, ['string'], [name]);
  }

  for (const button of document.querySelectorAll('.touch button')) {
    // Every finger on its own button: each press types at once; the focus stays on the game.
    button.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      touchKey(button.dataset.key);
    });
    // Enter or Space on a focused button.
    button.addEventListener('click', (event) => {
      if (event.detail === 0) touchKey(button.dataset.key);
    });
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (game.requestFullscreen) {
      game.requestFullscreen().catch(() => {});
    }
  }

  // A recording made with --record, opened by the button or dropped on the page: the game
  // starts afresh and plays it at its own pace, and the keyboard is the player's again when it
  // is over.
  let recording = null;  // its bytes, while the game copies them in
  let watchingName = '';
  let watchingFlag = false;  // a recording plays
  // A word about the recording in the bar, in the help's place; the help again without one.
  const help = $('help').textContent;
  function note(text) {
    $('help').textContent = text || help;
    $('help').classList.toggle('note', Boolean(text));
    if (text) say(text);
  }

  function watchRecording(file) {
    if (!file || ended || !(window.Module && Module.calledRun)) return;
    file.arrayBuffer().then((buffer) => {
      const name = new TextEncoder().encode(file.name);
      recording = new Uint8Array(name.length + buffer.byteLength);
      recording.set(name);
      recording.set(new Uint8Array(buffer), name.length);
      watchingName = file.name;
      // Called straight, not through ccall, which hands back a promise while the game sleeps.
      const problem = UTF8ToString(Module._velmora_watch(name.length, buffer.byteLength));
      recording = null;
      if (problem) note(`That recording cannot be played: ${problem}`);
      game.focus({ preventScroll: true });
    }, (error) => note(`${file.name} could not be read: ${error.message}`));
  }

  // A game online (online.js pairs the two players and opens the channels): the game plays
  // over the connection, and its packets wait here until the game takes them at a poll.
  // `queue` holds { channel, bytes }: 0 the channel in order, 1 the datagrams of keys, 2 the
  // other player gone (a channel closed, or the connection failed).
  const link = {
    queue: [],
    peer: null,
    gone: false,
    wake: null,  // ends the game's wait, while it waits
    roundTripMs: 0,
    timer: 0,
    attach(peer) {
      this.queue = [];
      this.peer = peer;
      this.gone = false;
      const arrive = (entry) => {
        this.queue.push(entry);
        if (this.wake) this.wake();
      };
      const leave = () => {
        if (this.gone || this.peer !== peer) return;
        this.gone = true;
        arrive({ channel: 2, bytes: new Uint8Array(0) });
      };
      peer.reliable.onmessage = (event) => arrive({ channel: 0, bytes: new Uint8Array(event.data) });
      peer.keys.onmessage = (event) => arrive({ channel: 1, bytes: new Uint8Array(event.data) });
      peer.reliable.onclose = leave;
      peer.keys.onclose = leave;
      peer.pc.addEventListener('connectionstatechange', () => {
        if (['failed', 'closed'].includes(peer.pc.connectionState)) leave();
      });
      // The round trip the browser measures on the pair of candidates in use, for the figures.
      clearInterval(this.timer);
      this.timer = setInterval(() => {
        peer.pc.getStats().then((stats) => {
          stats.forEach((report) => {
            if (report.type === 'candidate-pair' && report.nominated &&
                report.currentRoundTripTime !== undefined) {
              this.roundTripMs = Math.round(report.currentRoundTripTime * 1000);
            }
          });
        }, () => {});
      }, 1000);
    },
    send(channel, bytes) {
      const to = this.peer && (channel ? this.peer.keys : this.peer.reliable);
      if (!to || to.readyState !== 'open') return;  // gone: the game finds out from the queue
      try {
        to.send(bytes);
      } catch {
        // Closed meanwhile: the same.
      }
    },
    // Resolves once something arrives or `ms` are over.
    wait(ms) {
      if (this.queue.length) return Promise.resolve();
      return new Promise((resolve) => {
        const done = () => {
          clearTimeout(timer);
          this.wake = null;
          resolve();
        };
        const timer = setTimeout(done, ms);
        this.wake = done;
      });
    },
    flushed() {
      return !this.peer || [this.peer.reliable, this.peer.keys].every(
        (channel) => channel.readyState !== 'open' || channel.bufferedAmount === 0);
    },
    close() {
      clearInterval(this.timer);
      if (this.peer) this.peer.close();
      this.peer = null;
    },
  };
  let pendingOnline = null;  // the room's key, its code and a test's script, while copied in
  let onlineSince = null;  // the game's lines before the game online began

  const page = {
    // A new picture: 320 x 200 RGBA bytes at `pointer`, of which the `count` rectangles at
    // `rects` (x, y, width, height as 32-bit numbers) changed; palette entry 0 fills the bars.
    present(heap, heap32, pointer, rects, count, barColour) {
      // The game's picture stays where it is in the game's memory, so one view of it serves
      // every present and the browser has nothing new to collect.
      if (!pixels || pixels.data.buffer !== heap.buffer || pixels.pointer !== pointer) {
        pixels = new ImageData(new Uint8ClampedArray(heap.buffer, pointer, kWidth * kHeight * 4),
                               kWidth, kHeight);
        pixels.pointer = pointer;
      }
      if (barColour !== background) {
        background = barColour;
        game.style.background = hex(barColour);
      }
      if (!framesShown) {
        $('status').hidden = true;
        say('');
        firstFrameMs = performance.now();
        if (page.takeOver) page.takeOver();
      }
      framesShown++;
      for (let i = rects >> 2, end = i + 4 * count; i < end; i += 4) {
        const x = heap32[i], y = heap32[i + 1], width = heap32[i + 2], height = heap32[i + 3];
        sourceContext.putImageData(pixels, 0, 0, x, y, width, height);
        draw(x, y, width, height);
      }
      lookAtScreen();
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
    // The game shows "Paused" in its picture; screen readers hear it from here.
    showPaused(paused) {
      say(paused ? 'Paused' : '');
    },
    // The browser's pads in its standard layout, at most `most`, into `heap32` at `pointer`:
    // per pad its index, A, B, Start, Back, D-pad up, D-pad down (1 pressed, 0 not) and the
    // left stick's vertical axis (-32767 up to 32767 down). Returns how many.
    readPads(heap32, pointer, most) {
      if (!padsSeen) return 0;  // the browser shows a page no pad before one is used
      let pads = [];
      try {
        pads = navigator.getGamepads ? navigator.getGamepads() : [];
      } catch {
        return 0;  // not allowed here (a page not served securely)
      }
      let count = 0;
      for (const pad of pads) {
        if (!pad || !pad.connected || pad.mapping !== 'standard' || count >= most) continue;
        const pressed = (i) => (pad.buttons[i] && pad.buttons[i].pressed ? 1 : 0);
        const y = Math.max(-1, Math.min(1, pad.axes[1] || 0));
        heap32.set([pad.index, pressed(0), pressed(1), pressed(9), pressed(8), pressed(12),
                    pressed(13), Math.round(y * 32767)], (pointer >> 2) + 8 * count);
        count++;
      }
      return count;
    },
    // The screen the game is on now, by its name ("title", "match", "exit-question", ...).
    screenIs(name) {
      showTouchSet(name);
    },
    toggleFullscreen,
    measureFrames,
    copyRecording(heap, pointer) {
      heap.set(recording, pointer);
    },
    // A recording began or ended.
    watching(now) {
      watchingFlag = now;
      note(now ? `Watching ${watchingName}. The keys are yours again when it ends.` : '');
    },
    isWatching: () => watchingFlag,
    gameEnded(status) {
      if (status === 0) {
        ended = true;
        showTouchSet('farewell');
        $('new-game').hidden = false;
        say('The game is over. Thanks for playing! Enter or the New game button starts a new ' +
            'game.');
      } else {
        showError(errors.length ? errors.join('\n') : `The game ended with status ${status}.`);
      }
    },
    // The room has paired this page with the other player and both channels are open:
    // `session` is online.js's (isHost, code, keys, peer, and for tests a script of this
    // side's keys). The game starts afresh over the connection.
    online(session) {
      link.attach(session.peer);
      const code = new TextEncoder().encode(session.code);
      const script = new TextEncoder().encode(session.script || '');
      pendingOnline = new Uint8Array(32 + code.length + script.length);
      pendingOnline.set(session.keys.gameKey);
      pendingOnline.set(code, 32);
      pendingOnline.set(script, 32 + code.length);
      onlineSince = errors.length;
      page.dumps = {};
      // Called straight, not through ccall, which hands back a promise while the game sleeps.
      const problem = UTF8ToString(Module._velmora_online(session.isHost ? 1 : 0, code.length,
                                                          script.length));
      pendingOnline.fill(0);
      pendingOnline = null;
      if (problem) note(`That script cannot be played: ${problem}`);
      game.focus({ preventScroll: true });
    },
    copyOnline(heap, pointer) {
      heap.set(pendingOnline, pointer);
    },
    // A script's dump in a game online, by its name: for tests.
    dumps: {},
    dumped(name, text) {
      page.dumps[name] = text;
    },
    // The game online is over with `status`; the game's last line says how (the other player
    // left, its game ended, the two games came apart). The page's own game follows.
    onlineEnded(status) {
      link.close();
      const lines = errors.splice(onlineSince === null ? errors.length : onlineSince);
      onlineSince = null;
      const last = lines.filter((line) => line.startsWith('velmora: ')).pop() || '';
      // An ordinary end says no more than that, unless the other player's game ended first.
      const why = last.slice('velmora: '.length);
      const said = status === 0 && !why.startsWith('the other player') ? 'the game online is over'
                 : why || `the game online ended with status ${status}`;
      const sentence = said.charAt(0).toUpperCase() + said.slice(1).replace(/\.$/, '') + '.';
      note(sentence);
      if (window.velmoraOnline && window.velmoraOnline.ended) {
        window.velmoraOnline.ended(status, sentence);
      }
    },
    link,
    framesShown: () => framesShown,
    // The shown canvas's drawing, and whether it is an offscreen canvas not yet seen on screen,
    // one seen there, or the plain canvas: for the page's tests.
    get shownContext() { return screenContext; },
    shownState: () => shownState,
    firstFrameMs: () => firstFrameMs,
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
    // Before the game starts: it plays with the player's settings from its first key.
    onRuntimeInitialized: () => {
      gameReady = true;
      useSettings();
    },
  };

  // The game's files come from the page's folder; one that cannot be loaded is said in the
  // page with what the server answered.
  function notLoaded(file, why) {
    const say = (answer) => showError(`${file} could not be loaded: ${answer}`);
    if (why !== undefined) {
      say(why);
      return;
    }
    fetch(file, { method: 'HEAD', cache: 'no-store' })
      .then((response) => say(response.ok ? 'the download failed' : response.status),
            (error) => say(error.message));
  }

  // The game's code, compiled as it arrives where the server says it is WebAssembly, and from
  // its bytes whatever type the server gives it.
  Module.instantiateWasm = (imports, receive) => {
    fetch('velmora.wasm', { credentials: 'same-origin' }).then((response) => {
      if (!response.ok) throw response.status;
      const type = response.headers.get('Content-Type') || '';
      if (WebAssembly.instantiateStreaming && type.split(';')[0].trim() === 'application/wasm') {
        return WebAssembly.instantiateStreaming(response, imports);
      }
      return response.arrayBuffer().then((bytes) => WebAssembly.instantiate(bytes, imports));
    }).then((result) => receive(result.instance, result.module),
            (why) => notLoaded('velmora.wasm', typeof why === 'number' ? why : String(why)));
    return {};
  };

  // Only the game's own failures replace the game with the error box: one of its files that
  // did not load, an error in its code. Another script's error on the page is left to the
  // console.
  window.addEventListener('error', (event) => {
    if (event.target instanceof HTMLScriptElement) {
      const file = /velmora\.js$/.exec(event.target.src);
      if (file) notLoaded(file[0]);
      return;
    }
    const message = String(event.message || event.error);
    const file = /velmora\.(data|wasm)/.exec(message);
    if (file) {
      notLoaded(file[0]);
    } else if (/\/velmora\.js$/.test(event.filename || '')) {
      showError(message);
    }
  }, true);

  for (const id of ['new-game', 'reload']) $(id).addEventListener('click', () => location.reload());
  // After the farewell Enter starts a new game, as the button does.
  game.addEventListener('keydown', (event) => {
    if (ended && event.key === 'Enter' && event.target === game) {
      event.preventDefault();
      location.reload();
    }
  });
  // A tab that closes or goes to another page during a game online closes the connection, so
  // the other player hears at once that this one left.
  window.addEventListener('pagehide', () => link.close());
  $('fullscreen').addEventListener('click', toggleFullscreen);
  $('watch').addEventListener('click', () => $('recording').click());
  $('recording').addEventListener('change', () => {
    watchRecording($('recording').files[0]);
    $('recording').value = '';
  });
  document.addEventListener('dragover', (event) => {
    if (!event.dataTransfer || !event.dataTransfer.types.includes('Files')) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('drop', (event) => {
    if (!event.dataTransfer || !event.dataTransfer.files.length) return;
    event.preventDefault();
    watchRecording(event.dataTransfer.files[0]);
  });
  $('screenshot').addEventListener('click', () => {
    if (framesShown) saveScreenshot();
  });
  // A click on a button leaves the keyboard with the game; Tab reaches the buttons too.
  for (const button of document.querySelectorAll('#bar button')) {
    button.addEventListener('mousedown', (event) => event.preventDefault());
  }
  game.addEventListener('pointerdown', (event) => {
    if (!event.target.closest('button')) game.focus();
  });
  document.addEventListener('visibilitychange', () => measureFrames());
  new ResizeObserver(layout).observe(game);
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  // After one visit the game plays with no network: its service worker keeps this version's
  // files. A new version the worker has fetched whole takes over once this page has all of
  // its own, and the next load is the new one. Browsers offer workers only to pages served
  // over HTTPS or from the machine itself.
  if (navigator.serviceWorker && location.protocol !== 'file:') {
    const takeOver = (registration) => {
      if (registration.waiting && window.Module && Module.calledRun) {
        registration.waiting.postMessage('take-over');
      }
    };
    navigator.serviceWorker.register('service-worker.js').then((registration) => {
      page.offline = registration;
      const watch = () => {
        takeOver(registration);
        const installing = registration.installing;
        if (installing) {
          installing.addEventListener('statechange', () => takeOver(registration));
        }
      };
      registration.addEventListener('updatefound', watch);
      watch();
      page.takeOver = () => takeOver(registration);
    }, (error) => console.warn(`The page cannot be kept for play offline: ${error}`));
  }
  showTouchSet('start-up');
  layout();
  game.focus();
})();
