// What the projector's and the teacher's pages share: a request to the server that gives up
// after a while and says why it failed, the check of the high-score list's shape, and the
// drawing of a list that draws again only when what it shows has changed.
// In a browser it is `QuarnPages`; in node (the tests) it is the module.
(function () {
  'use strict';

  // A request that failed before any answer came: `why` says in words what happened.
  class Unanswered extends Error {
    constructor(timedOut) {
      const why = timedOut ? 'the server does not answer' : 'the server cannot be reached';
      super(why);
      this.name = 'Unanswered';
      this.why = why;
      this.timedOut = timedOut;
    }
  }

  // fetch(url, options) given up after ms: the response, or an Unanswered. fetchFn is fetch
  // itself in a browser and a stand-in in the tests.
  async function timedFetch(fetchFn, url, options, ms) {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), ms);
    try {
      return await fetchFn(url, { ...options, cache: 'no-store', signal: controller.signal });
    } catch (err) {
      throw new Unanswered(err && err.name === 'AbortError');
    } finally {
      clearTimeout(timer);
    }
  }

  // The high-score list if it has the protocol's shape, [[PLACE, "NAME", "DATE", "SCORE"], ...];
  // else null.
  function validPlaces(places) {
    if (!Array.isArray(places)) return null;
    const ok = places.every((p) => Array.isArray(p) && p.length === 4 &&
                                  Number.isInteger(p[0]) &&
                                  p.slice(1).every((s) => typeof s === 'string'));
    return ok ? places : null;
  }

  // A list on the page: the rows of `body` after the rows it keeps (a heading), and `empty`
  // shown while there are none. draw(items, rowOf) puts one row for each item, made by
  // rowOf(item), and does nothing when the items are those drawn last; it says whether it drew.
  class ListView {
    constructor(body, empty, keep = []) {
      this.body = body;
      this.empty = empty;
      this.keep = keep;
      this.drawn = null;
    }

    draw(items, rowOf) {
      const json = JSON.stringify(items);
      if (json === this.drawn) return false;
      this.drawn = json;
      this.body.replaceChildren(...this.keep, ...items.map(rowOf));
      if (this.empty) this.empty.hidden = items.length > 0;
      return true;
    }
  }

  const shared = { Unanswered, timedFetch, validPlaces, ListView };
  if (typeof module === 'object' && module.exports) module.exports = shared;
  else window.QuarnPages = shared;
})();
