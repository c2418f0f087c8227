// The connection as the player sees it: a game that stands still still says it is there, a
// game that has stopped answering is said to have stalled within 10 seconds, and the words go
// once it answers again.
'use strict';
const lib = require('./lib.js');

lib.requirements();
const test = require('node:test');
const assert = require('node:assert/strict');

const run = lib.serverAndBrowser(test);
const STALLED = 'The connection to the game has stalled.';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

test('a still title is no stall; a stopped game is, within 10 s, until it goes on', async () => {
  const before = run.server.games();
  const game = await lib.GamePage.open(run.browser, run.server.url, undefined, 'Ruth');
  await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
  const pid = run.server.games().find((p) => !before.includes(p));
  assert.ok(pid, 'the game\'s process');
  // The title sends nothing of its own for longer than the page waits before it speaks.
  await sleep(9000);
  assert.equal(await game.note(), null, 'no stall while the game is there');
  process.kill(pid, 'SIGSTOP');
  const stopped = Date.now();
  try {
    await game.page.waitForFunction((t) => document.getElementById('note').textContent === t &&
                                           !document.getElementById('note').hidden,
                                    { timeout: 12000, polling: 200 }, STALLED);
    const took = Date.now() - stopped;
    console.log(`the page said the connection had stalled ${took} ms after the game stopped`);
    assert.ok(took <= 10000, `${took} ms`);
    assert.equal(await game.page.evaluate(() => document.getElementById('display').dataset.state),
                 'playing', 'the game may still go on');
  } finally {
    process.kill(pid, 'SIGCONT');
  }
  await game.page.waitForFunction(() => document.getElementById('note').hidden,
                                  { timeout: lib.waitMs, polling: 200 });
  // Keys reach it as before.
  await game.press('KeyX');
  await game.waitText(23, 9, ' PRESS ANY KEY TO CONTINUE ');
  assert.deepEqual(game.errors, []);
  await game.page.close();
});

// Whether closing the page asks first: the dialog it brings up is dismissed, and the page
// stays open.
async function asksBeforeLeaving(game) {
  let asked = false;
  const onDialog = async (d) => {
    if (d.type() === 'beforeunload') asked = true;
    await d.dismiss();
  };
  game.page.on('dialog', onDialog);
  await game.page.close({ runBeforeUnload: true });
  await sleep(500);
  game.page.off('dialog', onDialog);
  return asked && !game.page.isClosed();
}

test('leaving asks first only while a game is under way; a pull down is no reload',
     async () => {
  const game = await lib.GamePage.open(run.browser, run.server.url, undefined, 'Ruth');
  await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
  assert.equal(await game.page.evaluate(
    () => getComputedStyle(document.body).overscrollBehaviorY), 'none');
  assert.equal(await asksBeforeLeaving(game), false, 'at the title');
  const again = await lib.GamePage.open(run.browser, run.server.url, undefined, 'Ruth');
  await again.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
  await again.press('KeyX');
  await again.waitText(23, 9, ' PRESS ANY KEY TO CONTINUE ');
  assert.equal(await asksBeforeLeaving(again), true, 'past the title');
  await again.press('Escape');
  await again.waitState('ended');
  assert.equal(await asksBeforeLeaving(again), false, 'at the end');
});
