// The teacher's page (web/teacher.html): signs the teacher in with the key typed into its
// form, which the server trades for a session cookie (the key never stands in an address the
// browser keeps); then reads the server's state every 2 seconds and the results with it, and
// makes the two actions on the high-score list. Whatever a player typed reaches the page only
// as text. The pure parts (the answers' words, the results' columns) load in node for the
// tests.
(function () {
  'use strict';
  const shared = typeof module === 'object' && module.exports ? require('./pages.js')
                                                              : window.QuarnPages;
  const POLL_MS = 2000;
  const TIMEOUT_MS = 10000;
  // The results file only grows when a game reaches its end, which changes the state; it is
  // read again when the state has changed, and every this many readings all the same.
  const RESULTS_EVERY = 10;

  // The server does not know this page (not signed in, signed out, or the server started
  // again): the key is asked for.
  class Refused extends Error {}

  const REFUSED = 'Sign in with the teacher\'s key.';

  // What went wrong with an answer that is not a success (data: its JSON, or null).
  function answerError(status, data) {
    if (status === 403) return new Refused(REFUSED);
    if (data && typeof data.error === 'string') return new Error(data.error);
    return new Error(`The server answered ${status}.`);
  }

  // The words for a request that had no answer.
  function unansweredText(err) {
    return err.timedOut ? 'The server does not answer.' : 'The server cannot be reached.';
  }

  const NAME_COLUMNS = new Set(['joining name', 'player 1', 'player 2']);
  const NUMBER_COLUMNS = new Set(['players', 'score 1', 'score 2', 'right 1', 'right 2']);

  // How each column of the results is shown: 'name', 'number' or ''.
  function columnKinds(header) {
    return header.map((h) => (NAME_COLUMNS.has(h) ? 'name' : NUMBER_COLUMNS.has(h) ? 'number'
                                                                                : ''));
  }

  // The results to draw, newest first: { header, records }, from the server's reading of the
  // results file ({ columns, records }, every cell a string). A record that is not a list of
  // strings is left out, and so are columns that are not.
  function resultsTable(data) {
    const cells = (list) => Array.isArray(list) && list.every((c) => typeof c === 'string');
    const header = data && cells(data.columns) ? data.columns : [];
    const records = data && Array.isArray(data.records) ? data.records.filter(cells) : [];
    return { header, records: records.reverse() };
  }

  function scoresText(scores) {
    return Array.isArray(scores) ? scores.join(' / ') : '';
  }

  // The live drill in a line: where it is, and how far the drill under way has come.
  function liveStatusText(live) {
    if (!live) return 'No live drill is under way.';
    if (live.phase === 'over') return `The live drill is over after ${live.drill} drills.`;
    const at = `Drill ${live.drill} of ${live.drills}: ${live.reference}`;
    if (live.phase === 'drill') {
      return `${at}. ${live.answered} of ${live.playing} answered, countdown ${live.countdown}` +
             (live.paused ? '; it pauses after this drill.' : '.');
    }
    if (live.phase === 'paused') return `${at}. Paused: "Go on" starts the next drill.`;
    return `${at}. The results are shown; the next drill follows.`;
  }

  const ANSWER_WORDS = {
    answering: 'answering', answered: 'answered', right: 'right', wrong: 'wrong',
    time: 'time up', waiting: 'waiting for the next drill', gone: 'gone',
  };
  function answerText(state) {
    return ANSWER_WORDS[state] || '';
  }

  const pure = {
    Refused, answerError, unansweredText, columnKinds, resultsTable,
    scoresText, liveStatusText, answerText,
  };
  if (typeof module === 'object' && module.exports) {
    module.exports = pure;
    return;
  }

  // ---- The page ----

  const $ = (id) => document.getElementById(id);

  // A request to the server, with the session's cookie: its answer, or an Error saying what
  // failed.
  async function request(path, options = {}) {
    try {
      return await shared.timedFetch(window.fetch.bind(window), path, {
        ...options, credentials: 'same-origin',
      }, TIMEOUT_MS);
    } catch (err) {
      throw new Error(unansweredText(err));
    }
  }

  // The JSON of a successful answer, or an Error saying what failed.
  async function json(response) {
    let data = null;
    try {
      data = await response.json();
    } catch (err) {
      // not JSON: said below
    }
    if (!response.ok) throw answerError(response.status, data);
    if (!data || typeof data !== 'object') throw new Error('The server\'s answer cannot be read.');
    return data;
  }

  // ---- Drawing, always as text ----

  function td(value, cls) {
    const cell = document.createElement('td');
    cell.textContent = value === undefined || value === null ? '' : String(value);
    if (cls) cell.className = cls;
    return cell;
  }

  function tr(...cells) {
    const row = document.createElement('tr');
    row.append(...cells);
    return row;
  }

  function showAnswer(words, failed) {
    const el = $('answer');
    el.textContent = words;
    el.className = failed ? 'error' : '';
    el.hidden = words === '';
  }

  function showTrouble(words) {
    $('trouble').textContent = words;
    $('trouble').hidden = words === '';
  }

  const playersView = new shared.ListView($('players'), $('no-players'));
  function drawPlayers(players) {
    playersView.draw(Array.isArray(players) ? players : [], (p) => tr(
      td(p.name, 'name'), td(p.screen || '(starting)'), td(p.players || '', 'number'),
      td(p.drill || '', 'number'), td(scoresText(p.scores), 'number')));
  }

  const placesView = new shared.ListView($('places'), $('no-places'));
  function drawPlaces(places) {
    placesView.draw(shared.validPlaces(places) || [], ([place, name, date, score]) => {
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.className = 'remove';
      remove.textContent = 'Remove';
      remove.addEventListener('click', () => removeEntry(place, name, date, score));
      const action = document.createElement('td');
      action.append(remove);
      return tr(td(place, 'number'), td(name, 'name'), td(score, 'number'), td(date), action);
    });
  }

  const resultsView = new shared.ListView($('results'), $('no-results'));
  let drawnHeader = null;
  function drawResults(table) {
    const kinds = columnKinds(table.header);
    const headerJson = JSON.stringify(table.header);
    if (headerJson !== drawnHeader) {
      drawnHeader = headerJson;
      $('results-head').replaceChildren(tr(...table.header.map((h, i) => {
        const th = document.createElement('th');
        th.textContent = h;
        if (kinds[i] === 'number') th.className = 'number';
        return th;
      })));
    }
    resultsView.draw(table.records, (r) => tr(...r.map((c, i) => td(c, kinds[i]))));
  }

  const liveView = new shared.ListView($('live-players'), null);
  function drawLive(live) {
    $('live-status').textContent = liveStatusText(live);
    const on = !!live && live.phase !== 'over';
    $('live-start').disabled = on;
    $('live-pause').textContent = live && (live.phase === 'paused' || live.paused)
      ? (live.phase === 'paused' ? 'Go on' : 'Do not pause') : 'Pause before the next drill';
    $('live-end').textContent = on ? 'End the live drill' : 'Give the projector back';
    $('live-actions').hidden = !live;
    $('live-pause').hidden = !on;
    $('live-skip').hidden = !on;
    $('live-table').hidden = !live;
    const players = live && Array.isArray(live.players) ? live.players : [];
    liveView.draw(players, (p) => tr(td(p.name, 'name'), td(answerText(p.state)),
                                     td(p.total, 'number')));
  }

  // ---- Reading the state ----

  let stopped = false;
  let timer = null;

  // Not signed in: the form asks for the key, and nothing more is asked of the server.
  function stop(err) {
    stopped = true;
    clearTimeout(timer);
    showTrouble('');
    showAnswer('', false);
    $('signed-in').hidden = true;
    $('sign-in').hidden = false;
    $('sign-in-answer').textContent = err instanceof Refused ? '' : err.message;
    $('sign-in-answer').hidden = err instanceof Refused;
    $('key').focus();
  }

  function signedIn() {
    stopped = false;
    $('sign-in').hidden = true;
    $('signed-in').hidden = false;
    poll();
  }

  async function signIn(event) {
    event.preventDefault();
    const field = $('key');
    const body = new URLSearchParams({ key: field.value });
    field.value = '';
    try {
      const response = await request('/teacher/sign-in', { method: 'POST', body });
      if (response.status === 403) throw new Error('That is not the teacher\'s key.');
      await json(response);
      signedIn();
    } catch (err) {
      $('sign-in-answer').textContent = err.message;
      $('sign-in-answer').hidden = false;
      field.focus();
    }
  }

  async function signOut() {
    try {
      await request('/teacher/sign-out', { method: 'POST' });
    } catch (err) {
      // signed out here whatever the server says
    }
    stop(new Refused(REFUSED));
  }

  let lastState = null;
  let sinceResults = RESULTS_EVERY;

  async function refresh() {
    try {
      const state = await json(await request('/teacher/state'));
      $('sign-in').hidden = true;
      $('signed-in').hidden = false;
      drawPlayers(state.players);
      drawPlaces(state.places);
      drawLive(state.live && typeof state.live === 'object' ? state.live : null);
      const stateJson = JSON.stringify(state);
      if (stateJson !== lastState || ++sinceResults >= RESULTS_EVERY) {
        drawResults(resultsTable(await json(await request('/teacher/results.json'))));
        lastState = stateJson;
        sinceResults = 0;
      }
      showTrouble('');
    } catch (err) {
      if (err instanceof Refused) return stop(err);
      showTrouble(err.message);
    }
  }

  // One reading at a time: a call while one is under way asks for another when it is done.
  let busy = false;
  let again = false;
  async function poll() {
    clearTimeout(timer);
    if (busy) {
      again = true;
      return;
    }
    busy = true;
    do {
      again = false;
      await refresh();
    } while (again && !stopped);
    busy = false;
    if (!stopped) timer = setTimeout(poll, POLL_MS);
  }

  // ---- The actions ----

  async function act(path, body, said) {
    try {
      const data = await json(await request(path, { method: 'POST', body }));
      showAnswer(said(data), false);
    } catch (err) {
      if (err instanceof Refused) return stop(err);
      showAnswer(err.message, true);
    }
    if (!stopped) poll();
  }

  function removeEntry(place, name, date, score) {
    if (!window.confirm(`Remove place ${place} from the high-score list: "${name}", ${score} ` +
                        `(${date})? The rest of the list moves up.`)) return;
    const body = new URLSearchParams({ place: String(place), score, name });
    act('/teacher/remove', body,
        (d) => `Place ${d.removed} ("${name}", ${score}) is removed from the list.`);
  }

  function newList() {
    if (!window.confirm('Start a new list? The high-score list as it stands now is kept as a ' +
                        'numbered backup, and the list the game came with takes its place.')) {
      return;
    }
    act('/teacher/new-list', null,
        (d) => `A new list is started; the old one is kept as ${d.backup}.`);
  }

  async function download() {
    try {
      const response = await request('/teacher/results.csv');
      if (response.status === 403) throw answerError(403, null);
      if (!response.ok) throw new Error(`The results cannot be read (${response.status}).`);
      const blob = await response.blob();
      const url = URL.createObjectURL(blob);
      const link = document.createElement('a');
      link.href = url;
      link.download = 'RESULTS.CSV';
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
    } catch (err) {
      if (err instanceof Refused) return stop(err);
      showAnswer(err.message, true);
    }
  }

  function startLive(event) {
    event.preventDefault();
    const body = new URLSearchParams({
      drills: $('live-drills').value, references: $('live-references').value,
    });
    act('/teacher/live/start', body, () => 'The live drill is starting.');
  }

  $('live-form').addEventListener('submit', startLive);
  $('live-pause').addEventListener('click', () => act('/teacher/live/pause', null, () => ''));
  $('live-skip').addEventListener('click', () => act('/teacher/live/skip', null, () => ''));
  $('live-end').addEventListener('click', () => act('/teacher/live/end', null, () => ''));
  $('new-list').addEventListener('click', newList);
  $('download').addEventListener('click', download);
  $('sign-in').addEventListener('submit', signIn);
  $('sign-out').addEventListener('click', signOut);

  // Signed in already when the session's cookie is still good: the first reading tells.
  poll();
})();
