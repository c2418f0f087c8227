// The teacher's page at /teacher: nothing there without signing in with the key; the players now and the
// results of finished games by the names they joined with, shown as text; the results
// downloaded as the file holds them; a new list that keeps the old one as a numbered backup;
// the removal of exactly one entry. Every action asks first.
'use strict';
const lib = require('./lib.js');

lib.requirements();
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const run = lib.serverAndBrowser(test);
const MARKUP = '<img src=x onerror=alert(1)>';
// The list's pages show a name exactly as typed, as text.
const LISTED = MARKUP;

async function teacherKey() {
  return (await run.server.teacher()).key;
}

// The teacher's page; each confirmation it asks is answered by the next of answers (true
// accepts), and recorded in seen.dialogs.
async function openTeacher(answers = []) {
  const page = await run.browser.newPage();
  await page.setViewport({ width: 1280, height: 1000 });
  const seen = { dialogs: [], errors: [] };
  page.on('dialog', async (d) => {
    seen.dialogs.push(d.message());
    if (answers.shift()) await d.accept();
    else await d.dismiss();
  });
  page.on('pageerror', (err) => seen.errors.push(err.message));
  const teacher = await run.server.teacher();
  await page.goto(teacher.url);
  await lib.signIn(page, teacher.key);
  return { page, seen };
}

// The rows of one of the page's tables (players, places, results) as the texts of their cells.
function table(page, id) {
  return page.evaluate((which) => [...document.getElementById(which).children]
    .map((row) => [...row.children].map((c) => c.textContent)), id);
}

async function waitFor(page, fn, ...args) {
  await page.waitForFunction(fn, { timeout: lib.waitMs, polling: 'mutation' }, ...args);
}

async function waitAnswer(page) {
  await waitFor(page, () => !document.getElementById('answer').hidden);
  return page.evaluate(() => document.getElementById('answer').textContent);
}

function records(file) {
  return fs.readFileSync(file, 'latin1').split('\r\n').filter((line) => line !== '');
}

