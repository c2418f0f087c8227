// The pure parts of the projector's and the teacher's scripts: the request that gives up and
// says why, the list's shape, a list drawn again only when it changed, the answers' words and
// the results' table from the server's JSON.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const web = path.resolve(__dirname, '..', '..', 'web');
const pages = require(path.join(web, 'pages.js'));
const scores = require(path.join(web, 'scores.js'));
const teacher = require(path.join(web, 'class.js'));

test('a request gives up after its time and says whether it timed out or found no server',
     async () => {
  const hangs = (url, options) => new Promise((resolve, reject) => {
    options.signal.addEventListener('abort', () => {
      reject(Object.assign(new Error('aborted'), { name: 'AbortError' }));
    });
  });
  await assert.rejects(pages.timedFetch(hangs, '/x', {}, 20),
                       (err) => err instanceof pages.Unanswered && err.timedOut &&
                                err.why === 'the server does not answer');
  const refused = () => Promise.reject(new TypeError('Failed to fetch'));
  await assert.rejects(pages.timedFetch(refused, '/x', {}, 1000),
                       (err) => err instanceof pages.Unanswered && !err.timedOut &&
                                err.why === 'the server cannot be reached');
  // An answer, whatever its status, is given back; the options go with the request, never
  // from a cache.
  let asked = null;
  const answers = (url, options) => {
    asked = { url, options };
    return Promise.resolve({ ok: false, status: 500 });
  };
  const response = await pages.timedFetch(answers, '/y', { method: 'POST', headers: { a: 'b' } },
                                          1000);
  assert.equal(response.status, 500);
  assert.equal(asked.url, '/y');
  assert.equal(asked.options.method, 'POST');
  assert.deepEqual(asked.options.headers, { a: 'b' });
  assert.equal(asked.options.cache, 'no-store');
});

test('only a list of the protocol\'s shape is a list', () => {
  const good = [[1, 'RUTH', '12-24-26', '9000'], [2, '<b>', '12-24-26', '10']];
  assert.equal(pages.validPlaces(good), good);
  assert.deepEqual(pages.validPlaces([]), []);
  for (const bad of [null, {}, 'x', [[1, 'A', 'D']], [[1, 'A', 'D', 5]], [['1', 'A', 'D', '5']],
                     [[1, 'A', 'D', '5', 'extra']], [good[0], null]]) {
    assert.equal(pages.validPlaces(bad), null, JSON.stringify(bad));
  }
});

// A stand-in for an element: its children, and whether it is hidden.
function element() {
  return {
    children: [],
    hidden: false,
    replaceChildren(...c) {
      this.children = c;
    },
  };
}

test('a list draws again only when its items change, after the rows it keeps', () => {
  const body = element();
  const empty = element();
  const view = new pages.ListView(body, empty, ['head']);
  let made = 0;
  const rowOf = (item) => {
    made++;
    return `row ${item}`;
  };
  assert.equal(view.draw([], rowOf), true);
  assert.deepEqual(body.children, ['head']);
  assert.equal(empty.hidden, false);
  assert.equal(view.draw(['a', 'b'], rowOf), true);
  assert.deepEqual(body.children, ['head', 'row a', 'row b']);
  assert.equal(empty.hidden, true);
  assert.equal(view.draw(['a', 'b'], rowOf), false, 'the same items');
  assert.equal(made, 2);
  assert.equal(view.draw(['b'], rowOf), true);
  assert.deepEqual(body.children, ['head', 'row b']);
});

test('the projector says how many play and why the list cannot be read', () => {
  const cases = [[0, '0 players playing now'], [1, '1 player playing now'],
                 [12, '12 players playing now'], [-1, null], [1.5, null], ['3', null],
                 [undefined, null]];
  for (const [n, want] of cases) assert.equal(scores.playersText(n), want, String(n));
  assert.equal(scores.failureText(new pages.Unanswered(true)),
               'The list cannot be read: the server does not answer.');
  assert.equal(scores.failureText(new pages.Unanswered(false)),
               'The list cannot be read: the server cannot be reached.');
  assert.equal(scores.failureText({ status: 502 }),
               'The list cannot be read: the server answers 502.');
  assert.equal(scores.failureText(new SyntaxError('x')),
               'The list cannot be read: the server\'s answer is not a list.');
  // An entry is the same entry at another place.
  assert.equal(scores.entryKey([1, 'A', 'D', '5']), scores.entryKey([2, 'A', 'D', '5']));
  assert.notEqual(scores.entryKey([1, 'A', 'D', '5']), scores.entryKey([1, 'A', 'D', '6']));
});

