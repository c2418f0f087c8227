// The projector's page: reads /scores.json every second and draws what it holds. Names reach
// the page only as text, so whatever a player typed shows as the characters it is.
// The pure parts (the words it shows) load in node for the tests.
(function () {
  'use strict';
  const shared = typeof module === 'object' && module.exports ? require('./pages.js')
                                                              : window.QuarnPages;
  const POLL_MS = 1000;
  const LIVE_POLL_MS = 250;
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

  // The live drill's words: its heading, how many have answered, a standing's total.
  function liveTitle(live) {
    if (live.phase === 'over') return 'FINAL STANDINGS';
    const of = `DRILL ${live.drill} OF ${live.drills}`;
    return live.phase === 'paused' ? `${of}: PAUSED` : of;
  }
  function answeredText(live) {
    return `${live.answered} OF ${live.playing} ANSWERED`;
  }
  function validLive(live) {
    return live && typeof live === 'object' && Number.isInteger(live.drill) &&
           Number.isInteger(live.drills) && typeof live.phase === 'string' &&
           typeof live.reference === 'string';
  }

  if (typeof module === 'object' && module.exports) {
    module.exports = { playersText, failureText, entryKey, liveTitle, answeredText, validLive };
    return;
  }

  const $ = (id) => document.getElementById(id);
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

  function item(parts) {
    const li = document.createElement('li');
    for (const [cls, text] of parts) li.append(cell(cls, text));
    return li;
  }
  const orderView = new shared.ListView($('live-order'), null);
  const standingsView = new shared.ListView($('live-standings'), null);

  // The race: who answered what shows only once the drill is over.
  function drawLive(live) {
    const during = live.phase === 'drill';
    const over = live.phase === 'over';
    $('live-drill').textContent = liveTitle(live);
    $('live-reference').textContent = over ? '' : live.reference;
    $('live-countdown').textContent = during ? String(live.countdown) : '';
    $('live-answered').textContent = during ? answeredText(live) : '';
    const order = !during && Array.isArray(live.order) ? live.order : [];
    const standings = !during && Array.isArray(live.standings) ? live.standings : [];
    $('live').dataset.phase = live.phase;
    $('live-order-part').hidden = during || over;
    $('live-standings-part').hidden = during;
    // A class of many: the standings in two columns.
    $('live-standings').classList.toggle('many', standings.length > 12);
    orderView.draw(order, ([name, points]) => item([['name', name], ['points', String(points)]]));
    // The end marks the first three: drawn again then, though the standings stay the same.
    standingsView.draw(standings.map((s) => [...s, over]), ([place, name, total, here]) => {
      const li = item([['place', String(place)], ['name', name], ['total', String(total)],
                       ['gone', here ? '' : 'GONE']]);
      if (over && place <= 3) li.className = 'top';
      if (!here) li.classList.add('left');
      return li;
    });
  }

  function show(data) {
    if (!data || typeof data !== 'object') throw new SyntaxError('not an object');
    const live = validLive(data.live) ? data.live : null;
    $('live').hidden = !live;
    $('scores').hidden = !!live;
    if (live) drawLive(live);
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
      const data = await response.json();
      show(data);
      // Closer during a live drill, so that its countdown and answers keep up.
      if (data && data.live) {
        setTimeout(poll, LIVE_POLL_MS);
        return;
      }
    } catch (err) {
      // What was last read stays up, faded, until the server answers again.
      list.classList.add('stale');
      showError(failureText(err));
    }
    setTimeout(poll, POLL_MS);
  }

  poll();
})();
