// The display's frames, from the times the browser gives its animation frames: how long a frame
// lasts and when one began, for the game, which shows its picture at most once in each frame,
// early in it. The browser gives those times only to a tenth of a millisecond, so a length
// measured over a few frames can be off by that much, which adds up to a whole frame within
// seconds. So the clock counts the frames since its last full measurement instead: a check of
// two frames' times, close after the measurement and then further apart, tells how many frames
// have passed and so the length to a small fraction of that error. Checks that do not fall on
// the counted frames, or whose frame is not as long (the display changed, or its rate did), ask
// for a new measurement.
// Plain code with no page in it, so that it is tested by node alone.
'use strict';

class VelmoraFrameClock {
  constructor() {
    this.length = null;  // ms per frame
    this.origin = null;  // when a frame began, the last time one was seen
    this.first = null;  // when a frame began, at the last full measurement
    this.checks = 0;  // checks since then
    this.misses = 0;  // checks in a row that fell between counted frames
  }

  // The times of a run of animation frames one after the other (at least two): starts the
  // count again from the last of them.
  measure(times) {
    const lengths = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);
    this.length = lengths[lengths.length >> 1];
    this.origin = this.first = times[times.length - 1];
    this.checks = 0;
    this.misses = 0;
  }

  // The times of two animation frames one after the other. Returns false when the clock needs
  // a full measurement; one check that does not fit (the page was busy and missed a frame) is
  // let pass.
  check(before, time) {
    if (!this.length) return false;
    const elapsed = time - this.first;
    const frames = Math.round(elapsed / this.length);
    const onCount = frames > 0 && Math.abs(elapsed - frames * this.length) <= this.length / 4;
    if (onCount && Math.abs(time - before - this.length) <= this.length / 4) {
      this.length = elapsed / frames;
      this.origin = time;
      this.checks++;
      this.misses = 0;
      return true;
    }
    return ++this.misses < 2;
  }

  // How long to wait before the next check: 10, 30, 100 and 300 frames after a measurement,
  // so that the count cannot slip by half a frame while the length is still rough, and then
  // once a second.
  nextCheckMs() {
    const frames = [10, 30, 100, 300][this.checks];
    return frames && this.length ? frames * this.length : 1000;
  }
}

if (typeof module !== 'undefined') module.exports = { VelmoraFrameClock };
