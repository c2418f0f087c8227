// The projector's page: reads /scores.json every second and draws what it holds. Names reach
// the page only as text, so whatever a player typed shows as the characters it is.
// The pure parts (the words it shows) load in node for the tests.
(function () {
  'use strict';
  const shared = typeof module === 'object' && module.exports ? require('./pages.js')
                                                              : window.QuarnPages;
  const POLL_MS = 1000;
  const TIMEOUT_MS = 5000;

  function playersText(n) {
    if (!Number.isInteger(n) || n < 0) return null;
    return n === 1 ? '1 player playing now' : `${n} players playing now`;
  }

  // Why the list cannot be read, for a failed request or an answer of the wrong shape.
  function failureText(err) {
    let why = 'the server\'s answer is not a list';
    if (err instanceof shared.Unanswered) why = err.why;
    else if (err && err.status) why = `the server answers ${err.status}`;
    return `The list cannot be read: ${why}.`;
  }

  // An entry as it stands in the list whatever its place, to mark the entries that are new.
  function entryKey(p) {
    return JSON.stringify([p[1], p[2], p[3]]);
  }

  if (typeof module === 'object' && module.exports) {
    module.exports = { playersText, failureText, entryKey };
    return;
  }

  const list = document.getElementById('list');
  const empty = document.getElementById('empty');
  const error = document.getElementById('error');
  const playing = document.getElementById('playing');
  const view = new shared.ListView(list, empty, [list.querySelector('.head')]);
  let seen = null; // the entries last drawn

  function cell(cls, text) {
    const span = document.createElement('span');
    span.className = cls;
    span.setAttribute('role', 'cell');
    span.textContent = text;
    return span;
  }

  function placeRow(p) {
    const row = document.createElement('div');
    row.setAttribute('role', 'row');
    if (seen && !seen.has(entryKey(p))) row.className = 'new';
    row.append(cell('place', String(p[0])), cell('name', p[1]), cell('score', p[3]),
               cell('date', p[2]));
    row.title = p[1];
    return row;
  }

  function drawPlaces(places) {
    if (view.draw(places, placeRow)) seen = new Set(places.map(entryKey));
  }

  function showError(text) {
    error.textContent = text;
    error.hidden = text === '';
  }

  function show(data) {
    if (!data || typeof data !== 'object') throw new SyntaxError('not an object');
    const players = playersText(data.players);
    if (players !== null) playing.textContent = players;
    if (typeof data.error === 'string') {
      drawPlaces([]);
      empty.hidden = true;
      showError(`The list cannot be read: ${data.error}`);
      return;
    }
    const places = shared.validPlaces(data.places);
    if (!places) throw new SyntaxError('not a list');
    list.classList.remove('stale');
    showError('');
    drawPlaces(places);
  }

  async function poll() {
    try {
      const response = await shared.timedFetch(window.fetch.bind(window), '/scores.json', {},
                                               TIMEOUT_MS);
      if (!response.ok) throw Object.assign(new Error('not ok'), { status: response.status });
      show(await response.json());
    } catch (err) {
      // What was last read stays up, faded, until the server answers again.
      list.classList.add('stale');
      showError(failureText(err));
    }
    setTimeout(poll, POLL_MS);
  }

  poll();
})();
