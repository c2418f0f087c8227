// The name a player gives before the title: the form takes the keys while it is up and the game
// takes them after, and the browser remembers the name for the next visit.
'use strict';
const lib = require('./lib.js');

lib.requirements();
const test = require('node:test');
const assert = require('node:assert/strict');

const run = lib.serverAndBrowser(test);

function form(game) {
  return game.page.evaluate(() => ({
    shown: !document.getElementById('join').hidden,
    value: document.getElementById('name').value,
    focused: document.activeElement.id,
  }));
}

test('the name form comes first, keeps its keys from the game and the game\'s from it, ' +
     'and is filled with the last name on the next visit', async () => {
  const before = run.server.games();
  const game = await lib.GamePage.open(run.browser, run.server.url, undefined, null);
  await game.waitNameForm();
  assert.deepEqual(await form(game), { shown: true, value: '', focused: 'name' });
  // Keys the game would take (Esc ends a run) are the form's: nothing is sent, no game starts.
  await game.press('Escape');
  await game.type('Ruth Ann, the 3rd of 25 pupils');
  assert.equal((await form(game)).value, 'Ruth Ann, the 3rd of', 'at most 20 characters');
  assert.deepEqual(run.server.games().filter((pid) => !before.includes(pid)), []);
  await game.press('Enter');
  await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
  assert.equal((await form(game)).shown, false);
  // The game's keys from here on: they do not reach the name.
  await game.press('KeyZ');
  await game.waitText(23, 9, ' PRESS ANY KEY TO CONTINUE ');
  assert.equal((await form(game)).value, 'Ruth Ann, the 3rd of');
  assert.deepEqual(game.errors, []);

  // The next visit: the name is there, selected, so Enter plays with it or typing replaces it.
  // Leaving a game under way asks first.
  game.page.once('dialog', (d) => d.accept());
  await game.page.reload();
  await game.waitNameForm();
  assert.deepEqual(await form(game),
                   { shown: true, value: 'Ruth Ann, the 3rd of', focused: 'name' });
  await game.type('Boaz');
  assert.equal((await form(game)).value, 'Boaz');
  await game.press('Enter');
  await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
  assert.equal(await game.page.evaluate(() => localStorage.getItem('quarn.name')), 'Boaz');
  await game.page.close();
});
