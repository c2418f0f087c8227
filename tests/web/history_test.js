// The teacher signs in as the server's printed line says: the teacher's address opened, the
// key typed into the page. Afterwards nothing the browser keeps holds the key: not its History
// database (read with sqlite3), not its session and tab files, not any other file of the
// profile.
'use strict';
const lib = require('./lib.js');

lib.requirements();
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

// Every file under dir.
function filesUnder(dir) {
  const out = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...filesUnder(full));
    else if (entry.isFile()) out.push(full);
  }
  return out;
}

test('after the teacher signs in and uses the page, the profile holds no key', async () => {
  const folder = lib.playingFolder();
  const server = await lib.startServer(folder);
  const profile = lib.tempFolder('profile');
  const browser = await lib.launchBrowser({ userDataDir: profile });
  let key;
  try {
    const teacher = await server.teacher();
    key = teacher.key;
    assert.match(key, /^[0-9a-f]{32}$/);
    const page = await browser.newPage();
    // As a teacher does: the address typed, then the key into the page.
    await page.goto(teacher.url);
    await lib.signIn(page, key);
    await page.waitForFunction(
      () => document.getElementById('list-title') !== null &&
            document.getElementById('no-players').textContent !== '',
      { timeout: lib.waitMs });
    await page.reload();
    await page.waitForFunction(() => !document.getElementById('signed-in').hidden,
                               { timeout: lib.waitMs });
    await page.goto(server.url);
    await page.goBack();
  } finally {
    // Closed, so that the profile's files are written out.
    await browser.close();
    await server.stop();
  }
  const history = path.join(profile, 'Default', 'History');
  assert.ok(fs.existsSync(history), 'the profile has a History database');
  const urls = execFileSync('sqlite3', [history, 'SELECT url FROM urls'], { encoding: 'utf8' });
  assert.match(urls, /\/teacher/, 'the History database holds the teacher\'s address');
  assert.ok(!urls.includes(key), `the History database holds the key: ${urls}`);
  const sessions = filesUnder(profile).filter((f) => /Sessions|Session_|Tabs_/.test(f));
  assert.ok(sessions.length > 0, 'the profile has session files');
  const ascii = Buffer.from(key, 'latin1');
  const utf16 = Buffer.from(key, 'utf16le');
  for (const file of filesUnder(profile)) {
    const bytes = fs.readFileSync(file);
    assert.ok(!bytes.includes(ascii) && !bytes.includes(utf16), `${file} holds the key`);
  }
});
