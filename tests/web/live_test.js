// The live drill: eight pages at the title, the projector and the teacher's page; the teacher
// starts a live drill of three drills; every page shows each drill's reference within 100 ms
// of the others (read from the screen); the pages answer at different moments, some wrong;
// the projector shows the right answers in the order they came; a page closed in drill 2 is
// shown as gone; the final standings and RESULTS.CSV agree with what was typed.
'use strict';
const lib = require('./lib.js');

lib.requirements();
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const run = lib.serverAndBrowser(test);
const NAMES = ['Ann', 'Ben', 'Cy', 'Dee', 'Eve', 'Fay', 'Gus', 'Hal'];
const SKEW_MS = 100;

async function waitFor(page, fn, ...args) {
  await page.waitForFunction(fn, { timeout: lib.waitMs, polling: 'mutation' }, ...args);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Each page notes, on its own clock (which every page on this machine shares), the moment
// each drill's reference first stood on its screen.
async function watchDrills(game) {
  await game.page.evaluate(() => {
    window.quarnDrills = {};
    const screen = document.getElementById('screen');
    const look = () => {
      const rows = screen.children;
      if (rows.length < 6) return;
      const m = /^DRILL # (\d+) /.exec(rows[1].textContent.substr(16));
      const reference = rows[5].textContent.substr(11, 20).trim();
      if (!m || reference === '' || window.quarnDrills[m[1]]) return;
      window.quarnDrills[m[1]] = { at: Date.now(), reference };
    };
    new MutationObserver(look).observe(screen, {
      childList: true, subtree: true, characterData: true,
    });
  });
}

async function drillSeen(game, drill) {
  await waitFor(game.page, (d) => window.quarnDrills[d] !== undefined, String(drill));
  return game.page.evaluate((d) => window.quarnDrills[d], String(drill));
}

async function projectorLive(projector) {
  return projector.evaluate(() => ({
    title: document.getElementById('live-drill').textContent,
    order: [...document.getElementById('live-order').children]
      .map((li) => [...li.children].map((c) => c.textContent)),
    standings: [...document.getElementById('live-standings').children]
      .map((li) => ({ cells: [...li.children].map((c) => c.textContent), top: li.className })),
  }));
}

function results(folder) {
  const file = path.join(folder, 'RESULTS.CSV');
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').split('\r\n').filter((l) => l !== '').slice(1)
    .map((l) => l.split(','));
}

test('a live drill of three drills, for eight pages, on the projector and the teacher\'s page',
     async () => {
  const games = [];
  for (const name of NAMES) {
    const game = await lib.GamePage.open(run.browser, run.server.url, undefined, name);
    games.push(game);
  }
  for (const game of games) {
    await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
    await watchDrills(game);
  }
  const projector = await run.browser.newPage();
  await projector.goto(`${run.server.url}scores`);
  const teacher = await run.browser.newPage();
  await teacher.setViewport({ width: 1280, height: 1000 });
  const signIn = await run.server.teacher();
  await teacher.goto(signIn.url);
  await lib.signIn(teacher, signIn.key);
  await waitFor(teacher, (n) => document.getElementById('players').children.length === n,
                NAMES.length);

  // The teacher starts it.
  await teacher.evaluate(() => {
    document.getElementById('live-drills').value = '3';
  });
  await teacher.click('#live-start');
  // In front, as on the projector's machine: a page behind others has its timers slowed.
  await projector.bringToFront();

  // Who answers when, and what: a word per page per drill (true: right), in the order typed.
  const plan = [
    [[2, true], [0, true], [5, false], [1, true], [7, false], [3, true], [6, true], [4, false]],
    [[4, true], [6, false], [1, true], [0, true], [3, false], [2, true], [5, true]],
    [[5, true], [3, true], [0, false], [2, true], [6, true], [1, true], [4, true]],
  ];
  const CLOSED = 7;  // closes in drill 2, before answering
  const totals = new Map(NAMES.map((n) => [n, 0]));
  const rights = new Map(NAMES.map((n) => [n, 0]));
  let closed = false;

  for (let drill = 1; drill <= 3; drill++) {
    const taking = games.filter((g, i) => !(closed && i === CLOSED));
    const seen = await Promise.all(taking.map((g) => drillSeen(g, drill)));
    const references = new Set(seen.map((s) => s.reference));
    assert.equal(references.size, 1, `drill ${drill}: one reference, not ${[...references]}`);
    const times = seen.map((s) => s.at);
    const skew = Math.max(...times) - Math.min(...times);
    console.log(`# drill ${drill}: the ${taking.length} pages showed it within ${skew} ms`);
    assert.ok(skew <= SKEW_MS, `drill ${drill}: the pages started ${skew} ms apart`);
    const reference = [...references][0];
    const word = lib.firstWord(run.folder, reference);
    assert.ok(word, `no verse ${reference} in the bank`);

    // The projector: the drill, its reference and the countdown, and no answers yet.
    await waitFor(projector, (d) => document.getElementById('live-drill').textContent ===
                                    `DRILL ${d} OF 3`, drill);
    assert.equal(await projector.evaluate(() =>
      document.getElementById('live-reference').textContent), reference);

    if (drill === 2) {
      await games[CLOSED].page.close();
      closed = true;
    }
    const order = [];
    for (const [index, right] of plan[drill - 1]) {
      const game = games[index];
      await game.type(right ? word : `${word}X`);
      await game.press('Enter');
      await game.waitText(16, right ? 18 : 16, right ? 'CORRECT' : 'INCORRECT');
      if (right) {
        const points = Number((await game.row(18)).substr(20, 5).trim());
        order.push([NAMES[index], String(points)]);
        totals.set(NAMES[index], totals.get(NAMES[index]) + points);
        rights.set(NAMES[index], rights.get(NAMES[index]) + 1);
      }
      await sleep(150);
    }

    // Every page answered: the results and the standings, the right answers in their order.
    if (drill < 3) {
      await waitFor(projector, () => document.getElementById('live-order').children.length > 0);
      const shown = await projectorLive(projector);
      assert.deepEqual(shown.order, order, `drill ${drill}: the order of the right answers`);
      // Each page shows its place under its result.
      await taking[0].waitText(21, 9, 'YOUR PLACE');
    }
    if (drill === 2) {
      const gone = (await projectorLive(projector)).standings
        .find((s) => s.cells[1] === NAMES[CLOSED]);
      assert.equal(gone.cells[3], 'GONE');
      await waitFor(teacher, (name) => [...document.getElementById('live-players').children]
        .some((r) => r.children[0].textContent === name && r.children[1].textContent === 'gone'),
      NAMES[CLOSED]);
    }
  }

  // The end: the final standings, the first three marked, as typed.
  await waitFor(projector, () => document.getElementById('live-drill').textContent ===
                                 'FINAL STANDINGS');
  const final = await projectorLive(projector);
  const shownTotals = new Map(final.standings.map((s) => [s.cells[1], Number(s.cells[2])]));
  assert.deepEqual(shownTotals, totals);
  const byTotal = [...totals.values()].sort((a, b) => b - a);
  for (const s of final.standings) {
    const place = Number(s.cells[0]);
    assert.equal(place, byTotal.indexOf(Number(s.cells[2])) + 1, `the place of ${s.cells[1]}`);
    assert.equal(s.top === 'top', place <= 3, `${s.cells[1]} marked among the first three`);
  }
  await games[0].waitText(2, 11, ' LIVE DRILL IS OVER ');

  // RESULTS.CSV: one record a player, a live drill's, with what was typed.
  let records = [];
  for (let i = 0; i < 100 && records.length < NAMES.length; i++) {
    records = results(run.folder).filter((r) => r[10] === 'yes');
    await sleep(50);
  }
  assert.equal(records.length, NAMES.length);
  for (const r of records) {
    assert.equal(Number(r[5]), totals.get(r[1]), `${r[1]}'s total`);
    assert.equal(Number(r[7]), rights.get(r[1]), `${r[1]}'s right answers`);
    assert.equal(r[11], '3');
  }
  for (const game of games) if (game !== games[CLOSED]) assert.deepEqual(game.errors, []);
});
