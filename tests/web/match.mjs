// The whole two-player match the online tests play from both sides, by script, and what its
// dumps must show: the same on both sides at every dump, and each side's keys steering its own
// paddle.
import assert from 'node:assert/strict';

// A whole two-player match of three rounds, typed from both sides as the desktop's network
// test types it: [poll, side, command], side 'host', 'guest' or 'both' (a dump on each page).
export const kMatchSteps = [
  [10, 'host', 'key down'],  // "2 Player"
  [60, 'host', 'key enter'],
  [110, 'guest', 'key down'],  // the rounds screen from the guest's side: "Let's go!"
  [160, 'guest', 'key enter'],
  [400, 'both', 'dump serve1.json'],
  [420, 'guest', 'key a'],  // the guest's A: player 2's paddle goes up, out of the way
  [560, 'host', 'key s'],  // player 1 serves; player 2 misses
  [1000, 'both', 'dump miss1.json'],
  [1050, 'host', 'key enter'],
  [1150, 'host', 'key \\'],  // the host's other serve key; player 2 sends the ball back
  [1250, 'host', 'key z'],  // and player 1 moves away: player 1 misses
  [2000, 'both', 'dump miss2.json'],
  [2050, 'guest', 'key enter'],
  [2150, 'host', 'key esc'],  // the exit question from the host, answered by the guest
  [2290, 'both', 'dump question1.json'],
  [2300, 'guest', 'key n'],
  [2400, 'guest', 'key esc'],  // and from the guest, answered by the host
  [2500, 'host', 'key N'],
  [2600, 'host', 'key up'],  // the host's arrow: player 1 goes up, out of the way
  [2750, 'guest', 'key s'],  // the guest's S: player 2 serves; player 1 misses
  [3200, 'both', 'dump miss3.json'],
  [3250, 'guest', 'key enter'],
  [3350, 'host', 'key a'],  // player 1 away again
  [3450, 'guest', 'key down'],  // player 2 moves down a little and stops
  [3480, 'guest', 'key end'],
  [3550, 'guest', 'key \\'],  // the last ball, served with player 2's own key
  [4000, 'both', 'dump result.json'],
  [4050, 'host', 'key enter'],  // back to the title
  [4200, 'both', 'dump title.json'],
];

// One side's script of `steps`: its commands at their polls, then waits up to `lastPoll`.
export function scriptFor(side, steps, lastPoll) {
  let text = '';
  let passed = 0;
  for (const [poll, who, command] of steps) {
    if (who !== side && who !== 'both') continue;
    if (poll - 1 > passed) {
      text += `wait ${poll - 1 - passed}\n`;
      passed = poll - 1;
    }
    text += `${command}\n`;
  }
  if (lastPoll > passed) text += `wait ${lastPoll - passed}\n`;
  return text;
}

// The names of the match's dumps.
export const kDumpNames = kMatchSteps.filter(([, , c]) => c.startsWith('dump ')).map(([, , c]) => c.slice(5));

// The polls each side's script lasts: the host's ends the game for both, the guest's later.
export const kLastPoll = { host: 4300, guest: 5300 };

// Asserts that two sides' dumps ({ name: text }) are the whole match, the same at every dump,
// and that the guest's keys steered player 2 and the host's player 1.
export function expectTheSameMatch(dumps, otherDumps) {
  assert.deepEqual(Object.keys(dumps).sort(), kDumpNames.slice().sort());
  for (const name of kDumpNames) assert.equal(dumps[name], otherDumps[name], `${name} differs`);
  const expected = [
    ['serve1.json', 2, 'Player 1 has the ball!', 'ballHolder', 1],
    ['miss1.json', 11, 'PLAYER 2 MISSED THE BALL!', 'p1Goals', 1],
    ['miss2.json', 11, 'PLAYER 1 MISSED THE BALL!', 'p2Goals', 1],
    ['question1.json', 12, 'Exit to main menu? (Y/N)', 'roundNo', 2],
    ['miss3.json', 11, 'PLAYER 1 MISSED THE BALL!', 'p2Goals', 2],
    ['result.json', 11, 'GAME OVER! Player 2 is the winner!', 'roundNo', 4],
    ['title.json', 2, '1 Player', 'menuChoice', 1],
  ];
  for (const [name, row, text, field, value] of expected) {
    const dump = JSON.parse(dumps[name]);
    assert.ok(dump.text[row - 1].includes(text), `${name} row ${row}: ${dump.text[row - 1]}`);
    assert.equal(dump[field], value, `${name} ${field}`);
  }
}
