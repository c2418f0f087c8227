// A paste in the browser arrives as a paste: it fills the answer it was pasted into, its line
// end ends nothing, and a paste at the next-drill menu (a q would leave the game) is dropped.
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
  const records = [];
  for (let id = 1; id <= 12; id++) records.push(`${id},"Ref ${id}","AMEN"\r\n`);
  fs.writeFileSync(path.join(run.folder, 'Quarn.Dat'), records.join(''));
  run.server = await lib.startServer(run.folder);
  run.browser = await lib.launchBrowser();
});
test.after(async () => {
  if (run.browser) await run.browser.close();
  if (run.server) await run.server.stop();
});

// The page's paste event, as a paste from the clipboard raises it.
async function paste(game, text) {
  await game.page.evaluate((t) => {
    const data = new DataTransfer();
    data.setData('text/plain', t);
    const target = document.activeElement || document.body;
    target.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
  }, text);
}

test('a paste fills the answer and never reaches the menu', async () => {
  const game = await lib.GamePage.open(run.browser, run.server.url);
  await lib.toFirstDrill(game);
  await game.waitText(16, 8, 'PLEASE ENTER THE FIRST WORD');
  await paste(game, 'amen\nqnq');
  await game.waitText(12, 12, 'AMENQNQ');
  for (let i = 0; i < 3; i++) await game.press('Backspace');
  await game.press('Enter');
  await game.waitText(16, 18, 'CORRECT');
  await game.waitText(21, 10, 'press  C  for next drill');
  await paste(game, 'qqqnnn');
  await game.press('KeyC');
  await game.waitText(2, 17, 'DRILL # 2 ');
  assert.deepEqual(game.errors, []);
});
