// An on-screen keyboard over the foot of a phone's or tablet's window, played with a stand-in
// for the browser's visual viewport (the part of the window the keyboard leaves in sight): the
// drill's reference, its answer, its result and its menu all stay inside that part, at phone
// and iPad landscape sizes, with the part scrolled down the window and above the server's line
// for the player, and the screen is as it was once the keyboard has gone.
'use strict';
const lib = require('./lib.js');

lib.requirements();
const test = require('node:test');
const assert = require('node:assert/strict');

const run = lib.serverAndBrowser(test);

// A page whose window.visualViewport is a stand-in that keyboard(height, top) moves and
// resizes as a browser does when its keyboard comes (height, the part's height; top, how far
// it is scrolled down the window) and goes (keyboard(null)).
async function openWithKeyboard(viewport) {
  const page = await run.browser.newPage();
  const errors = [];
  page.on('pageerror', (err) => errors.push(err.message));
  await page.evaluateOnNewDocument(() => {
    const vv = new EventTarget();
    Object.assign(vv, {
      offsetLeft: 0, offsetTop: 0, pageLeft: 0, pageTop: 0, scale: 1,
      width: window.innerWidth, height: window.innerHeight,
    });
    Object.defineProperty(window, 'visualViewport', { value: vv, configurable: true });
    window.keyboard = (height, top = 0) => {
      const moved = top !== vv.offsetTop;
      vv.width = window.innerWidth;
      vv.height = height === null ? window.innerHeight : height;
      vv.offsetTop = top;
      vv.pageTop = top;
      vv.dispatchEvent(new Event('resize'));
      if (moved) vv.dispatchEvent(new Event('scroll'));
    };
    // The game's socket, so that a line from the server can be played to the page.
    const Socket = window.WebSocket;
    window.WebSocket = function (...args) {
      window.gameSocket = new Socket(...args);
      return window.gameSocket;
    };
    window.WebSocket.prototype = Socket.prototype;
    Object.assign(window.WebSocket, { OPEN: Socket.OPEN, CLOSED: Socket.CLOSED });
  });
  await page.setViewport(viewport);
  await page.goto(run.server.url);
  const game = new lib.GamePage(page);
  game.errors = errors;
  await game.join('Mara');
  return game;
}

// The boxes of rows (from 1) and of the drawn screen, in CSS pixels of the window.
function boxes(page, rows) {
  return page.evaluate((wanted) => {
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, left: r.left, right: r.right };
    };
    const screen = document.getElementById('screen').children;
    return {
      rows: wanted.map((n) => [n, box(screen[n - 1])]),
      frame: box(document.getElementById('frame')),
      pixels: box(document.getElementById('pixels')),
    };
  }, rows);
}

// Puts the keyboard up (the part seen height high, top down the window) at a window size, and
// checks that rows lie inside the part seen (above foot, where something covers its foot),
// both as text and in the drawn picture.
async function checkSeen(game, viewport, height, top, rows, what, foot = top + height) {
  await game.page.setViewport(viewport);
  await game.page.evaluate((h, t) => window.keyboard(h, t), height, top);
  const got = await boxes(game.page, rows);
  const cell = (got.pixels.bottom - got.pixels.top) / 25;
  const at = `${what} at ${viewport.width} x ${viewport.height}, keyboard from ${top + height}`;
  assert.ok(got.frame.right - got.frame.left > 0.5 * viewport.width ||
            cell * 18 > 0.95 * (foot - top), `${at}: the screen is as large as fits (${cell})`);
  for (const [n, r] of got.rows) {
    const inside = r.top >= top - 0.5 && r.bottom <= foot + 0.5 && r.left >= -0.5 &&
                   r.right <= viewport.width + 0.5;
    assert.ok(inside, `${at}: row ${n} at ${JSON.stringify(r)}`);
    // The picture draws that row in the same place.
    const drawn = got.pixels.top + (n - 1) * cell;
    assert.ok(Math.abs(drawn - r.top) < 0.5, `${at}: row ${n} drawn at ${drawn}, not ${r.top}`);
  }
}

