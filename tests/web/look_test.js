// The title screen as a browser draws it, read back from screenshots: each line of the title
// in its own VGA colour (10, 11, 12 and 6) where that line stands, the screen filling the
// window in its middle with black around it, and, at every window size and zoom, the frame's
// double lines without a seam: every pixel row of a line across, and every pixel column of a
// line down, all one colour; and the keys of the browser's zoom and of full screen.
'use strict';
const lib = require('./lib.js');

lib.requirements();
const test = require('node:test');
const assert = require('node:assert/strict');

const run = lib.serverAndBrowser(test);

// The pixels of a PNG as RGBA rows, decoded by the browser itself.
async function pixels(png) {
  const page = await run.browser.newPage();
  const data = await page.evaluate(async (b64) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.width;
    canvas.height = img.height;
    const ctx = canvas.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const rgba = [...ctx.getImageData(0, 0, img.width, img.height).data];
    return { w: img.width, h: img.height, rgba };
  }, Buffer.from(png).toString('base64'));
  await page.close();
  return data;
}

// How often each colour appears in a rectangle of the picture.
function colours(pic, x0, y0, w, h) {
  const count = new Map();
  for (let y = y0; y < y0 + h; y++) {
    for (let x = x0; x < x0 + w; x++) {
      const i = (y * pic.w + x) * 4;
      const hex = `#${[0, 1, 2].map((k) => pic.rgba[i + k].toString(16).padStart(2, '0')).join('')}`
        .toUpperCase();
      count.set(hex, (count.get(hex) || 0) + 1);
    }
  }
  return count;
}

// Where the screen stands in the page, in CSS pixels.
function frameBox(page) {
  return page.evaluate(() => {
    const r = document.getElementById('frame').getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height };
  });
}

test('the title lines stand in their colours, the screen fills the window, black around it',
     async () => {
  const width = 1400;
  const height = 900;
  const game = await lib.GamePage.open(run.browser, run.server.url, { width, height });
  await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
  await game.page.evaluate(() => document.fonts.ready);
  await game.page.waitForFunction(() => document.getElementById('frame').classList
    .contains('picture'));
  const pic = await pixels(await game.page.screenshot({ type: 'png' }));
  assert.equal(pic.w, width);

  // 1400 x 900: limited by the width, 2.1875 CSS pixels for each of the screen's.
  const box = await frameBox(game.page);
  assert.deepEqual(box, { x: 0, y: 12.5, w: 1400, h: 875 });
  const cell = box.w / 40;
  const at = (n) => Math.round(n);
  const vga = { 3: '#00AAAA', 6: '#AA5500', 10: '#55FF55', 11: '#55FFFF', 12: '#FF5555' };
  const lines = [
    // row, column, length, colour
    [6, 12, 17, 10], // QUENDRIX SOFTWARE
    [9, 17, 8, 11], // PRESENTS
    [12, 5, 33, 12], // B I B L E   Q U A R N   D R I L L
    [21, 9, 25, 6], // PRESS ANY KEY TO CONTINUE
  ];
  for (const [row, col, length, colour] of lines) {
    const seen = colours(pic, at(box.x + (col - 1) * cell), at(box.y + (row - 1) * cell),
                         at(length * cell), at(cell));
    const want = vga[colour];
    assert.ok((seen.get(want) || 0) > length * 20,
              `colour ${colour} at row ${row}: ${JSON.stringify([...seen])}`);
    for (const [other, hex] of Object.entries(vga)) {
      if (Number(other) === colour) continue;
      assert.equal(seen.get(hex) || 0, 0, `colour ${other} at row ${row}`);
    }
  }
  // The frame's top line (row 4) in cyan, and nothing but black outside the screen.
  const frame = colours(pic, at(box.x + cell), at(box.y + 3 * cell), at(37 * cell), at(cell));
  assert.ok((frame.get(vga[3]) || 0) > 37 * 20, 'the cyan frame on row 4');
  // (The full-screen button stands in the window's corner.)
  const outside = [colours(pic, 0, 0, width, 12), colours(pic, 0, 888, width - 200, 12)];
  for (const area of outside) assert.deepEqual([...area.keys()], ['#000000']);
  await game.page.close();
});

// The device pixels of a rectangle of the page (CSS pixels), looked at in the page itself:
// for each pixel row and each pixel column, how many of its pixels are cyan, and its length.
async function cyanCounts(page, rect) {
  const png = await page.screenshot({ type: 'png', clip: rect, captureBeyondViewport: false });
  const look = await run.browser.newPage();
  const counts = await look.evaluate(async (b64) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.width;
    canvas.height = img.height;
    const ctx = canvas.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const d = ctx.getImageData(0, 0, img.width, img.height).data;
    const rows = new Array(img.height).fill(0);
    const cols = new Array(img.width).fill(0);
    for (let y = 0; y < img.height; y++) {
      for (let x = 0; x < img.width; x++) {
        const i = (y * img.width + x) * 4;
        if (d[i] === 0 && d[i + 1] === 0xaa && d[i + 2] === 0xaa) {
          rows[y]++;
          cols[x]++;
        }
      }
    }
    return { w: img.width, h: img.height, rows, cols };
  }, Buffer.from(png).toString('base64'));
  await look.close();
  return counts;
}

