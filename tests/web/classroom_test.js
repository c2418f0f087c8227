// A class on one server: pages that join and start together each get a game of their own
// verses, and a game left without keys ends after the server's bound, its page saying why.
'use strict';
const lib = require('./lib.js');

lib.requirements();
const test = require('node:test');
const assert = require('node:assert/strict');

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
