// Salmos 23:1 of the Reina-Valera 1909 bank (JEHOVá) answered in a real browser as a Spanish
// keyboard types it: JEHOVA, jehová and JEHOVÁ (an Á the code page lacks) are each CORRECT,
// echoed in capitals; the typographic apostrophe a phone types is the bank's '.
'use strict';
const lib = require('./lib.js');

lib.requirements();
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const run = {};
test.before(async () => {
  run.folder = lib.playingFolder();
  // Every verse is Salmos 23:1, so whichever a drill draws is the one.
  const records = [];
  for (let id = 1; id <= 12; id++) records.push(`${id},"Salmos 23:1","JEHOV\xa0"\r\n`);
  records.push('0,"Reina Valera 1909","rv1909"\r\n');
  fs.writeFileSync(path.join(run.folder, 'Quarn.Dat'), Buffer.from(records.join(''), 'latin1'));
  run.server = await lib.startServer(run.folder);
  run.browser = await lib.launchBrowser();
});
test.after(async () => {
  if (run.browser) await run.browser.close();
  if (run.server) await run.server.stop();
});

// Each character as a key a keyboard with that letter gives: its key event carries the letter.
async function typeLetters(game, text) {
  const cdp = await game.page.createCDPSession();
  for (const ch of text) {
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key: ch, text: ch });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: ch });
  }
  await cdp.detach();
}

test('JEHOVA, jehová and JEHOVÁ are each right for JEHOVá', async () => {
  const game = await lib.GamePage.open(run.browser, run.server.url);
  await lib.toFirstDrill(game);
  let drill = 0;
  for (const answer of ['JEHOVA', 'jehová', 'JEHOVÁ']) {
    drill += 1;
    await game.waitText(2, 17, `DRILL # ${drill} `);
    await game.waitText(6, 12, 'Salmos 23:1');
    await typeLetters(game, answer);
    await game.waitText(12, 12, 'JEHOVA');
    await game.press('Enter');
    await game.waitText(16, 18, 'CORRECT');
    assert.ok(!(await game.row(16)).includes('INCORRECT'), `${answer} judged wrong`);
    await game.waitText(21, 10, 'press  C  for next drill');
    await game.press('KeyC');
  }
  await game.waitText(2, 17, 'DRILL # 4 ');
  await typeLetters(game, 'jehovah');
  await game.press('Enter');
  await game.waitText(16, 16, 'INCORRECT');
  await game.waitText(18, 11, 'CORRECT ANSWER IS JEHOVA');
  assert.deepEqual(game.errors, []);
  await game.page.close();
});
