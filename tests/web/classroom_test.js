// A class on one server: pages that join and start together each get a game of their own
// verses; a game left without keys ends after the server's bound, its page saying why; a
// player whose new entry others pushed off the list is told under the screen where it stands.
'use strict';
const lib = require('./lib.js');

lib.requirements();
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const run = lib.serverAndBrowser(test);

test('8 pages joining and starting together draw 8 different first three drills', async () => {
  const pages = await Promise.all([...Array(8).keys()].map(
    (i) => lib.GamePage.open(run.browser, run.server.url, { width: 800, height: 500 },
                             `pupil ${i + 1}`)));
  const sequences = await Promise.all(pages.map(async (game) => {
    await lib.toFirstDrill(game);
    const drills = [];
    for (let drill = 1; drill <= 3; drill++) {
      drills.push(await lib.answerDrill(game, run.folder, drill));
    }
    return drills.join(' / ');
  }));
  assert.equal(new Set(sequences).size, 8, sequences.join('\n'));
  await Promise.all(pages.map((game) => game.page.close()));
});

test('a game with no key for --idle-minutes ends, and its page says why', async () => {
  const idle = await lib.startServer(lib.playingFolder(), ['--idle-minutes', '0.05']);
  try {
    const game = await lib.GamePage.open(run.browser, idle.url, undefined, 'Dozy');
    await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
    const games = idle.games();
    assert.equal(games.length, 1);
    await game.waitState('ended');
    const notice = await game.notice();
    assert.ok(notice.shown);
    assert.match(notice.text, /^This game ended after [0-9.]+ minutes? without a key\.$/);
    assert.equal(notice.message, '');
    assert.equal(notice.button, 'Play again');
    assert.deepEqual(await lib.untilGone(games, lib.waitMs), [], 'the game process is gone');
    // A new game with the same name, at once.
    await game.press('Enter');
    await game.waitText(6, 12, 'QUENDRIX SOFTWARE');
    await game.page.close();
  } finally {
    await idle.stop();
  }
});

test('a congratulated player whose entry is off the list shown is told where it stands',
     async () => {
  const game = await lib.GamePage.open(run.browser, run.server.url, undefined, 'Late');
  await lib.toFirstDrill(game);
  for (let drill = 1; drill <= 10; drill++) await lib.answerDrill(game, run.folder, drill);
  await game.waitText(20, 11, ' QUARN DRILL IS OVER ');
  await game.press('KeyX');
  await game.waitText(20, 10, 'NAME: ');
  const score = Number((await game.row(8)).substr(21, 6).trim());
  // Others take every place meanwhile.
  const others = [...Array(10).keys()].map((i) => `"Quick ${i}","12-24-26",${9000 + i}\r\n`);
  fs.appendFileSync(path.join(run.folder, 'TOP.DAT'), others.join(''), 'latin1');
  await game.type('Late');
  await game.press('Enter');
  await game.waitText(21, 10, 'Date(01-01-93): ');
  await game.press('Enter');
  await game.waitText(5, 16, 'HIGH SCORES');
  await game.page.waitForFunction(() => !document.getElementById('note').hidden,
                                  { timeout: lib.waitMs, polling: 'mutation' });
  assert.match(await game.note(), new RegExp(`^Your ${score} is \\d+th; the list shows 10$`));
  // The line goes with the run.
  await game.press('KeyN');
  await game.waitState('ended');
  await game.press('Enter');
  await game.waitText(6, 12, 'QUENDRIX SOFTWARE');
  assert.equal(await game.note(), null);
  await game.page.close();
});
