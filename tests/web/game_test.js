// A whole one-player game played in a real browser and read from the page's `screen` element:
// the title, the instructions, the player count, ten drills answered from the verse bank, the
// final score, a place on the high-score list, and N at the play-again question, after which
// the page says the run has ended and the list on disk holds the name.
'use strict';
const lib = require('./lib.js');

lib.requirements();
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const run = lib.serverAndBrowser(test);

test('a one-player game from the title to the end of the run', async () => {
  const game = await lib.GamePage.open(run.browser, run.server.url);
  await game.waitText(6, 12, 'QUENDRIX SOFTWARE');
  await game.waitText(12, 5, 'B I B L E   Q U A R N   D R I L L');
  await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
  assert.equal((await game.rows()).length, 25);
  assert.equal((await game.cursor()).shown, false, 'no cursor on the title');
  await game.press('KeyX');
  await game.waitText(2, 5, 'BIBLE QUARN DRILL is based on the ');
  await game.waitText(23, 9, ' PRESS ANY KEY TO CONTINUE ');
  await game.press('KeyX');
  await game.waitText(10, 8, 'HOW MANY PLAYERS, 1 OR 2 ?');
  await game.type('1');
  await game.waitText(12, 15, 'BIBLE READY ?');
  await game.press('KeyX');

  let total = 0;
  for (let drill = 1; drill <= 10; drill++) {
    await game.waitText(2, 17, `DRILL # ${drill} `);
    await game.waitText(16, 8, 'PLEASE ENTER THE FIRST WORD');
    const reference = (await game.row(6)).substr(11, 20).trim();
    const word = lib.firstWord(run.folder, reference);
    assert.ok(word, `drill ${drill}: no verse [${reference}] in Quarn.Dat`);
    await game.type(drill % 2 ? word.toLowerCase() : word);
    await game.press('Enter');
    await game.waitText(18, 11, 'YOU SCORED');
    await game.waitText(16, 18, 'CORRECT');
    if (drill === 1) {
      // CORRECT blinks in red: the blink animation on its cells.
      const look = await game.page.evaluate(() => {
        const row = document.getElementById('screen').children[15];
        const span = [...row.children].find((s) => s.textContent.includes('CORRECT'));
        return { text: span.textContent.trim(), color: span.style.color,
                 animation: getComputedStyle(span).animationName };
      });
      assert.deepEqual(look, { text: 'CORRECT', color: 'rgb(170, 0, 0)',
                               animation: 'quarn-text-blink' });
    }
    const points = Number((await game.row(18)).substr(20, 5).trim());
    assert.ok(points >= 1 && points <= 101, `drill ${drill} scored ${points}`);
    total += points;
    assert.equal((await game.row(7)).substr(34, 5).trim(), String(total), `score after ${drill}`);
    if (drill < 10) {
      await game.waitText(21, 10, 'press  C  for next drill');
      await game.press('KeyC');
    }
  }

  await game.waitText(20, 11, ' QUARN DRILL IS OVER ');
  await game.press('KeyX');
  await game.waitText(8, 8, 'YOUR SCORE IS');
  assert.equal((await game.row(8)).substr(21, 6).trim(), String(total), 'final score');
  await game.waitText(10, 16, 'EXCELLENT !!');

  await game.waitText(16, 15, 'CONGRATULATIONS');
  await game.waitText(20, 10, 'NAME: ');
  // The line entry's cursor: an underline where the name goes, a block in insert mode.
  assert.equal(await game.waitCursor(), 'underline');
  assert.deepEqual(await game.cursorCell(), [20, 16]);
  await game.type('Ruth');
  await game.waitText(20, 16, 'Ruth');
  assert.deepEqual(await game.cursorCell(), [20, 20]);
  await game.press('Insert');
  await game.page.waitForFunction(() => document.getElementById('cursor').className === 'block');
  await game.press('Enter');
  await game.waitText(21, 10, 'Date(01-01-93): ');
  await game.type('12-24-26');
  await game.press('Enter');
  await game.waitText(5, 16, 'HIGH SCORES');
  await game.waitText(9, 5, 'RUTH');
  await game.waitText(9, 20, '12-24-26');
  await game.waitText(22, 12, 'PLAY AGAIN? Y OR N');
  await game.press('KeyN');
  await game.waitText(19, 4, 'I HOPE YOU ENJOYED');
  await game.waitState('ended');
  const notice = await game.notice();
  assert.ok(notice.shown);
  assert.match(notice.text, /run has ended/);
  assert.equal(notice.message, '', 'a normal end says nothing more');

  const list = fs.readFileSync(path.join(run.folder, 'TOP.DAT'), 'latin1');
  assert.match(list, new RegExp(`^"Ruth","12-24-26",${total}\\r?$`, 'm'));
  assert.deepEqual(game.errors, []);
});