const SIZES = [
  // window, where the keyboard's top stands
  [{ width: 844, height: 390 }, 190], // a phone held sideways
  [{ width: 640, height: 360 }, 170], // a small one
  [{ width: 1194, height: 834 }, 422], // an iPad
  [{ width: 1024, height: 768 }, 400],
];
const MOBILE = { isMobile: true, hasTouch: true, deviceScaleFactor: 1 };

test('over an on-screen keyboard the reference, the answer and the menu stay in sight',
     async () => {
  const start = { ...SIZES[0][0], ...MOBILE };
  const game = await openWithKeyboard(start);
  await lib.toFirstDrill(game);
  await game.waitText(16, 8, 'PLEASE ENTER THE FIRST WORD');
  await game.page.evaluate(() => document.fonts.ready);
  const before = (await boxes(game.page, [])).frame;
  const reference = (await game.row(6)).substr(11, 20).trim();
  const word = lib.firstWord(run.folder, reference);
  await game.type(word.slice(0, 2));
  await game.waitText(12, 12, word.slice(0, 2).toUpperCase());

  // While the answer is typed: the reference, the answer and the prompt.
  for (const [size, keyboardTop] of SIZES) {
    await checkSeen(game, { ...size, ...MOBILE }, keyboardTop, 0, [6, 12, 16, 17], 'typing');
  }
  // The part seen scrolled down the window, as iOS does: it follows.
  await checkSeen(game, start, 190, 120, [6, 12, 16, 17], 'scrolled');
  await checkSeen(game, start, 190, 0, [6, 12], 'scrolled back');

  // The result and the menu under it.
  await game.type(word.slice(2));
  await game.press('Enter');
  await game.waitText(16, 18, 'CORRECT');
  await game.waitText(21, 10, 'press  C  for next drill');
  for (const [size, keyboardTop] of SIZES) {
    await checkSeen(game, { ...size, ...MOBILE }, keyboardTop, 0, [6, 12, 16, 18, 21, 22, 23],
                    'the menu');
  }

  // A line from the server for the player: the rows fit above it, all in sight.
  await game.page.setViewport(start);
  await game.page.evaluate(() => window.keyboard(190));
  await game.page.evaluate(() => window.gameSocket.onmessage(new MessageEvent('message', {
    data: JSON.stringify({ t: 'n', text: 'Your 998 is 12th; the list shows 10.' }),
  })));
  const line = await game.page.evaluate(() => {
    const r = document.getElementById('note').getBoundingClientRect();
    return { top: r.top, bottom: r.bottom };
  });
  assert.ok(line.bottom <= 190.5 && line.top > 100, `the line at ${JSON.stringify(line)}`);
  await checkSeen(game, start, 190, 0, [6, 12, 16, 18, 21, 22, 23], 'above the line', line.top);
  await game.page.evaluate(() => window.gameSocket.onmessage(new MessageEvent('message', {
    data: JSON.stringify({ t: 'n', text: '' }),
  })));
  await checkSeen(game, start, 190, 0, [6, 23], 'the line gone');
  assert.ok((await boxes(game.page, [23])).rows[0][1].bottom > line.top, 'the room taken back');

  // The keyboard goes: the whole screen as it was.
  await game.page.setViewport(start);
  await game.page.evaluate(() => window.keyboard(null));
  assert.deepEqual((await boxes(game.page, [])).frame, before);
  assert.deepEqual(game.errors, []);
  await game.page.close();
});

test('the name form keeps to the part the keyboard leaves', async () => {
  const page = await run.browser.newPage();
  await page.evaluateOnNewDocument(() => {
    const vv = new EventTarget();
    Object.assign(vv, { offsetLeft: 0, offsetTop: 0, scale: 1, width: 844, height: 190 });
    Object.defineProperty(window, 'visualViewport', { value: vv, configurable: true });
  });
  await page.setViewport({ width: 844, height: 390, ...MOBILE });
  await page.goto(run.server.url);
  await new lib.GamePage(page).waitNameForm();
  const form = await page.evaluate(() => {
    const r = document.getElementById('join').getBoundingClientRect();
    return { top: r.top, bottom: r.bottom };
  });
  assert.ok(form.top >= 0 && form.bottom <= 190, `the form at ${JSON.stringify(form)}`);
  await page.close();
});