test('the teacher\'s page says what an answer that is no success means', () => {
  assert.ok(teacher.answerError(403, { error: 'x' }) instanceof teacher.Refused);
  assert.equal(teacher.answerError(403, null).message, 'Sign in with the teacher\'s key.');
  const busy = teacher.answerError(409, { error: 'Another change to the list is under way.' });
  assert.ok(!(busy instanceof teacher.Refused));
  assert.equal(busy.message, 'Another change to the list is under way.');
  assert.equal(teacher.answerError(500, null).message, 'The server answered 500.');
  assert.equal(teacher.answerError(500, { error: 7 }).message, 'The server answered 500.');
  assert.equal(teacher.unansweredText(new pages.Unanswered(true)), 'The server does not answer.');
  assert.equal(teacher.unansweredText(new pages.Unanswered(false)),
               'The server cannot be reached.');
  assert.equal(teacher.scoresText([900, 850]), '900 / 850');
  assert.equal(teacher.scoresText(undefined), '');
});

test('the server\'s results are shown newest first, anything not text left out', () => {
  const columns = ['joining name', 'players', 'score 1', 'date'];
  const table = teacher.resultsTable({
    columns, records: [['A', '1', '5', 'd1'], ['B, "b"', '2', '6', 'd\r\n2']],
  });
  assert.deepEqual(table.header, columns);
  assert.deepEqual(table.records, [['B, "b"', '2', '6', 'd\r\n2'], ['A', '1', '5', 'd1']]);
  assert.deepEqual(teacher.columnKinds(table.header), ['name', 'number', 'number', '']);
  const cases = [
    // the server's answer, the table drawn
    [{ columns, records: [] }, { header: columns, records: [] }],
    [{ columns: ['a', 1], records: [['x', 'y']] }, { header: [], records: [['x', 'y']] }],
    [{ columns: ['a'], records: [['x'], [1], 'x', null, [{}], ['y']] },
     { header: ['a'], records: [['y'], ['x']] }],
    [{ columns: 'a', records: {} }, { header: [], records: [] }],
    [{}, { header: [], records: [] }],
    [null, { header: [], records: [] }],
  ];
  for (const [data, want] of cases) {
    assert.deepEqual(teacher.resultsTable(data), want, JSON.stringify(data));
  }
});

test('the live drill in words, on the projector and on the teacher\'s page', () => {
  const live = { drill: 2, drills: 10, phase: 'drill', reference: 'JOHN 3:16', countdown: 87,
                 answered: 3, playing: 8, paused: false };
  assert.equal(scores.liveTitle(live), 'DRILL 2 OF 10');
  assert.equal(scores.liveTitle({ ...live, phase: 'paused' }), 'DRILL 2 OF 10: PAUSED');
  assert.equal(scores.liveTitle({ ...live, phase: 'over' }), 'FINAL STANDINGS');
  assert.equal(scores.answeredText(live), '3 OF 8 ANSWERED');
  assert.ok(scores.validLive(live));
  for (const bad of [null, 'live', { ...live, drill: '2' }, { ...live, reference: 3 }]) {
    assert.ok(!scores.validLive(bad), JSON.stringify(bad));
  }
  assert.equal(teacher.liveStatusText(null), 'No live drill is under way.');
  assert.equal(teacher.liveStatusText(live),
               'Drill 2 of 10: JOHN 3:16. 3 of 8 answered, countdown 87.');
  assert.equal(teacher.liveStatusText({ ...live, paused: true }),
               'Drill 2 of 10: JOHN 3:16. 3 of 8 answered, countdown 87; it pauses after this ' +
               'drill.');
  assert.equal(teacher.liveStatusText({ ...live, phase: 'over' }),
               'The live drill is over after 2 drills.');
  assert.deepEqual(['answering', 'right', 'time', 'gone', 'nonsense'].map(teacher.answerText),
                   ['answering', 'right', 'time up', 'gone', '']);
});

test('no page holds a script, a style or an event handler of its own, for a strict policy',
     () => {
  const fs = require('node:fs');
  for (const file of fs.readdirSync(web).filter((f) => f.endsWith('.html'))) {
    const html = fs.readFileSync(path.join(web, file), 'utf8');
    assert.doesNotMatch(html, /<script(?![^>]*\ssrc=)[^>]*>/i, `${file}: an inline script`);
    assert.doesNotMatch(html, /<style/i, `${file}: an inline style sheet`);
    assert.doesNotMatch(html, /\sstyle=/i, `${file}: a style attribute`);
    assert.doesNotMatch(html, /\son[a-z]+=/i, `${file}: an event handler attribute`);
    assert.doesNotMatch(html, /javascript:/i, `${file}: a javascript: address`);
  }
});