test('pupils by their joining names, as text, playing and finished; the results downloaded',
     async () => {
  const { page, seen } = await openTeacher();
  // The key is out of the address as soon as the page has it.
  assert.equal(new URL(page.url()).search, '');
  await waitFor(page, () => document.getElementById('results-head').children.length === 1);
  const quoted = '=1+2, "Q"';
  const pupils = await Promise.all([MARKUP, quoted].map(
    (name) => lib.GamePage.open(run.browser, run.server.url, { width: 800, height: 500 },
                                name)));
  // The server keeps 20 characters of a joining name.
  const joined = [MARKUP.slice(0, 20), quoted];
  await waitFor(page, (names) => {
    const shown = [...document.querySelectorAll('#players tr td:first-child')]
      .map((td) => td.textContent);
    return names.every((n) => shown.includes(n));
  }, joined);
  const playing = await table(page, 'players');
  assert.equal(playing.length, 2);
  for (const row of playing) assert.equal(row[1], 'title', `${row[0]} on the title`);

  const scores = await Promise.all([
    lib.playWholeGame(pupils[0], run.folder, MARKUP),
    lib.playWholeGame(pupils[1], run.folder, 'Boaz'),
  ]);

  // The finished games, newest first, by the names they joined with.
  await waitFor(page, () => document.getElementById('results').children.length === 2);
  const head = (await page.evaluate(() => [...document.querySelectorAll('#results-head th')]
    .map((th) => th.textContent)));
  assert.deepEqual(head, ['time', 'joining name', 'players', 'player 1', 'player 2', 'score 1',
                          'score 2', 'right 1', 'right 2', 'entered list', 'live drill',
                          'drills']);
  const results = (await table(page, 'results')).map((r) => [r[1], ...r.slice(2)]);
  assert.deepEqual(results.sort(), [
    [joined[0], '1', '', '', String(scores[0]), '', '10', '', 'yes', 'no', ''],
    // The file's guard before a formula is the spreadsheet's: the page shows the name.
    [quoted, '1', '', '', String(scores[1]), '', '10', '', 'yes', 'no', ''],
  ].sort());
  // The list names, on this page and on the projector's.
  await waitFor(page, (name) => [...document.querySelectorAll('#places td.name')]
    .some((td) => td.textContent === name), LISTED);
  const projector = await run.browser.newPage();
  await projector.goto(new URL('scores', run.server.url).href);
  await waitFor(projector, (name) => [...document.querySelectorAll('#list .name')]
    .some((el) => el.textContent === name), LISTED);
  assert.equal(await projector.evaluate(() => document.querySelectorAll('img').length), 0);
  await projector.close();

  // The download is the file as it stands, named as the folder names it.
  const downloads = lib.tempFolder('downloads');
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  // A click waits for the page to be drawn, which a page behind others is not.
  await page.bringToFront();
  await page.click('#download');
  const saved = path.join(downloads, 'RESULTS.CSV');
  for (let i = 0; !fs.existsSync(saved) && i < lib.waitMs / 50; i++) {
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.ok(fs.existsSync(saved), 'RESULTS.CSV downloaded');
  const csv = fs.readFileSync(saved, 'utf8');
  assert.equal(csv, fs.readFileSync(path.join(run.folder, 'RESULTS.CSV'), 'utf8'));
  assert.equal(csv.split('\r\n').length, 4, 'a header, two records, and the last line end');
  assert.ok(csv.includes(`,${joined[0]},`), csv);
  assert.ok(csv.includes(`,"'=1+2, ""Q""",`), csv);

  assert.equal(await page.evaluate(() => document.querySelectorAll('img').length), 0);
  assert.deepEqual(seen, { dialogs: [], errors: [] });
  for (const pupil of pupils) await pupil.page.close();
  await page.close();
});

test('"Start a new list" asks, then keeps the list as a numbered backup, never overwritten',
     async () => {
  const file = path.join(run.folder, 'TOP.DAT');
  fs.appendFileSync(file, '"Hand edit","12-24-26",7000\r\n', 'latin1');
  const old = fs.readFileSync(file);
  const supplied = fs.readFileSync(path.join(lib.repo, 'data', 'TOP.DAT'));
  const backups = () => fs.readdirSync(run.folder).filter((f) => /^TOP\.DAT./.test(f)).sort();
  const { page, seen } = await openTeacher([false, true, true]);
  await waitFor(page, () => document.querySelectorAll('#places tr').length > 0);

  // Dismissed: nothing; then accepted: the one backup.
  await page.click('#new-list');
  await page.click('#new-list');
  const first = /kept as (\S+)\.$/.exec(await waitAnswer(page));
  assert.ok(first, 'the answer names the backup');
  assert.deepEqual(backups(), [first[1]]);
  assert.deepEqual(fs.readFileSync(path.join(run.folder, first[1])), old);
  assert.deepEqual(fs.readFileSync(file), supplied);
  assert.equal(seen.dialogs.length, 2);
  assert.match(seen.dialogs[0], /new list.*numbered backup/i);

  // Again: a second backup, the first kept as it was.
  await page.evaluate(() => {
    document.getElementById('answer').hidden = true;
  });
  await page.click('#new-list');
  const second = /kept as (\S+)\.$/.exec(await waitAnswer(page));
  assert.notEqual(second[1], first[1]);
  assert.deepEqual(backups(), [first[1], second[1]].sort());
  assert.deepEqual(fs.readFileSync(path.join(run.folder, first[1])), old);
  assert.deepEqual(fs.readFileSync(path.join(run.folder, second[1])), supplied);
  assert.deepEqual(seen.errors, []);
  await page.close();
});

test('"Remove" asks, then takes exactly that entry out of the list', async () => {
  const file = path.join(run.folder, 'TOP.DAT');
  fs.appendFileSync(file, `"${MARKUP}","12-24-26",6000\r\n"TWIN","12-24-26",5000\r\n` +
                    '"TWIN","12-25-26",5000\r\n', 'latin1');
  const before = records(file);
  const { page, seen } = await openTeacher([false, true]);
  await waitFor(page, (name) => [...document.querySelectorAll('#places td.name')]
    .some((td) => td.textContent === name), LISTED);
  const shown = await table(page, 'places');
  const at = shown.findIndex((r) => r[1] === 'TWIN');
  assert.ok(at >= 0 && shown[at + 1][1] === 'TWIN', 'the twins side by side');
  const [place, name, score, date] = shown[at + 1];
  const buttons = await page.$$('#places button.remove');
  // Dismissed: nothing; then accepted.
  await buttons[at + 1].click();
  await buttons[at + 1].click();
  assert.equal(await waitAnswer(page),
               `Place ${place} ("${name}", ${score}) is removed from the list.`);
  assert.equal(seen.dialogs.length, 2);
  assert.ok(seen.dialogs[1].includes(`place ${place}`) && seen.dialogs[1].includes(date),
            seen.dialogs[1]);
  const removed = `"${name}","${date}",${score}`;
  assert.ok(before.includes(removed), `${removed} was in the file`);
  assert.deepEqual(records(file).sort(), before.filter((r) => r !== removed).sort());
  // The page shows the list without it.
  await waitFor(page, (n, d) => {
    const twins = [...document.querySelectorAll('#places tr')]
      .map((tr) => [...tr.children].map((td) => td.textContent)).filter((r) => r[1] === n);
    return twins.length === 1 && twins[0][3] !== d;
  }, name, date);
  assert.deepEqual(seen.errors, []);
  await page.close();
});

// Last: its wrong keys slow this client's keys down for a while.
test('every teacher path is 403 without the key and with a wrong one, and does nothing',
     async () => {
  const key = await teacherKey();
  const wrong = key.slice(0, -1) + (key.endsWith('0') ? '1' : '0');
  const own = run.server.url.replace(/\/$/, '');
  const list = fs.readFileSync(path.join(run.folder, 'TOP.DAT'));
  const backups = () => fs.readdirSync(run.folder).filter((f) => /^TOP\.DAT./.test(f)).sort();
  const before = backups();
  // Signed in before the wrong keys, which do not hold up a teacher signed in.
  const signIn = await fetch(`${own}/teacher/sign-in`, {
    method: 'POST', body: new URLSearchParams({ key }), headers: { Origin: own },
  });
  assert.equal(signIn.status, 200);
  const session = signIn.headers.get('set-cookie').split(';')[0];
  const paths = [
    ['GET', '/teacher/state'], ['GET', '/teacher/results.csv'], ['GET', '/teacher/results.json'],
    ['POST', '/teacher/new-list'], ['POST', '/teacher/remove'],
  ];
  const ways = [
    // how the key is given: a query, headers
    ['no key', '', {}],
    ['the key in the address', `?key=${key}`, {}],
    ['a wrong key in the header', '', { 'X-Quarn-Key': wrong }],
    ['a short key', '', { 'X-Quarn-Key': key.slice(0, 8) }],
    ['the key with more after it', '', { 'X-Quarn-Key': `${key}0` }],
    ['an empty key', '', { 'X-Quarn-Key': '' }],
  ];
  for (const [method, where] of paths) {
    for (const [how, query, headers] of ways) {
      const body = method === 'POST' ? 'place=1&score=1&name=x' : undefined;
      const r = await fetch(`${own}${where}${query}`, {
        method, body, headers: { Origin: own, ...headers }, redirect: 'manual',
      });
      // Refused, or, past a few wrong keys, not even looked at.
      assert.ok([403, 429].includes(r.status), `${method} ${where} with ${how}: ${r.status}`);
      if (r.status === 403) assert.equal(await r.text(), 'Forbidden.\n', `${how}`);
    }
  }
  // The actions need the server's own Origin as well as the key.
  for (const origin of [undefined, 'http://example.com', 'null']) {
    const headers = { Cookie: session };
    if (origin) headers.Origin = origin;
    const r = await fetch(`${own}/teacher/new-list`, { method: 'POST', headers });
    assert.equal(r.status, 403, `new-list from ${origin}`);
  }
  assert.deepEqual(fs.readFileSync(path.join(run.folder, 'TOP.DAT')), list);
  assert.deepEqual(backups(), before);
  // The session opens them.
  const r = await fetch(`${own}/teacher/state`, { headers: { Cookie: session } });
  assert.equal(r.status, 200);
  // Every wrong key is on the server's standard error, without the key.
  assert.match(run.server.stderr(),
               /warning: refused reason="a wrong teacher's key" client=127\.0\.0\.1 /);
  assert.ok(!run.server.stderr().includes(wrong));
  // A wrong key typed into the page (past the slow-down by now) is told as the page's other
  // troubles are, and the page stays on its sign-in.
  const context = await run.browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto((await run.server.teacher()).url);
  await page.waitForSelector('#key', { visible: true, timeout: lib.waitMs });
  await page.type('#key', wrong);
  await page.keyboard.press('Enter');
  await waitFor(page, () => !document.getElementById('sign-in-answer').hidden);
  const told = await page.evaluate(() => {
    const look = (id) => {
      const s = getComputedStyle(document.getElementById(id));
      return { color: s.color, background: s.backgroundColor, padding: s.padding };
    };
    document.getElementById('trouble').hidden = false;
    return { text: document.getElementById('sign-in-answer').textContent,
             answer: look('sign-in-answer'), trouble: look('trouble'),
             signedIn: !document.getElementById('signed-in').hidden };
  });
  assert.match(told.text, /^(That is not the teacher's key\.|Too many wrong keys: .*)$/);
  assert.deepEqual(told.answer, told.trouble);
  assert.notEqual(told.answer.background, 'rgba(0, 0, 0, 0)');
  assert.equal(told.signedIn, false);
  await context.close();
});
