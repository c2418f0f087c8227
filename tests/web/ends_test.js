// Keys and ends of a run in a real browser: Alt+X on the instructions page is a key like any
// other; on a touch screen a tap brings up the keyboard, whose text reaches the game; Esc ends
// the run and the page offers a new one, which starts at the title; a closed page's game is
// gone within 2 seconds; a fatal error's report is shown; a game that vanishes leaves the page
// saying the connection is lost, with a way back; one player too many is told the game is full.
'use strict';
const lib = require('./lib.js');

lib.requirements();
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const run = lib.serverAndBrowser(test);

async function toInstructions(game) {
  await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
  await game.press('KeyX');
  await game.waitText(23, 9, ' PRESS ANY KEY TO CONTINUE ');
}

test('Alt+X on the instructions page goes on to the player count', async () => {
  const game = await lib.GamePage.open(run.browser, run.server.url);
  await toInstructions(game);
  await game.press('KeyX', 'Alt');
  await game.waitText(10, 8, 'HOW MANY PLAYERS, 1 OR 2 ?');
  await game.page.close();
});

test('a tap on a touch screen brings up the keyboard, and what it types reaches the game',
     async () => {
  const phone = { width: 800, height: 1200, hasTouch: true, isMobile: true };
  const game = await lib.GamePage.open(run.browser, run.server.url, phone);
  await toInstructions(game);
  await game.press('KeyX');
  await game.waitText(10, 8, 'HOW MANY PLAYERS, 1 OR 2 ?');
  await game.page.evaluate(() => document.activeElement.blur());
  await game.page.tap('#frame');
  assert.equal(await game.page.evaluate(() => document.activeElement.id), 'keys');
  // Text as an on-screen keyboard inserts it, with no key event of its own.
  await game.page.keyboard.sendCharacter('1');
  await game.waitText(12, 15, 'BIBLE READY ?');
  await game.page.close();
});

test('Esc ends the run; the page offers a new one, which starts at the title', async () => {
  const game = await lib.GamePage.open(run.browser, run.server.url);
  await toInstructions(game);
  await game.press('Escape');
  await game.waitText(19, 4, 'I HOPE YOU ENJOYED');
  await game.waitState('ended');
  const notice = await game.notice();
  assert.ok(notice.shown, 'the notice is shown');
  assert.match(notice.text, /run has ended/);
  assert.equal(notice.button, 'Play again');
  // The last screen stays readable under the notice.
  await game.waitText(19, 23, 'BIBLE QUARN DRILL');
  await game.press('Enter');
  await game.waitState('playing');
  await game.waitText(6, 12, 'QUENDRIX SOFTWARE');
  assert.equal((await game.notice()).shown, false);
  // And the button does the same.
  await game.press('KeyX');
  await game.waitText(23, 9, ' PRESS ANY KEY TO CONTINUE ');
  await game.press('Escape');
  await game.waitState('ended');
  await game.page.click('#again');
  await game.waitText(6, 12, 'QUENDRIX SOFTWARE');
  await game.page.close();
});

test('a closed page ends its game within 2 seconds', async () => {
  const before = run.server.games();
  const game = await lib.GamePage.open(run.browser, run.server.url);
  await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
  const mine = run.server.games().filter((pid) => !before.includes(pid));
  assert.equal(mine.length, 1, 'one game process for the page');
  await game.page.close();
  assert.deepEqual(await lib.untilGone(mine, 2000), [], 'the game process after 2 s');
});

test('a game that vanishes leaves the page saying so, and Reconnect starts anew', async () => {
  const before = run.server.games();
  const game = await lib.GamePage.open(run.browser, run.server.url);
  await toInstructions(game);
  const mine = run.server.games().filter((pid) => !before.includes(pid));
  assert.equal(mine.length, 1);
  process.kill(mine[0], 'SIGKILL');
  await game.waitState('lost');
  const notice = await game.notice();
  assert.match(notice.text, /connection .* lost/);
  assert.equal(notice.button, 'Reconnect');
  await game.page.click('#again');
  await game.waitText(6, 12, 'QUENDRIX SOFTWARE');
  await game.page.close();
});

test('a fatal error ends the run, and the page shows its report', async () => {
  const folder = lib.playingFolder();
  fs.rmSync(path.join(folder, 'Quarn.Dat'));
  const broken = await lib.startServer(folder);
  try {
    const game = await lib.GamePage.open(run.browser, broken.url);
    await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
    await game.press('KeyX');
    await game.waitText(24, 1, 'Hit any key to return to system');
    await game.press('KeyY');
    await game.waitState('ended');
    const notice = await game.notice();
    assert.match(notice.text, /run has ended/);
    assert.match(notice.message, /^File not found \(reading Quarn\.Dat in /);
    await game.page.close();
  } finally {
    await broken.stop();
  }
});

test('one player over --max-players is told that the game is full', async () => {
  const small = await lib.startServer(lib.playingFolder(), ['--max-players', '1']);
  try {
    const first = await lib.GamePage.open(run.browser, small.url);
    await first.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
    const second = await lib.GamePage.open(run.browser, small.url);
    await second.waitState('full');
    const notice = await second.notice();
    assert.match(notice.text, /game is full/);
    // Once the first player leaves, trying again plays.
    await first.page.close();
    await lib.untilGone(small.games(), 2000);
    await second.page.click('#again');
    await second.waitText(6, 12, 'QUENDRIX SOFTWARE');
    await second.page.close();
  } finally {
    await small.stop();
  }
});
