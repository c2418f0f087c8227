// Makes the README's pictures of the page from the real program: `quarn-drill --serve` played
// in Debian's chromium, the title and a drill with half its answer typed, saved as
// docs/images/browser-title.png and browser-drill.png, the drill again in a Chromebook's
// window, at 4K and on a phone (browser-chromebook.png, browser-4k.png, browser-phone.png), and
// on a phone held sideways with its keyboard up (browser-phone-keyboard.png); then, with a
// class's list and results in the folder, the projector's list at 1920 x 1080 and the teacher's
// page while that drill is played, saved as classroom-projector.png and classroom-teacher.png.
//
//     QUARN_DRILL=$PWD/build/test/src/quarn-drill \
//     NODE_PATH=$PWD/build/test/tests/web-modules/node_modules \
//         node tests/web/screenshots.js
'use strict';
const lib = require('./lib.js');

lib.requirements();
const fs = require('node:fs');
const path = require('node:path');

// A list and results as a lesson leaves them.
const LIST = [
  ['Ruth', '12-24-26', 1006], ['Boaz', '12-24-26', 998], ['Naomi', '12-24-26', 991],
  ['Mara', '12-24-26', 975], ['Jesse', '12-23-26', 960], ['Obed', '12-23-26', 948],
  ['Orpah', '12-23-26', 930], ['Elimelech of Bethlehem', '12-23-26', 904],
];
const RESULTS = [
  'time,joining name,players,player 1,player 2,score 1,score 2,right 1,right 2,entered list',
  '2026-12-24T09:12:40+01:00,Ruth,1,,,1006,,10,,yes',
  '2026-12-24T09:13:02+01:00,Boaz,1,,,998,,10,,yes',
  '2026-12-24T09:14:31+01:00,Mahlon,2,Mahlon,Chilion,412,-50,5,1,no',
];

const image = (name) => path.join(lib.repo, 'docs', 'images', name);

