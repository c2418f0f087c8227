// For players who listen rather than look: the live region says, in words, what each screen of
// a whole game asks and tells (never the countdown's ticks, nor the letters of an answer being
// typed); with reduced motion nothing blinks; axe-core finds no serious fault on the game's
// page, the projector's or the teacher's.
'use strict';
const lib = require('./lib.js');

lib.requirements();
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');

const run = lib.serverAndBrowser(test);

// Every text the live region takes, in order, kept in the page as window.saidLog.
async function recordSaid(page) {
  await page.evaluateOnNewDocument(() => {
    window.saidLog = [];
    document.addEventListener('DOMContentLoaded', () => {
      const said = document.getElementById('said');
      new MutationObserver(() => window.saidLog.push(said.textContent))
        .observe(said, { childList: true, characterData: true, subtree: true });
    });
  });
}

test('the live region says each screen of a whole game in words, and only those', async () => {
  const page = await run.browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await recordSaid(page);
  await page.goto(run.server.url);
  const game = new lib.GamePage(page);
  game.errors = [];
  await game.join('Ruth');
  // Waits until the live region says what matches pattern; gives it.
  const heard = async (pattern) => {
    try {
      const handle = await page.waitForFunction((source) => {
        const t = document.getElementById('said').textContent;
        return new RegExp(source).test(t) && t;
      }, { timeout: lib.waitMs, polling: 50 }, pattern.source);
      return handle.jsonValue();
    } catch (err) {
      const now = await page.evaluate(() => document.getElementById('said').textContent);
      throw new Error(`not said: ${pattern}; the live region says ${JSON.stringify(now)}`);
    }
  };
  await heard(/^Quendrix software\. Presents\. Bible quarn drill\. Press any key to continue\.$/);
  await game.press('KeyX');
  await heard(/is based on the Sunday School activity/);
  await game.press('KeyX');
  await heard(/^How many players, 1 or 2 \?/);
  await game.type('1');
  await heard(/Bible ready \?/i);
  await game.press('KeyX');
  for (let drill = 1; drill <= 10; drill++) {
    const asked = await heard(new RegExp(`^Drill ${drill}\\. .*\\d+:\\d+\\. (Score \\d+\\. )?Please ` +
                                         'enter the first word of the verse when you find it\\.$'));
    const reference = asked.split('. ')[1];
    assert.equal(reference, (await game.row(6)).substr(11, 20).trim(), `drill ${drill}`);
    const word = lib.firstWord(run.folder, reference);
    await game.type(word);
    await game.press('Enter');
    const told = await heard(new RegExp(`^Drill ${drill}\\. .* Correct\\. You scored \\d+ points\\.`));
    if (drill < 10) {
      assert.match(told, /Press C for next drill\. Press Q to quit\. Press N for new game\.$/);
      await game.press('KeyC');
    }
  }
  await heard(/Quarn drill is over/i);
  await game.press('KeyX');
  await game.waitText(8, 8, 'YOUR SCORE IS');
  const score = Number((await game.row(8)).substr(21, 6).trim());
  await heard(new RegExp(`Your score is ${score} points !.*(Excellent|Good|Average)`, 'i'));
  await heard(/Congratulations\. You made the high score list ! Name:$/);
  await game.type('Ruth');
  await game.press('Enter');
  await heard(/Date\(01-01-93\):$/);
  await game.type('12-24-26');
  await game.press('Enter');
  await heard(/High scores.*Play again\? y or n\.$/i);
  await game.press('KeyN');
  await game.waitState('ended');
  // Never a tick of the countdown, nor a letter being typed: at most each screen's words, and
  // each drill's as it starts and as it ends.
  const said = await page.evaluate(() => window.saidLog);
  assert.ok(said.length <= 40, `${said.length} texts: ${JSON.stringify(said)}`);
  for (const t of said) assert.doesNotMatch(t, /^Drill \d+\. [^.]*\. [A-Z]{1,3}\./);
  assert.deepEqual(game.errors, []);
  await page.close();
});

test('with reduced motion, blinking text stays shown', async () => {
  const page = await run.browser.newPage();
  await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(run.server.url);
  const game = new lib.GamePage(page);
  game.errors = [];
  await game.join('Ruth');
  await lib.toFirstDrill(game);
  await game.waitText(16, 8, 'PLEASE ENTER THE FIRST WORD');
  await game.type(lib.firstWord(run.folder, (await game.row(6)).substr(11, 20).trim()));
  await game.press('Enter');
  await game.waitText(16, 18, 'CORRECT');
  const look = await page.evaluate(() => {
    const row = document.getElementById('screen').children[15];
    const span = [...row.children].find((s) => s.textContent.includes('CORRECT'));
    return { blink: span.className, animation: getComputedStyle(span).animationName,
             cursor: getComputedStyle(document.getElementById('cursor')).animationName };
  });
  assert.deepEqual(look, { blink: 'blink', animation: 'none', cursor: 'none' });
  // The picture shows CORRECT's red throughout a blink's period.
  const box = await page.evaluate(() => {
    const r = document.getElementById('frame').getBoundingClientRect();
    return { x: r.x + 17 * (r.width / 40), y: r.y + 15 * (r.height / 25),
             width: 7 * (r.width / 40), height: r.height / 25 };
  });
  for (let i = 0; i < 5; i++) {
    const png = await page.screenshot({ type: 'png', clip: box });
    const red = await page.evaluate(async (b64) => {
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
      for (let k = 0; k < d.length; k += 4) if (d[k] === 0xaa && d[k + 1] === 0 && d[k + 2] === 0) n++;
      return n;
    }, Buffer.from(png).toString('base64'));
    assert.ok(red > 100, `look ${i}: ${red} red pixels`);
    await new Promise((resolve) => setTimeout(resolve, 230));
  }
  assert.deepEqual(game.errors, []);
  await page.close();
});

// axe-core's serious and critical findings on a page, as "rule: what (where)".
async function axeFindings(page) {
  const source = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
  await page.evaluate(source);
  const results = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return results.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`);
}

test('axe-core finds no serious fault on the game, the projector or the teacher\'s page',
     async () => {
  try {
    require.resolve('axe-core/axe.min.js');
  } catch (err) {
    console.log('skipped: axe-core is not installed');
    return;
  }
  const page = await run.browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(run.server.url);
  const game = new lib.GamePage(page);
  await game.waitNameForm();
  assert.deepEqual(await axeFindings(page), [], 'the name form');
  await game.join('Ruth');
  await game.waitText(21, 9, 'PRESS ANY KEY TO CONTINUE');
  assert.deepEqual(await axeFindings(page), [], 'the title');
  await page.close();
  const projector = await run.browser.newPage();
  await projector.setViewport({ width: 1280, height: 800 });
  await projector.goto(new URL('scores', run.server.url).href);
  await projector.waitForNetworkIdle({ idleTime: 300 });
  assert.deepEqual(await axeFindings(projector), [], 'the projector');
  await projector.close();
  // The teacher's page as the printed line gives it: its sign-in, then the classroom.
  const { url, key } = await run.server.teacher();
  const teacher = await run.browser.newPage();
  await teacher.setViewport({ width: 1280, height: 800 });
  await teacher.goto(url);
  await teacher.waitForSelector('#key', { visible: true, timeout: lib.waitMs });
  assert.deepEqual(await axeFindings(teacher), [], 'the teacher\'s sign-in');
  await lib.signIn(teacher, key);
  await teacher.waitForNetworkIdle({ idleTime: 300 });
  assert.deepEqual(await axeFindings(teacher), [], 'the teacher\'s page');
  await teacher.close();
});
