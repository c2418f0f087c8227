// Helpers of the browser tests: the real program serving from a playing folder of its own,
// Debian's chromium driven headless by puppeteer-core, and the game's screen read from the
// page's `screen` element. A test file that lacks the program, chromium or puppeteer-core
// exits 77, which CTest counts as skipped.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const repo = path.resolve(__dirname, '..', '..');
const chromium = '/usr/bin/chromium';
// Waits for the screen stretch on a slow or loaded machine (QUARN_SLOW times longer).
const slow = Number(process.env.QUARN_SLOW || 1);
const waitMs = 15000 * slow;

function skip(why) {
  console.log(`skipped: ${why}`);
  process.exit(77);
}

let puppeteer;
function requirements() {
  if (!process.env.QUARN_DRILL) skip('QUARN_DRILL names no program');
  if (!fs.existsSync(chromium)) skip(`no ${chromium} (apt-get install chromium)`);
  try {
    puppeteer = require('puppeteer-core');
  } catch (err) {
    skip('puppeteer-core is not installed (npm ci in tests/web)');
  }
}

const temps = [];
function tempFolder(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `quarn-web-${name}-`));
  temps.push(dir);
  return dir;
}
process.on('exit', () => {
  for (const dir of temps) fs.rmSync(dir, { recursive: true, force: true });
});

// A folder seeded with the supplied data files, as a class would keep one.
function playingFolder() {
  const dir = tempFolder('play');
  for (const f of fs.readdirSync(path.join(repo, 'data'))) {
    fs.copyFileSync(path.join(repo, 'data', f), path.join(dir, f));
  }
  return dir;
}

// The first word the verse bank of a folder holds for a reference.
function firstWord(folder, reference) {
  for (const line of fs.readFileSync(path.join(folder, 'Quarn.Dat'), 'latin1').split(/\r?\n/)) {
    const fields = line.split('"');
    if (fields[1] === reference) return fields[3];
  }
  return null;
}

// The process ids whose parent is pid, from /proc.
function childPids(pid) {
  const out = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[1]) === pid) out.push(Number(entry));
    } catch (err) {
      // gone meanwhile
    }
  }
  return out;
}

// The server's games: the children of its zygote, the process they are all forked from.
function gamePids(server) {
  for (const pid of childPids(server)) {
    try {
      if (fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'quarn-zygote') {
        return childPids(pid);
      }
    } catch (err) {
      // gone meanwhile
    }
  }
  return [];
}

function alive(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch (err) {
    return false;
  }
}

