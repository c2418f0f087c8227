// Text that an input method composes: a dead key's accent (as Chromium on Linux reports it, a
// composition) and a word built up before it is committed reach the game only as the
// committed text, in an answer and in the high-score name entry. Compositions are made with
// the DevTools protocol, as an input method makes them.
'use strict';
const lib = require('./lib.js');

lib.requirements();
const test = require('node:test');
const assert = require('node:assert/strict');

const run = lib.serverAndBrowser(test);

// Types text as an input method does: each of steps shown as the composition so far, then
// committed as the last.
async function compose(session, ...steps) {
  const committed = steps.pop();
  for (const text of steps) {
    await session.send('Input.imeSetComposition',
                       { text, selectionStart: text.length, selectionEnd: text.length });
  }
  await session.send('Input.insertText', { text: committed });
}

// The keys the page sent to the game, recorded as they go out.
async function recordSent(page) {
  await page.evaluateOnNewDocument(() => {
    window.sentKeys = [];
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function (data) {
      try {
        const m = JSON.parse(data);
        if (m.k) window.sentKeys.push(m.k);
      } catch (err) {
        // not a key
      }
      return send.call(this, data);
    };
  });
}

async function openGame() {
  const page = await run.browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await recordSent(page);
  await page.goto(run.server.url);
  const game = new lib.GamePage(page);
  game.errors = [];
  page.on('pageerror', (err) => game.errors.push(err.message));
  await game.join('Ana');
  return { game, session: await page.target().createCDPSession() };
}

function sentSince(game, from) {
  return game.page.evaluate((n) => window.sentKeys.slice(n), from);
}

test('a dead key\'s accent and a composed word reach an answer only once committed',
     async () => {
  const { game, session } = await openGame();
  await lib.toFirstDrill(game);
  await game.waitText(16, 8, 'PLEASE ENTER THE FIRST WORD');
  const before = (await game.page.evaluate(() => window.sentKeys.length));
  await game.type('Jos');
  // Spanish ´ then e, as Chromium on Linux reports it.
  await compose(session, '´', 'é');
  // A word an input method builds letter by letter, then commits.
  await compose(session, 'g', 'ge', 'gen', 'gene');
  // A dead key that makes a letter of the code page's upper half.
  await compose(session, '¨', 'ü');
  const sent = await sentSince(game, before);
  assert.deepEqual(sent, [[0, 74], [0, 111], [0, 115], [0, 130], [0, 103], [0, 101], [0, 110],
                          [0, 101], [0, 129]], 'no interim text, no Backspace');
  // The answer entry shows its letters in capitals.
  await game.waitText(12, 12, 'JOSÉGENEÜ ');
  assert.deepEqual(game.errors, []);
  await game.page.close();
});

test('a dead key in the high-score name entry keeps the letter before it', async () => {
  const { game, session } = await openGame();
  await lib.toFirstDrill(game);
  for (let drill = 1; drill <= 10; drill++) await lib.answerDrill(game, run.folder, drill);
  await game.waitText(20, 11, ' QUARN DRILL IS OVER ');
  await game.press('KeyX');
  await game.waitText(20, 10, 'NAME: ');
  await game.type('Jos');
  await compose(session, '´', 'é');
  await game.type(' Mu');
  await compose(session, '~', 'ñ');
  await game.type('oz');
  await game.waitText(20, 10, 'NAME: José Muñoz');
  assert.deepEqual(game.errors, []);
  await game.page.close();
});
