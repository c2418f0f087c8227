// The title screen as a browser draws it, read back from a screenshot: each line of the title
// in its own VGA colour (10, 11, 12 and 6) where that line stands, the screen at a whole
// scale in the middle of the window, and black around it.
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

test('the title lines stand in their colours, at a whole scale, centred on black', async () => {
  const width = 1400;
  const height = 900;
  const game = await lib.GamePage.open(run.browser, run.server.url, { width, height });
  await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
  await game.page.evaluate(() => document.fonts.ready);
  const pic = await pixels(await game.page.screenshot({ type: 'png' }));
  assert.equal(pic.w, width);

  // 1400 x 900 holds the 640 x 400 screen twice.
  const scale = 2;
  const cell = 16 * scale;
  const left = (width - 40 * cell) / 2;
  const top = (height - 25 * cell) / 2;
  const vga = { 3: '#00AAAA', 6: '#AA5500', 10: '#55FF55', 11: '#55FFFF', 12: '#FF5555' };
  const lines = [
    // row, column, length, colour
    [6, 12, 17, 10], // QUENDRIX SOFTWARE
    [9, 17, 8, 11], // PRESENTS
    [12, 5, 33, 12], // B I B L E   Q U A R N   D R I L L
    [21, 9, 25, 6], // PRESS ANY KEY TO CONTINUE
  ];
  for (const [row, col, length, colour] of lines) {
    const seen = colours(pic, left + (col - 1) * cell, top + (row - 1) * cell, length * cell, cell);
    const want = vga[colour];
    assert.ok((seen.get(want) || 0) > length * 20,
              `colour ${colour} at row ${row}: ${JSON.stringify([...seen])}`);
    for (const [other, hex] of Object.entries(vga)) {
      if (Number(other) === colour) continue;
      assert.equal(seen.get(hex) || 0, 0, `colour ${other} at row ${row}`);
    }
  }
  // The frame's top line (row 4) in cyan, and nothing but black outside the screen.
  const frame = colours(pic, left + cell, top + 3 * cell, 37 * cell, cell);
  assert.ok((frame.get(vga[3]) || 0) > 37 * 20, 'the cyan frame on row 4');
  const outside = [
    colours(pic, 0, 0, width, top), colours(pic, 0, top + 25 * cell, width, top),
    colours(pic, 0, 0, left, height), colours(pic, left + 40 * cell, 0, left, height),
  ];
  for (const area of outside) assert.deepEqual([...area.keys()], ['#000000']);
});
