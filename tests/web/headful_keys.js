// Real X11 keys on a Spanish layout reach the page as a player's keyboard gives them: headful
// chromium under Xvfb (run by tools/headful-keys or the web.headful test), `setxkbmap es`, and
// `xdotool key` typing J o s ´ e in an answer and in the high-score name entry.
'use strict';
const lib = require('./lib.js');

lib.requirements();
const { execFileSync } = require('node:child_process');
const test = require('node:test');
const assert = require('node:assert/strict');

if (!process.env.DISPLAY) {
  console.log('skipped: no X display (run under xvfb-run)');
  process.exit(77);
}
for (const tool of ['setxkbmap', 'xdotool']) {
  try {
    execFileSync('which', [tool], { stdio: 'ignore' });
  } catch (err) {
    console.log(`skipped: no ${tool}`);
    process.exit(77);
  }
}

// The Spanish layout on every keyboard device: keys that xdotool sends come through the XTEST
// keyboard, whose own map the server takes over at each key, so setting the core keyboard's
// alone is undone by the first key. Ids that are no keyboard are refused, and skipped.
function spanishLayout() {
  for (let device = 2; device < 16; device++) {
    try {
      execFileSync('setxkbmap', ['-device', String(device), 'es'], { stdio: 'ignore' });
    } catch (err) {
      // not a keyboard
    }
  }
  execFileSync('setxkbmap', ['es']);
}

const run = {};
test.before(async () => {
  spanishLayout();
  run.folder = lib.playingFolder();
  run.server = await lib.startServer(run.folder);
  run.browser = await lib.launchBrowser({ headless: false });
});
test.after(async () => {
  if (run.browser) await run.browser.close();
  if (run.server) await run.server.stop();
});

// Keys by their X names, to the window that has the focus.
function xkeys(...names) {
  execFileSync('xdotool', ['key', '--delay', '40', ...names]);
}

// The Spanish layout's J o s ´ e: the ´ is the dead key right of Ñ.
const JOSE = ['shift+j', 'o', 's', 'dead_acute', 'e'];

test('J o s ´ e on a Spanish keyboard types José in an answer and in the name entry',
     async () => {
  const page = (await run.browser.pages())[0];
  await page.goto(run.server.url);
  const game = new lib.GamePage(page);
  const errors = [];
  page.on('pageerror', (err) => errors.push(err.message));
  await game.join('Ana');
  await page.bringToFront();
  const window = execFileSync('xdotool', ['search', '--onlyvisible', '--class', 'chromium'])
    .toString().trim().split('\n').pop();
  execFileSync('xdotool', ['windowfocus', '--sync', window]);
  await lib.toFirstDrill(game);
  await game.waitText(16, 8, 'PLEASE ENTER THE FIRST WORD');
  xkeys(...JOSE);
  await game.waitText(12, 12, 'JOSÉ ');
  for (let i = 0; i < 4; i++) xkeys('BackSpace');
  await game.waitText(12, 12, '    ');
  for (let drill = 1; drill <= 10; drill++) await lib.answerDrill(game, run.folder, drill);
  await game.waitText(20, 11, ' QUARN DRILL IS OVER ');
  await game.press('KeyX');
  await game.waitText(20, 10, 'NAME: ');
  xkeys(...JOSE, 'space', 'shift+p', 'dead_acute', 'e', 'r', 'e', 'z');
  await game.waitText(20, 10, 'NAME: José Pérez');
  assert.deepEqual(errors, []);
});