async function main() {
  const folder = lib.playingFolder();
  const server = await lib.startServer(folder);
  const browser = await lib.launchBrowser();
  try {
    const game = await lib.GamePage.open(browser, server.url, { width: 1280, height: 800 },
                                         'Naomi');
    const shot = async (name) => {
      await game.page.evaluate(() => document.fonts.ready);
      const file = image(name);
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

    // The drill at other windows: a Chromebook's, 4K, a phone upright.
    const sizes = [
      ['browser-chromebook.png', { width: 1366, height: 683 }],
      ['browser-4k.png', { width: 3840, height: 2160 }],
    ];
    for (const [name, viewport] of sizes) {
      await game.page.setViewport(viewport);
      await game.page.waitForFunction((w) => Math.abs(document.getElementById('frame')
        .getBoundingClientRect().width - Math.min(w.width, w.height * 1.6)) < 1, {}, viewport);
      await shot(name);
    }
    await game.page.setViewport({ width: 1280, height: 800 });

    // A phone upright, in a game of its own (a phone's viewport is a new page).
    const phone = await lib.GamePage.open(browser, server.url, {
      width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
    }, 'Ruth');
    await lib.toFirstDrill(phone);
    await phone.waitText(16, 8, 'PLEASE ENTER THE FIRST WORD');
    const phoneWord = lib.firstWord(folder, (await phone.row(6)).substr(11, 20).trim()) || '';
    await phone.type(phoneWord.slice(0, 3).toLowerCase());
    await phone.waitText(12, 12, phoneWord.slice(0, 3).toUpperCase());
    await phone.page.evaluate(() => document.fonts.ready);
    await phone.page.screenshot({ path: image('browser-phone.png'), type: 'png' });
    console.log(`wrote ${image('browser-phone.png')}`);
    await phone.page.close();

    // A phone held sideways with its keyboard up: the browser's visual viewport played by a
    // stand-in that leaves the top 190 of its 390 pixels in sight, and a picture of a keyboard
    // over the rest, as the phone would draw it.
    const landscape = await browser.newPage();
    await landscape.evaluateOnNewDocument(() => {
      const vv = new EventTarget();
      Object.assign(vv, { offsetLeft: 0, offsetTop: 0, scale: 1, width: 844, height: 390 });
      Object.defineProperty(window, 'visualViewport', { value: vv, configurable: true });
      window.keyboard = (height) => {
        vv.height = height;
        vv.dispatchEvent(new Event('resize'));
      };
    });
    await landscape.setViewport({
      width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
    });
    await landscape.goto(server.url);
    const sideways = new lib.GamePage(landscape);
    await sideways.join('Boaz');
    await lib.toFirstDrill(sideways);
    await sideways.waitText(16, 8, 'PLEASE ENTER THE FIRST WORD');
    const sidewaysWord =
      lib.firstWord(folder, (await sideways.row(6)).substr(11, 20).trim()) || '';
    await sideways.type(sidewaysWord.slice(0, 3).toLowerCase());
    await sideways.waitText(12, 12, sidewaysWord.slice(0, 3).toUpperCase());
    await landscape.waitForFunction(() => {
      const n = Number(document.getElementById('screen').children[6].textContent.substr(1, 5));
      return n > 0 && n <= 97;
    }, { timeout: 20000 });
    await landscape.evaluate(() => {
      window.keyboard(190);
      const pad = document.createElement('div');
      pad.style.cssText = 'position:fixed;left:0;right:0;top:190px;bottom:0;z-index:9;' +
        'background:#2b2b2f;display:flex;flex-direction:column;justify-content:space-evenly;' +
        'padding:6px 10px;box-sizing:border-box;font:20px sans-serif;color:#eee';
      for (const row of ['QWERTYUIOP', 'ASDFGHJKL', '\u21e7ZXCVBNM\u232b', ' ']) {
        const line = document.createElement('div');
        line.style.cssText = 'display:flex;justify-content:center;gap:7px';
        for (const k of row === ' ' ? ['123', 'space', '\u23ce'] : [...row]) {
          const key = document.createElement('span');
          key.textContent = k;
          key.style.cssText = 'background:#55555b;border-radius:6px;height:36px;' +
            `line-height:36px;text-align:center;min-width:${k === 'space' ? 380 : 64}px`;
          line.appendChild(key);
        }
        pad.appendChild(line);
      }
      document.body.appendChild(pad);
    });
    await landscape.evaluate(() => document.fonts.ready);
    await landscape.screenshot({ path: image('browser-phone-keyboard.png'), type: 'png' });
    console.log(`wrote ${image('browser-phone-keyboard.png')}`);
    await landscape.close();

    fs.appendFileSync(path.join(folder, 'TOP.DAT'),
                      LIST.map(([n, d, sc]) => `"${n}","${d}",${sc}\r\n`).join(''), 'latin1');
    fs.writeFileSync(path.join(folder, 'RESULTS.CSV'), `${RESULTS.join('\r\n')}\r\n`);
    const projector = await browser.newPage();
    await projector.setViewport({ width: 1920, height: 1080 });
    await projector.goto(new URL('scores', server.url).href);
    await projector.waitForFunction(() => [...document.querySelectorAll('#list .name')]
      .some((el) => el.textContent === 'Ruth'), { timeout: lib.waitMs });
    await projector.evaluate(() => document.fonts.ready);
    await projector.screenshot({ path: image('classroom-projector.png') });
    console.log(`wrote ${image('classroom-projector.png')}`);
    const teacher = await browser.newPage();
    await teacher.setViewport({ width: 1280, height: 1000 });
    const signIn = await server.teacher();
    await teacher.goto(signIn.url);
    await lib.signIn(teacher, signIn.key);
    await teacher.waitForFunction(() => document.getElementById('results').children.length === 3 &&
                                        document.getElementById('players').children.length === 1,
                                  { timeout: lib.waitMs });
    await teacher.evaluate(() => document.fonts.ready);
    await teacher.screenshot({ path: image('classroom-teacher.png') });
    console.log(`wrote ${image('classroom-teacher.png')}`);
  } finally {
    await browser.close();
    await server.stop();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