test('at every window size and zoom the screen fills the window and its lines have no seam',
     async () => {
  const windows = [
    // width, height, device pixels per CSS pixel (a phone's, or the browser's zoom)
    [390, 844, 3], // phone upright
    [844, 390, 3], // phone on its side
    [1366, 683, 1], // a Chromebook's window
    [1366 / 1.1, 683 / 1.1, 1.1], // the same at 110 %
    [1366 / 1.25, 683 / 1.25, 1.25],
    [1366 / 1.5, 683 / 1.5, 1.5],
    [1280 / 0.8, 800 / 0.8, 0.8], // 80 %
    [1920, 1080, 1],
    [3840, 2160, 1], // 4K
    [1920, 1080, 2], // 4K at 200 %
  ];
  const page = await run.browser.newPage();
  await page.goto(run.server.url);
  const game = new lib.GamePage(page);
  await game.join('Ruth');
  await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
  await page.evaluate(() => document.fonts.ready);
  for (const [w, h, dpr] of windows) {
    const width = Math.round(w);
    const height = Math.round(h);
    const what = `${width} x ${height} at ${dpr}`;
    await page.setViewport({ width, height, deviceScaleFactor: dpr });
    // Until the page has laid itself out for the new window.
    await page.waitForFunction((ww, wh) => {
      const r = document.getElementById('frame').getBoundingClientRect();
      const fit = Math.min(ww / 640, wh / 400);
      return window.innerWidth === ww && window.innerHeight === wh &&
             Math.abs(r.width - 640 * fit) < 0.5 && Math.abs(r.height - 400 * fit) < 0.5;
    }, { polling: 50 }, width, height);
    const box = await frameBox(page);
    const filled = Math.max(box.w / width, box.h / height);
    assert.ok(filled >= 0.9, `${what}: ${filled} of the limiting side`);
    assert.ok(box.w <= width + 0.5 && box.h <= height + 0.5,
              `${what}: inside the window: ${JSON.stringify(box)}`);
    const cell = box.w / 40;
    // Row 4's line across, columns 3-39, away from the corners; column 2's line down, rows
    // 6-16; each clipped inside its cells, so that every row or column seen crosses the line
    // or misses it whole.
    const across = await cyanCounts(page, {
      x: box.x + 2.2 * cell, y: box.y + 3 * cell, width: 36.6 * cell, height: cell,
    });
    const lit = across.rows.filter((n) => n > 0);
    assert.ok(lit.length >= 2, `${what}: the line across is drawn (${across.rows})`);
    for (const n of lit) assert.equal(n, across.w, `${what}: a row of the line across`);
    const down = await cyanCounts(page, {
      x: box.x + cell, y: box.y + 5.2 * cell, width: cell, height: 10.6 * cell,
    });
    const litDown = down.cols.filter((n) => n > 0);
    assert.ok(litDown.length >= 2, `${what}: the line down is drawn (${down.cols})`);
    for (const n of litDown) assert.equal(n, down.h, `${what}: a column of the line down`);
  }
  await page.close();
});

test('the zoom keys stay the browser\'s, F11 and the button put the page in full screen',
     async () => {
  const page = await run.browser.newPage();
  await page.evaluateOnNewDocument(() => {
    window.sentKeys = [];
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function (data) {
      const m = JSON.parse(data);
      if (m.k) window.sentKeys.push(m.k);
      return send.call(this, data);
    };
  });
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(run.server.url);
  const game = new lib.GamePage(page);
  await game.join('Obed');
  // The title goes on at any key the game is given: these give it none.
  await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
  for (const code of ['Equal', 'Minus', 'Digit0', 'NumpadAdd', 'NumpadSubtract']) {
    await game.press(code, 'Control');
  }
  // Full screen or not, as the document has it and as the button, told by its event, says.
  const full = (on) => page.waitForFunction((want) =>
    (document.fullscreenElement !== null) === want &&
    document.getElementById('full').textContent === (want ? 'Leave full screen' : 'Full screen'),
  { timeout: lib.waitMs }, on);
  await game.press('F11');
  await full(true);
  await game.press('F11');
  await full(false);
  await page.click('#full');
  await full(true);
  await page.click('#full');
  await full(false);
  assert.deepEqual(await page.evaluate(() => window.sentKeys), []);
  // The keys go to the game again after the button.
  await game.press('KeyX');
  await game.waitText(23, 9, ' PRESS ANY KEY TO CONTINUE ');
  assert.deepEqual(await page.evaluate(() => window.sentKeys), [[0, 120]]);
  await page.close();
});