// Waits until none of pids is alive, or ms have passed; gives those still alive.
async function untilGone(pids, ms) {
  const end = Date.now() + ms;
  for (;;) {
    const left = pids.filter(alive);
    if (left.length === 0 || Date.now() > end) return left;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// The user and group ids of a user name, from /etc/passwd.
function userIds(name) {
  for (const line of fs.readFileSync('/etc/passwd', 'utf8').split('\n')) {
    const f = line.split(':');
    if (f[0] === name) return { uid: Number(f[2]), gid: Number(f[3]) };
  }
  throw new Error(`no user ${name}`);
}

// `quarn-drill --serve 127.0.0.1:0` in folder, once it says where to open it (url); teacher()
// gives the teacher's address and key as the server printed them ({ url, key }). Started as root, it runs its games as nobody, who
// is given the folder.
async function startServer(folder, extra = []) {
  const args = ['--serve', '127.0.0.1:0', ...extra];
  if (process.getuid && process.getuid() === 0) {
    const { uid, gid } = userIds('nobody');
    fs.chownSync(folder, uid, gid);
    for (const f of fs.readdirSync(folder)) fs.chownSync(path.join(folder, f), uid, gid);
    args.push('--user', 'nobody');
  }
  const proc = spawn(process.env.QUARN_DRILL, args, {
    cwd: folder, stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => {
    proc.on('exit', (code, signal) => resolve({ code, signal }));
  });
  const seen = (pattern) => new Promise((resolve, reject) => {
    const look = () => {
      const m = pattern.exec(stdout);
      if (!m) return false;
      clearTimeout(timer);
      resolve(m[1]);
      return true;
    };
    const timer = setTimeout(
      () => reject(new Error(`the server did not say ${pattern}: ${stderr}`)), waitMs);
    if (look()) return;
    proc.stdout.on('data', look);
    exited.then(({ code, signal }) => {
      clearTimeout(timer);
      reject(new Error(`the server ended (${code ?? signal}): ${stderr}`));
    });
  });
  proc.stdout.on('data', (d) => { stdout += d; });
  const url = await seen(/^Open (http:\/\/\S+\/) to play$/m);
  const teacher = seen(/^(Teacher: http:\/\/\S+\/teacher with the key \S+)$/m)
    .then((line) => {
      const [, url, key] = /^Teacher: (\S+) with the key (\S+)$/.exec(line);
      return { url, key };
    });
  teacher.catch(() => {}); // asked for only by the tests of the teacher's page
  return {
    url,
    teacher: () => teacher,
    pid: proc.pid,
    games: () => gamePids(proc.pid).filter(alive),
    stderr: () => stderr,
    async stop() {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
      const timer = setTimeout(() => proc.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    },
  };
}

// The teacher's key typed into the teacher's page, as a teacher does, unless the browser's
// session is signed in already; once the page shows the classroom.
async function signIn(page, key) {
  await page.waitForFunction(() => !document.getElementById('sign-in').hidden ||
                                   !document.getElementById('signed-in').hidden,
                             { timeout: waitMs });
  if (await page.evaluate(() => !document.getElementById('signed-in').hidden)) return;
  await page.type('#key', key);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.getElementById('signed-in').hidden,
                             { timeout: waitMs });
}

// Chromium, headless unless options say otherwise ({ headless: false, args: [...more] }), with
// its profile in options.userDataDir (a folder of its own by default).
async function launchBrowser(options = {}) {
  const args = [
    '--disable-dev-shm-usage', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', '--no-default-browser-check', ...(options.args || []),
  ];
  // Chromium's sandbox cannot start as root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: chromium, headless: options.headless ?? true, args,
    userDataDir: options.userDataDir || tempFolder('chromium'),
    defaultViewport: options.defaultViewport,
  });
}

// One page playing one game, read as the player sees it.
class GamePage {
  constructor(page) {
    this.page = page;
  }

  // Opens the page and joins the game with name (as typed into the name form and Enter);
  // with name null the form is left up.
  static async open(browser, url, viewport = { width: 1280, height: 800 }, name = '') {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    const errors = [];
    page.on('pageerror', (err) => errors.push(err.message));
    await page.goto(url);
    const game = new GamePage(page);
    game.errors = errors;
    if (name !== null) await game.join(name);
    return game;
  }

  // Waits for the name form, puts name in it in place of what it holds, and presses Enter.
  async join(name) {
    await this.waitNameForm();
    await this.page.evaluate(() => {
      document.getElementById('name').value = '';
    });
    if (name) await this.page.keyboard.sendCharacter(name);
    await this.page.keyboard.press('Enter');
    await this.page.waitForFunction(() => document.getElementById('display').dataset.state !==
                                          'naming', { timeout: waitMs, polling: 'mutation' });
  }

  // Waits until the name form is up and has the keys (of this page, whether or not the
  // browser's focus is on another page).
  async waitNameForm() {
    await this.page.waitForFunction(() => !document.getElementById('join').hidden &&
                                           document.activeElement.id === 'name',
                                    { timeout: waitMs, polling: 50 });
  }

  // The line under the screen, or null while there is none.
  note() {
    return this.page.evaluate(() => {
      const el = document.getElementById('note');
      return el.hidden ? null : el.textContent;
    });
  }

  // The 25 rows as the `screen` element holds them.
  rows() {
    return this.page.evaluate(() =>
      [...document.getElementById('screen').children].map((r) => r.textContent));
  }

  async row(n) {
    return (await this.rows())[n - 1];
  }

  async failure(what) {
    let screen = '(no screen)';
    try {
      screen = (await this.rows()).map((r, i) => `${String(i + 1).padStart(2)}|${r}|`).join('\n');
    } catch (err) {
      // the page is gone
    }
    return new Error(`${what}; the screen is\n${screen}`);
  }

  // Waits until text stands at row, col (counted from 1).
  async waitText(row, col, text, timeout = waitMs) {
    try {
      await this.page.waitForFunction((r, c, t) => {
        const el = document.getElementById('screen').children[r - 1];
        return el && el.textContent.substr(c - 1, t.length) === t;
      }, { timeout, polling: 'mutation' }, row, col, text);
    } catch (err) {
      throw await this.failure(`no [${text}] at row ${row} column ${col}`);
    }
  }

  // Waits until the page's state (connecting, playing, ended, full, lost) is state.
  async waitState(state, timeout = waitMs) {
    try {
      await this.page.waitForFunction((s) => document.getElementById('display').dataset.state === s,
                                      { timeout, polling: 'mutation' }, state);
    } catch (err) {
      const now = await this.page.evaluate(() => document.getElementById('display').dataset.state);
      throw await this.failure(`the page is ${now}, not ${state}`);
    }
  }

  notice() {
    return this.page.evaluate(() => ({
      shown: !document.getElementById('notice').hidden,
      text: document.getElementById('notice-text').textContent,
      message: document.getElementById('notice-message').textContent,
      button: document.getElementById('again').textContent,
    }));
  }

  cursor() {
    return this.page.evaluate(() => {
      const el = document.getElementById('cursor');
      return { shape: el.className, shown: getComputedStyle(el).display !== 'none' };
    });
  }

  // The row and column (from 1) of the cell the drawn cursor stands on.
  cursorCell() {
    return this.page.evaluate(() => {
      const frame = document.getElementById('frame').getBoundingClientRect();
      const box = document.getElementById('cursor').getBoundingClientRect();
      const cell = frame.width / 40;
      return [Math.floor((box.bottom - 1 - frame.top) / cell) + 1,
              Math.floor((box.left + 1 - frame.left) / cell) + 1];
    });
  }

  // Waits until the text cursor is shown; gives its shape.
  async waitCursor(timeout = waitMs) {
    try {
      await this.page.waitForFunction(
        () => getComputedStyle(document.getElementById('cursor')).display !== 'none',
        { timeout });
    } catch (err) {
      throw await this.failure('no cursor shown');
    }
    return (await this.cursor()).shape;
  }

  // A key by its KeyboardEvent code, held with modifiers ('Alt', 'Control', 'Shift').
  async press(code, ...modifiers) {
    for (const m of modifiers) await this.page.keyboard.down(m);
    await this.page.keyboard.press(code);
    for (const m of modifiers.reverse()) await this.page.keyboard.up(m);
  }

  async type(text) {
    await this.page.keyboard.type(text);
  }
}

// A one-player game from the title to the first drill's question.
async function toFirstDrill(game) {
  await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
  await game.press('KeyX');
  await game.waitText(23, 9, ' PRESS ANY KEY TO CONTINUE ');
  await game.press('KeyX');
  await game.waitText(10, 8, 'HOW MANY PLAYERS, 1 OR 2 ?');
  await game.type('1');
  await game.waitText(12, 15, 'BIBLE READY ?');
  await game.press('KeyX');
}

// Answers the drill on the screen right from the folder's verse bank; gives its reference.
async function answerDrill(game, folder, drill) {
  await game.waitText(2, 17, `DRILL # ${drill} `);
  await game.waitText(16, 8, 'PLEASE ENTER THE FIRST WORD');
  const reference = (await game.row(6)).substr(11, 20).trim();
  const word = firstWord(folder, reference);
  if (!word) throw await game.failure(`no verse [${reference}] in the bank`);
  await game.type(word);
  await game.press('Enter');
  await game.waitText(16, 18, 'CORRECT');
  if (drill < 10) {
    await game.waitText(21, 10, 'press  C  for next drill');
    await game.press('KeyC');
  }
  return reference;
}

// A whole one-player game answered right, its high score entered as listName, and N at the
// play-again question: the run ends. Gives the final score.
async function playWholeGame(game, folder, listName) {
  await toFirstDrill(game);
  for (let drill = 1; drill <= 10; drill++) await answerDrill(game, folder, drill);
  await game.waitText(20, 11, ' QUARN DRILL IS OVER ');
  await game.press('KeyX');
  await game.waitText(8, 8, 'YOUR SCORE IS');
  const score = Number((await game.row(8)).substr(21, 6).trim());
  await game.waitText(20, 10, 'NAME: ');
  await game.page.keyboard.sendCharacter(listName);
  await game.press('Enter');
  await game.waitText(21, 10, 'Date(01-01-93): ');
  await game.type('12-24-26');
  await game.press('Enter');
  await game.waitText(22, 12, 'PLAY AGAIN? Y OR N');
  await game.press('KeyN');
  await game.waitState('ended');
  return score;
}

// One server on a fresh playing folder and one headless browser for a whole test file, made
// before its first test and stopped after its last: run.folder, run.server, run.browser.
function serverAndBrowser(test) {
  const run = {};
  test.before(async () => {
    run.folder = playingFolder();
    run.server = await startServer(run.folder);
    run.browser = await launchBrowser();
  });
  test.after(async () => {
    if (run.browser) await run.browser.close();
    if (run.server) await run.server.stop();
  });
  return run;
}

module.exports = {
  repo, requirements, playingFolder, firstWord, startServer, launchBrowser, serverAndBrowser,
  GamePage, waitMs, alive, tempFolder, toFirstDrill, answerDrill, playWholeGame, signIn,
  untilGone,
};
