// Makes the README's pictures of the page from the real program: `quarn-drill --serve` played
// in Debian's chromium, the title and a drill with half its answer typed, saved as
// docs/images/browser-title.png and browser-drill.png.
//
//     QUARN_DRILL=$PWD/build/test/src/quarn-drill \
//     NODE_PATH=$PWD/build/test/tests/web-modules/node_modules \
//         node tests/web/screenshots.js
'use strict';
const lib = require('./lib.js');

lib.requirements();
const path = require('node:path');

async function main() {
  const folder = lib.playingFolder();
  const server = await lib.startServer(folder);
  const browser = await lib.launchBrowser();
  try {
    const game = await lib.GamePage.open(browser, server.url, { width: 1280, height: 800 });
    const shot = async (name) => {
      await game.page.evaluate(() => document.fonts.ready);
      const file = path.join(lib.repo, 'docs', 'images', name);
      await game.page.screenshot({ path: file, type: 'png' });
      console.log(`wrote ${file}`);
    };
    await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
    await shot('browser-title.png');
    await game.press('KeyX');
    await game.waitText(23, 9, ' PRESS ANY KEY TO CONTINUE ');
    await game.press('KeyX');
    await game.waitText(10, 8, 'HOW MANY PLAYERS, 1 OR 2 ?');
    await game.type('1');
    await game.waitText(12, 15, 'BIBLE READY ?');
    await game.press('KeyX');
    await game.waitText(16, 8, 'PLEASE ENTER THE FIRST WORD');
    const reference = (await game.row(6)).substr(11, 20).trim();
    const word = lib.firstWord(folder, reference) || '';
    await game.type(word.slice(0, Math.ceil(word.length / 2)).toLowerCase());
    // The countdown a little way down, as a player sees it while looking the verse up.
    await game.waitText(6, 2, 'POINTS');
    await game.page.waitForFunction(() => {
      const row = document.getElementById('screen').children[6].textContent;
      const n = Number(row.substr(1, 5).trim());
      return n > 0 && n <= 97;
    }, { timeout: 20000 });
    await shot('browser-drill.png');
  } finally {
    await browser.close();
    await server.stop();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
