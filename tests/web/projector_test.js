// The high-score list for the projector at /scores: a change to TOP.DAT shows without a
// reload, a name shows as the characters it holds (markup too) and a long one is cut in its
// column, the players now are counted, and a list that cannot be read is said so.
'use strict';
const lib = require('./lib.js');

lib.requirements();
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const run = lib.serverAndBrowser(test);
// A list name shows exactly as the file keeps it, markup and all, as text.
const MARKUP = '<img src=x onerror=alert(1)>';

async function openProjector() {
  const page = await run.browser.newPage();
  await page.setViewport({ width: 1920, height: 1080 });
  const seen = { dialogs: [], errors: [] };
  page.on('dialog', async (d) => {
    seen.dialogs.push(d.message());
    await d.dismiss();
  });
  page.on('pageerror', (err) => seen.errors.push(err.message));
  await page.goto(new URL('scores', run.server.url).href);
  // A mark that a reload would lose.
  await page.evaluate(() => {
    window.notReloaded = true;
  });
  return { page, seen };
}

function places(page) {
  return page.evaluate(() => [...document.querySelectorAll('#list > [role=row]:not(.head)')]
    .map((row) => [...row.children].map((c) => c.textContent)));
}

async function waitFor(page, fn, ...args) {
  await page.waitForFunction(fn, { timeout: lib.waitMs, polling: 'mutation' }, ...args);
}

test('a hand edit of TOP.DAT shows without a reload; names are text, long ones cut', async () => {
  const { page, seen } = await openProjector();
  // The supplied list holds no scores.
  await waitFor(page, () => !document.getElementById('empty').hidden);
  assert.deepEqual(await places(page), []);

  const long = `  ${'METHUSELAH'.repeat(4)}`;
  const file = path.join(run.folder, 'TOP.DAT');
  const start = Date.now();
  fs.appendFileSync(file, `"${MARKUP}","12-24-26",9000\r\n` +
                    `"${long}","12-24-26",8999\r\n`, 'latin1');
  await waitFor(page, (name) => {
    const first = document.querySelector('#list > [role=row]:not(.head) .name');
    return first && first.textContent === name;
  }, MARKUP);
  console.log(`the projector showed the new entry ${Date.now() - start} ms after the edit`);
  const after = await places(page);
  assert.deepEqual(after[0], ['1', MARKUP, '9000', '12-24-26']);
  // Blanks kept, the whole name in the page, cut with an ellipsis where the column ends.
  assert.deepEqual(after[1], ['2', long, '8999', '12-24-26']);
  const cut = await page.evaluate(() => {
    const cell = document.querySelectorAll('#list > [role=row]:not(.head) .name')[1];
    const style = getComputedStyle(cell);
    return { overflow: style.textOverflow, whiteSpace: style.whiteSpace,
             cut: cell.scrollWidth > cell.clientWidth };
  });
  assert.deepEqual(cut, { overflow: 'ellipsis', whiteSpace: 'pre', cut: true });
  assert.equal(after.length, 2);
  assert.equal(await page.evaluate(() => document.getElementById('empty').hidden), true);
  assert.equal(await page.evaluate(() => document.querySelectorAll('img').length), 0);
  assert.equal(await page.evaluate(() => window.notReloaded), true);
  assert.deepEqual(seen, { dialogs: [], errors: [] });
  await page.close();
});

test('the players now are counted', async () => {
  const { page } = await openProjector();
  const playing = (n) => waitFor(page, (t) => document.getElementById('playing').textContent === t,
                                 n);
  await playing('0 players playing now');
  const game = await lib.GamePage.open(run.browser, run.server.url, undefined, 'Ruth');
  await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
  await playing('1 player playing now');
  await game.page.close();
  await playing('0 players playing now');
  await page.close();
});

test('a list that cannot be read is said so, and the list comes back once it can', async () => {
  const { page } = await openProjector();
  await waitFor(page, () => document.getElementById('playing').textContent !== '');
  assert.equal(await page.evaluate(() => document.getElementById('error').hidden), true);
  // Nobody may read it, the server's games' user included.
  const file = path.join(run.folder, 'TOP.DAT');
  const { mode } = fs.statSync(file);
  fs.chmodSync(file, 0);
  try {
    await waitFor(page, () => !document.getElementById('error').hidden);
    const error = await page.evaluate(() => document.getElementById('error').textContent);
    assert.match(error, /^The list cannot be read: .*TOP\.DAT/);
    assert.deepEqual(await places(page), []);
  } finally {
    fs.chmodSync(file, mode);
  }
  await waitFor(page, () => document.getElementById('error').hidden);
  await page.close();
});
