// The connection and the page's edges as the player sees them: a game that stands still still
// says it is there, a game that has stopped answering is said to have stalled within 10
// seconds, and the words go once it answers again; leaving a game under way asks first; only
// Enter starts a new run; the name takes 20 characters; a slow link shows the name form at
// once; a game the server's stop ended says so.
'use strict';
const lib = require('./lib.js');

lib.requirements();
const test = require('node:test');
const assert = require('node:assert/strict');

const run = lib.serverAndBrowser(test);
const STALLED = 'The connection to the game has stalled.';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

test('a still title is no stall; a stopped game is, within 10 s, until it goes on', async () => {
  const before = run.server.games();
  const game = await lib.GamePage.open(run.browser, run.server.url, undefined, 'Ruth');
  await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
  const pid = run.server.games().find((p) => !before.includes(p));
  assert.ok(pid, 'the game\'s process');
  // The title sends nothing of its own for longer than the page waits before it speaks.
  await sleep(9000);
  assert.equal(await game.note(), null, 'no stall while the game is there');
  process.kill(pid, 'SIGSTOP');
  const stopped = Date.now();
  try {
    await game.page.waitForFunction((t) => document.getElementById('note').textContent === t &&
                                           !document.getElementById('note').hidden,
                                    { timeout: 12000, polling: 200 }, STALLED);
    const took = Date.now() - stopped;
    console.log(`the page said the connection had stalled ${took} ms after the game stopped`);
    assert.ok(took <= 10000, `${took} ms`);
    assert.equal(await game.page.evaluate(() => document.getElementById('display').dataset.state),
                 'playing', 'the game may still go on');
  } finally {
    process.kill(pid, 'SIGCONT');
  }
  await game.page.waitForFunction(() => document.getElementById('note').hidden,
                                  { timeout: lib.waitMs, polling: 200 });
  // Keys reach it as before.
  await game.press('KeyX');
  await game.waitText(23, 9, ' PRESS ANY KEY TO CONTINUE ');
  assert.deepEqual(game.errors, []);
  await game.page.close();
});

// Whether closing the page asks first: the dialog it brings up is dismissed, and the page
// stays open.
async function asksBeforeLeaving(game) {
  let asked = false;
  const onDialog = async (d) => {
    if (d.type() === 'beforeunload') asked = true;
    await d.dismiss();
  };
  game.page.on('dialog', onDialog);
  await game.page.close({ runBeforeUnload: true });
  await sleep(500);
  game.page.off('dialog', onDialog);
  return asked && !game.page.isClosed();
}

test('leaving asks first only while a game is under way; a pull down is no reload',
     async () => {
  const game = await lib.GamePage.open(run.browser, run.server.url, undefined, 'Ruth');
  await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
  assert.equal(await game.page.evaluate(
    () => getComputedStyle(document.body).overscrollBehaviorY), 'none');
  assert.equal(await asksBeforeLeaving(game), false, 'at the title');
  const again = await lib.GamePage.open(run.browser, run.server.url, undefined, 'Ruth');
  await again.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
  await again.press('KeyX');
  await again.waitText(23, 9, ' PRESS ANY KEY TO CONTINUE ');
  assert.equal(await asksBeforeLeaving(again), true, 'past the title');
  await again.press('Escape');
  await again.waitState('ended');
  assert.equal(await asksBeforeLeaving(again), false, 'at the end');
});

test('at the end of a run only Enter or the button starts anew, not a blank', async () => {
  const game = await lib.GamePage.open(run.browser, run.server.url, undefined, 'Ruth');
  await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
  await game.press('KeyX');
  await game.waitText(23, 9, ' PRESS ANY KEY TO CONTINUE ');
  await game.press('Escape');
  await game.waitState('ended');
  assert.equal(await game.page.evaluate(() => document.activeElement.id), 'again');
  await game.press('Space');
  await sleep(500);
  assert.equal(await game.page.evaluate(() => document.getElementById('display').dataset.state),
               'ended', 'a blank leaves the end as it is');
  await game.press('Enter');
  await game.waitState('playing');
  await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
  await game.page.close();
});

test('the name takes 20 characters, whatever their UTF-16 length', async () => {
  const game = await lib.GamePage.open(run.browser, run.server.url, undefined, null);
  await game.waitNameForm();
  await game.page.evaluate(() => {
    document.getElementById('name').value = '';
  });
  await game.page.keyboard.sendCharacter('😀'.repeat(25));
  const value = await game.page.evaluate(() => document.getElementById('name').value);
  assert.equal([...value].length, 20);
  assert.equal(value, '😀'.repeat(20));
  await game.page.close();
});

test('on a slow link the name form shows at once, in the fallback font', async () => {
  // A context of its own, whose cache does not hold the font yet.
  const context = await run.browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  const session = await page.target().createCDPSession();
  await session.send('Network.enable');
  // 400 ms and 400 kbit/s each way, as a poor mobile link.
  await session.send('Network.emulateNetworkConditions', {
    offline: false, latency: 400, downloadThroughput: 50000, uploadThroughput: 50000,
  });
  await page.goto(run.server.url, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => !document.getElementById('join').hidden, { polling: 50 });
  const loading = await page.evaluate(() => !document.fonts.check('16px QuarnVGA'));
  const box = await page.evaluate(() => {
    const r = document.querySelector('#join label').getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
  const png = await page.screenshot({ type: 'png', clip: box });
  const look = await run.browser.newPage();
  const yellow = await look.evaluate(async (b64) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let k = 0; k < d.length; k += 4) if (d[k] > 200 && d[k + 1] > 200 && d[k + 2] < 120) n++;
    return n;
  }, Buffer.from(png).toString('base64'));
  await look.close();
  assert.ok(loading, 'the VGA font was still on its way (the test shows nothing otherwise)');
  assert.ok(yellow > 50, `the label's text is drawn (${yellow} yellow pixels)`);
  await session.send('Network.emulateNetworkConditions', {
    offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1,
  });
  await context.close();
});

test('a game the server\'s stop ended says so', async () => {
  const folder = lib.playingFolder();
  const server = await lib.startServer(folder);
  try {
    const game = await lib.GamePage.open(run.browser, server.url, undefined, 'Ruth');
    await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
    process.kill(server.pid, 'SIGTERM');
    await game.waitState('ended');
    const notice = await game.notice();
    assert.equal(notice.text, 'The run has ended: the server was stopped.');
    await game.page.close();
  } finally {
    await server.stop();
  }
});
