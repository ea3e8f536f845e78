// The page's clock of the display's frames (platform/web/frame_clock.js), fed made-up frame
// times as a browser gives them (to a tenth of a millisecond): it must keep its count of frames
// through minutes at any display rate, shrug off a frame that comes late, and ask for a new
// measurement when the display's rate changes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { VelmoraFrameClock } = require('../../platform/web/frame_clock.js');

// A display of `hz` whose frames begin at `phase` ms plus whole frames; times as the browser
// rounds them.
function display(hz, phase) {
  const length = 1000 / hz;
  return {
    length,
    // The first frame that begins at or after `ms`, as the page sees its time.
    frameAt: (ms) => {
      const begins = phase + Math.ceil((ms - phase) / length) * length;
      return { begins, seen: Math.round(begins * 10) / 10 };
    },
  };
}

// Runs the page's schedule for `seconds`: ten frames timed, then the checks the clock asks
// for, two frames each. Returns the worst distance, in frames, between where the game would put the frame
// boundaries and where they are, and how many checks asked for a new measurement.
function follow(clock, screen, seconds, { lateEvery = 0 } = {}) {
  let now = 12.3;
  const first = [];
  for (let i = 0; i < 10; i++) {
    const frame = screen.frameAt(now);
    first.push(frame.seen);
    now = frame.begins + 1;
  }
  clock.measure(first);
  let worst = 0;
  let refused = 0;
  let checks = 0;
  while (now < seconds * 1000) {
    now += clock.nextCheckMs();
    // A busy page misses the frame it asked for and gets the next one.
    const late = lateEvery && ++checks % lateEvery === 0 ? screen.length : 0;
    const before = screen.frameAt(now);
    const frame = screen.frameAt(before.begins + 1 + late);
    if (!clock.check(before.seen, frame.seen)) refused++;
    now = frame.begins;
    // Where the game puts the start of a frame as late as it goes on this length before the
    // next check, against where it is.
    const ahead = now + clock.nextCheckMs();
    const predicted = clock.origin + Math.round((ahead - clock.origin) / clock.length) *
        clock.length;
    const truth = screen.frameAt(ahead - screen.length / 2).begins;
    worst = Math.max(worst, Math.abs(predicted - truth) / screen.length);
  }
  return { worst, refused };
}

test('the count of frames holds for minutes at any display rate', () => {
  for (const hz of [30, 50, 59.94, 60, 75, 90, 120, 143.86, 144, 165, 240, 360]) {
    for (const phase of [0, 3.33, 7.77]) {
      const clock = new VelmoraFrameClock();
      const { worst, refused } = follow(clock, display(hz, phase), 300);
      assert.equal(refused, 0, `${hz} Hz, phase ${phase}: asked for a new measurement`);
      assert.ok(worst < 0.1, `${hz} Hz, phase ${phase}: boundaries off by ${worst} frames`);
      assert.ok(Math.abs(clock.length - 1000 / hz) < 1e-3, `${hz} Hz: ${clock.length} ms`);
    }
  }
});

test('a check that comes a frame late changes nothing', () => {
  const clock = new VelmoraFrameClock();
  const { worst, refused } = follow(clock, display(60, 1.5), 120, { lateEvery: 3 });
  assert.equal(refused, 0);
  assert.ok(worst < 0.1, `off by ${worst} frames`);
});

test('a display of another rate asks for a new measurement at the second check', () => {
  const clock = new VelmoraFrameClock();
  follow(clock, display(60, 0), 20);
  const faster = display(144, 2.1);
  const answers = [];
  let now = 20000;
  for (let i = 0; i < 2; i++) {
    now += clock.nextCheckMs();
    const before = faster.frameAt(now);
    const frame = faster.frameAt(before.begins + 1);
    answers.push(clock.check(before.seen, frame.seen));
    now = frame.begins;
  }
  assert.deepEqual(answers, [true, false], 'the first is let pass, the second asks');
  // Before its first measurement the clock knows nothing and asks for one.
  assert.equal(new VelmoraFrameClock().check(100, 116.7), false);
});
