// The class guide's pictures of a live drill on the projector: during a drill and after it.
// Not a test: run it by hand (with QUARN_DRILL and NODE_PATH as the browser tests have them)
// to write docs/images/live-drill-during.png and live-drill-after.png.
'use strict';
const lib = require('./lib.js');

lib.requirements();
const path = require('node:path');

const NAMES = ['Ruth', 'Boaz', 'Naomi', 'Obed', 'Jesse'];
const image = (name) => path.join(lib.repo, 'docs', 'images', name);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function main() {
  const folder = lib.playingFolder();
  const server = await lib.startServer(folder);
  const browser = await lib.launchBrowser();
  try {
    const games = [];
    for (const name of NAMES) {
      const game = await lib.GamePage.open(browser, server.url, undefined, name);
      await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
      games.push(game);
    }
    const projector = await browser.newPage();
    await projector.setViewport({ width: 1920, height: 1080 });
    await projector.goto(new URL('scores', server.url).href);
    const teacher = await browser.newPage();
    const signIn = await server.teacher();
    await teacher.goto(signIn.url);
    await lib.signIn(teacher, signIn.key);
    await teacher.waitForFunction((n) => document.getElementById('players').children.length === n,
                                  { timeout: lib.waitMs }, NAMES.length);
    await teacher.evaluate(() => {
      document.getElementById('live-drills').value = '5';
    });
    await teacher.click('#live-start');
    // In front, as on the projector's machine: a page behind others has its timers slowed.
    await projector.bringToFront();
    await games[0].waitText(16, 8, 'PLEASE ENTER THE FIRST WORD');
    const reference = (await games[0].row(6)).substr(11, 20).trim();
    const word = lib.firstWord(folder, reference);
    const answer = async (game, right) => {
      await game.type(right ? word : 'AMEN');
      await game.press('Enter');
    };
    await sleep(2500);
    await answer(games[1], true);
    await sleep(1200);
    await answer(games[3], true);
    await sleep(1500);
    try {
      await projector.waitForFunction(() =>
        document.getElementById('live-answered').textContent.startsWith('2 OF'),
      { timeout: lib.waitMs });
    } catch (err) {
      console.log(await projector.evaluate(() => document.getElementById('live').textContent));
      for (const g of games) console.log((await g.rows()).join('|'));
      throw err;
    }
    await projector.evaluate(() => document.fonts.ready);
    await projector.screenshot({ path: image('live-drill-during.png') });
    console.log(`wrote ${image('live-drill-during.png')}`);
    await answer(games[0], true);
    await sleep(700);
    await answer(games[4], false);
    await sleep(500);
    await answer(games[2], true);
    try {
      await projector.waitForFunction(() =>
        document.getElementById('live-standings').children.length > 0, { timeout: lib.waitMs });
    } catch (err) {
      const { key } = await server.teacher();
      console.log(await (await fetch(new URL('teacher/state', server.url),
                                     { headers: { 'X-Quarn-Key': key } })).text());
      for (const g of games) console.log((await g.rows()).slice(5, 18).join('|'));
      console.log(server.stderr());
      throw err;
    }
    await projector.evaluate(() => document.fonts.ready);
    await projector.screenshot({ path: image('live-drill-after.png') });
    console.log(`wrote ${image('live-drill-after.png')}`);
  } finally {
    await browser.close();
    await server.stop();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
