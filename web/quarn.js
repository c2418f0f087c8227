// The page's side of browser play: it asks the player's name, draws the game's 40 x 25 text
// screen from the server's cell updates, sends the player's keys as the PC gives them, shows
// the server's line for the player, and says when a run has ended.
// The pure parts (palette, code page, key map, screen model, scale) load in node for the tests.
(function () {
  'use strict';

  const ROWS = 25;
  const COLS = 40;
  // The PC's text cell is 8 x 16 pixels, drawn twice across in 40-column mode: 16 x 16.
  const CELL = 16;
  const BASE_WIDTH = COLS * CELL;
  const BASE_HEIGHT = ROWS * CELL;
  // The VGA blinks text every 32 frames and the cursor every 16, at 70 frames a second.
  const TEXT_BLINK_MS = 914;
  const CURSOR_BLINK_MS = 457;
  // The joining name: as long as the server keeps it, remembered by the browser under this key.
  const NAME_LENGTH = 20;
  const NAME_KEY = 'quarn.name';
  // The exit status of a game that ended because no key came for too long, and those of one
  // ended by the server's stop (SIGINT, SIGTERM).
  const IDLE_STATUS = 129;
  const STOPPED_STATUSES = [130, 143];
  // The server sends something at least every 3 s; silence for longer than this is a stall
  // (the page cannot see the WebSocket's own pings). The page says it is there as often.
  const STALL_MS = 7000;
  const HEARTBEAT_MS = 3000;
  const HEARTBEAT = JSON.stringify({ t: 'h' });
  const STALLED = 'The connection to the game has stalled.';

  // The standard VGA text palette, indexed by colour number.
  const VGA_RGB = [
    '#000000', '#0000AA', '#00AA00', '#00AAAA', '#AA0000', '#AA00AA', '#AA5500', '#AAAAAA',
    '#555555', '#5555FF', '#55FF55', '#55FFFF', '#FF5555', '#FF55FF', '#FFFF55', '#FFFFFF',
  ];

  // The glyphs of code page 437's codes 128-255, for the characters a player types.
  const CP437_HIGH =
    'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»' +
    '░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
    'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0';

  const HIGH_CODES = new Map([...CP437_HIGH].map((ch, i) => [ch, 128 + i]));

  // The extended key for what the PC has no code for: a character outside the code page,
  // Alt with a key that has no Alt code.
  const OTHER_EXTENDED = [1, 255];

  // The code of a typed character: printable ASCII, or the code page's character with that
  // glyph; null when only a control code has it, or no code at all.
  function typedCode(ch) {
    const u = ch.codePointAt(0);
    if (u < 128) return u >= 32 && u !== 127 ? u : null;
    const code = HIGH_CODES.get(ch);
    return code === undefined ? null : code;
  }

  // U+00C0 to U+017F, the Latin letters of European keyboards, without their accents; a blank
  // where no letter of A to Z stands for the character (the game's own table, the same).
  const LATIN_BASES =
    'AAAAAA CEEEEIIIIDNOOOOO OUUUUY  aaaaaa ceeeeiiiidnooooo ouuuuy y' +
    'AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi  JjKk LlLlLlL' +
    'lLlNnNnNnn  OoOoOo  RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs';

  // The code for a character the code page lacks: a Latin letter as its letter without the
  // accent (Á A, ã a), the typographic apostrophes as ' (phones type them by themselves).
  function nearestCode(ch) {
    if (ch === '\u2019' || ch === '\u2018' || ch === '\u02BC') return 39;
    const u = ch.codePointAt(0);
    const base = u >= 0xC0 && u < 0x180 ? LATIN_BASES[u - 0xC0] : ' ';
    return base === ' ' ? null : base.codePointAt(0);
  }

  function charKey(ch) {
    let code = typedCode(ch);
    if (code === null) code = nearestCode(ch);
    return code === null ? OTHER_EXTENDED : [0, code];
  }

  // Keys by name, as the PC gives them plain, with Shift, with Ctrl and with Alt (null: the PC
  // gives nothing).
  const NAMED = {
    Enter: [[0, 13], [0, 13], [0, 10], [1, 28]],
    Backspace: [[0, 8], [0, 8], [0, 127], [1, 14]],
    Tab: [[0, 9], [1, 15], [1, 148], [1, 165]],
    Escape: [[0, 27], [0, 27], [0, 27], [1, 1]],
    Home: [[1, 71], [1, 71], [1, 119], [1, 151]],
    ArrowUp: [[1, 72], [1, 72], [1, 141], [1, 152]],
    PageUp: [[1, 73], [1, 73], [1, 132], [1, 153]],
    ArrowLeft: [[1, 75], [1, 75], [1, 115], [1, 155]],
    Clear: [[1, 76], [1, 76], [1, 143], null], // the keypad's 5 without Num Lock
    ArrowRight: [[1, 77], [1, 77], [1, 116], [1, 157]],
    End: [[1, 79], [1, 79], [1, 117], [1, 159]],
    ArrowDown: [[1, 80], [1, 80], [1, 145], [1, 160]],
    PageDown: [[1, 81], [1, 81], [1, 118], [1, 161]],
    Insert: [[1, 82], [1, 82], [1, 146], [1, 162]],
    Delete: [[1, 83], [1, 83], [1, 147], [1, 163]],
  };
  // F1-F10 run on from these; F11 and F12 have codes of their own.
  const F_FIRST = [59, 84, 94, 104];
  const F11 = [133, 135, 137, 139];
  const F12 = [134, 136, 138, 140];

  // Alt with a key: the PC's scan code by the key's position, which KeyboardEvent.code names.
  const ALT_ROWS = [['QWERTYUIOP', 16], ['ASDFGHJKL', 30], ['ZXCVBNM', 44]];
  const ALT_CODES = {
    Minus: 130, Equal: 131, BracketLeft: 26, BracketRight: 27, Semicolon: 39, Quote: 40,
    Backquote: 41, Backslash: 43, Comma: 51, Period: 52, Slash: 53, Space: null,
    NumpadMultiply: 55, NumpadSubtract: 74, NumpadAdd: 78, NumpadDivide: 164,
  };
  // Ctrl with a key that is not a letter, by position: the control codes the PC gives for them.
  const CTRL_CODES = {
    BracketLeft: [0, 27], Backslash: [0, 28], BracketRight: [0, 29], Digit6: [0, 30],
    Minus: [0, 31], Digit2: [1, 3], Space: [0, 32],
  };

  function altKey(code) {
    const letter = /^Key([A-Z])$/.exec(code);
    if (letter) {
      for (const [letters, first] of ALT_ROWS) {
        const at = letters.indexOf(letter[1]);
        if (at >= 0) return [1, first + at];
      }
    }
    const digit = /^Digit([0-9])$/.exec(code);
    if (digit) return [1, digit[1] === '0' ? 129 : 119 + Number(digit[1])];
    if (code in ALT_CODES) return ALT_CODES[code] === null ? [0, 32] : [1, ALT_CODES[code]];
    return OTHER_EXTENDED;
  }

  function ctrlKey(key, code) {
    let letter = /^[a-zA-Z]$/.test(key) ? key.toUpperCase() : null;
    // A layout without Latin letters: the letter printed on a US key in that place.
    if (!letter && /^Key[A-Z]$/.test(code)) letter = code[3];
    if (letter) return [0, letter.charCodeAt(0) - 64];
    return CTRL_CODES[code] || null;
  }

  // The PC key for a browser key event ({key, code, ctrlKey, altKey, shiftKey}): [0, CODE] for a
  // character key, [1, SCAN] for an extended key, null for a key the PC gives nothing for
  // (a modifier alone, a dead key, a key of the system such as the volume).
  function pcKey(e) {
    const key = e.key || '';
    // Ctrl+Alt is AltGr on many systems: what it types is the character.
    const alt = e.altKey && !e.ctrlKey;
    const ctrl = e.ctrlKey && !e.altKey;
    const which = alt ? 3 : ctrl ? 2 : e.shiftKey ? 1 : 0;
    if (key in NAMED) return NAMED[key][which];
    const f = /^F([1-9]|1[0-2])$/.exec(key);
    if (f) {
      const n = Number(f[1]);
      if (n === 11) return [1, F11[which]];
      if (n === 12) return [1, F12[which]];
      return [1, F_FIRST[which] + n - 1];
    }
    if ([...key].length !== 1) return null;
    if (alt) return /^Numpad[0-9]$/.test(e.code) ? null : altKey(e.code || '');
    if (ctrl) return ctrlKey(key, e.code || '');
    return charKey(key);
  }

  // The keys for text an on-screen keyboard typed.
  function textKeys(text) {
    const out = [];
    for (const ch of text) {
      if (ch === '\n' || ch === '\r') out.push([0, 13]);
      else if (ch === '\t') out.push([0, 9]);
      else if (ch.codePointAt(0) >= 32) out.push(charKey(ch));
    }
    return out;
  }

  // The keys that turn the text an on-screen keyboard left, before, into after: Backspace for
  // each character after their common start, then the new ones.
  function inputKeys(before, after) {
    const a = [...before];
    const b = [...after];
    let same = 0;
    while (same < a.length && same < b.length && a[same] === b[same]) same++;
    const keys = a.slice(same).map(() => [0, 8]);
    return keys.concat(textKeys(b.slice(same).join('')));
  }

  // The screen as the page knows it: 25 rows of 40 cells, each a glyph and an attribute byte.
  function newCells() {
    const rows = [];
    for (let r = 0; r < ROWS; r++) {
      const row = [];
      for (let c = 0; c < COLS; c++) row.push({ ch: ' ', attr: 7 });
      rows.push(row);
    }
    return rows;
  }

  // Puts the runs of a screen update ([ROW, COL, ATTR, TEXT], counted from 1) into the cells;
  // whatever falls outside the screen is dropped. Gives the indexes of the rows it changed.
  function applyRuns(cells, runs) {
    const changed = new Set();
    for (const run of runs || []) {
      if (!Array.isArray(run) || run.length !== 4) continue;
      const [row, col, attr, text] = run;
      if (!Number.isInteger(row) || row < 1 || row > ROWS || !Number.isInteger(col)) continue;
      if (typeof text !== 'string') continue;
      const a = Number(attr) & 0xff;
      let c = col - 1;
      for (const ch of text) {
        if (c >= 0 && c < COLS) cells[row - 1][c] = { ch, attr: a };
        c++;
      }
      changed.add(row - 1);
    }
    return [...changed].sort((x, y) => x - y);
  }

  // One row as runs of cells with the same attribute: the pieces the page draws.
  function rowRuns(row) {
    const runs = [];
    for (const cell of row) {
      const last = runs[runs.length - 1];
      if (last && last.attr === cell.attr) last.text += cell.ch;
      else runs.push({ attr: cell.attr, text: cell.ch });
    }
    return runs;
  }

  // The colours an attribute byte stands for.
  function attrColours(attr) {
    return { fg: VGA_RGB[attr & 15], bg: VGA_RGB[(attr >> 4) & 7], blink: (attr & 128) !== 0 };
  }

  // The name as the server will take it: no control characters, at most 20 characters.
  function joiningName(text) {
    const kept = [...String(text)].filter((ch) => !/[\u0000-\u001f\u007f-\u009f]/.test(ch));
    return kept.slice(0, NAME_LENGTH).join('').trim();
  }

  // The address of the game for a joining name.
  function playUrl(protocol, host, name) {
    const scheme = protocol === 'https:' ? 'wss:' : 'ws:';
    return `${scheme}//${host}/play?name=${encodeURIComponent(name)}`;
  }

  // How many CSS pixels one of the screen's pixels takes in a window: as many as fit. The
  // screen is drawn as a picture of its pixels, scaled without smoothing, so that any scale is
  // crisp and the double lines have no seams.
  function fitScale(width, height) {
    const fit = Math.min(width / BASE_WIDTH, height / BASE_HEIGHT);
    return Number.isFinite(fit) ? Math.max(fit, 0.1) : 1;
  }

  // The rows a player needs while an on-screen keyboard is up: from the drill's reference (6)
  // past its answer (12) and result to its menu (21-23). The name and date entries, the
  // player count and the title's prompt lie between them too.
  const NEEDED_FIRST = 6;
  const NEEDED_LAST = 23;

  // The part of the window the player sees, when that is less than the window: an on-screen
  // keyboard over its foot (the visual viewport, vv, smaller than the window). Null when it
  // is all of the window, and while the player zooms in by pinching, which is theirs to do.
  function visiblePart(win, vv) {
    if (!vv || !(vv.width > 0 && vv.height > 0)) return null;
    if (Math.abs((vv.scale || 1) - 1) > 0.01) return null;
    if (vv.height >= win.height - 1 && vv.width >= win.width - 1) return null;
    return {
      left: vv.offsetLeft || 0, top: vv.offsetTop || 0,
      width: Math.min(vv.width, win.width), height: Math.min(vv.height, win.height),
    };
  }

  // Where the screen stands in an area ({width, height}) and at what scale: all of it in the
  // middle of the window; over a part of it (keyboard true), as large as lets the needed rows
  // fit, placed so that they show and as much of the rest as fits, and never larger than the
  // window would have it. left and top are the screen's corner in the area.
  function placeScreen(area, full, keyboard) {
    let scale = fitScale(full.width, full.height);
    if (keyboard) {
      const needed = (NEEDED_LAST - NEEDED_FIRST + 1) * CELL;
      scale = Math.min(scale, fitScale(area.width, area.height * BASE_HEIGHT / needed));
    }
    const left = (area.width - BASE_WIDTH * scale) / 2;
    let top = (area.height - BASE_HEIGHT * scale) / 2;
    if (keyboard) {
      const highest = -(NEEDED_FIRST - 1) * CELL * scale; // the first needed row at the top
      const lowest = area.height - NEEDED_LAST * CELL * scale; // the last at the foot
      top = Math.max(highest, Math.min(lowest, top));
    }
    return { scale, left, top };
  }

  // Ctrl with + (or =), - or 0 zooms the page: the browser's, whatever the layout. The game
  // loses Ctrl+- (code 31), which none of its screens uses.
  const ZOOM_CODES = new Set(['Equal', 'Minus', 'Digit0', 'NumpadAdd', 'NumpadSubtract',
                              'Numpad0']);
  function isZoomKey(e) {
    if (!e.ctrlKey || e.altKey) return false;
    return ZOOM_CODES.has(e.code) || ['+', '-', '=', '0'].includes(e.key);
  }

  // F11 alone puts the page in full screen, and takes it out again; no game screen uses it.
  function isFullScreenKey(e) {
    return e.key === 'F11' && !e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey;
  }

  // Whether blinking text shows its glyphs at a moment (ms): half of each period on.
  function blinkShown(ms) {
    return Math.floor(ms / (TEXT_BLINK_MS / 2)) % 2 === 0;
  }

  // A glyph's pixels from the font's drawing: on where the drawing is more than half covered.
  // rgba is ImageData's data; the result is white where on, clear elsewhere.
  function sharpGlyph(rgba) {
    for (let i = 0; i < rgba.length; i += 4) {
      const on = rgba[i + 3] >= 128;
      rgba[i] = 255;
      rgba[i + 1] = 255;
      rgba[i + 2] = 255;
      rgba[i + 3] = on ? 255 : 0;
    }
    return rgba;
  }

  // ---- Words for those who listen ----

  // A row's words: frame lines and blocks dropped, blanks collapsed, letters spelt out with
  // blanks between them (B I B L E) joined, "# 1" as "1", and a row in capitals in small
  // letters (read as words, not spelt).
  function rowWords(text) {
    let t = text.replace(/[\u2500-\u259f\u25a0]/g, ' ').replace(/\b([A-Z]) (?=[A-Z]\b)/g, '$1');
    t = t.replace(/\s+/g, ' ').trim().replace(/# ?(?=\d)/g, '');
    if (/[A-Z]/.test(t) && t === t.toUpperCase()) {
      // A key to press stays a capital, read as the key's name.
      t = t.toLowerCase().replace(/\bpress ([a-z])\b/g, (m, key) => `press ${key.toUpperCase()}`);
    }
    return t;
  }

  function sentence(text) {
    const t = text.charAt(0).toUpperCase() + text.slice(1);
    return /[.!?:]$/.test(t) ? t : `${t}.`;
  }

  // The words of rows: a row runs on into the next as wrapped text does, except after a blank
  // row and before a row of the menu ("press ...").
  function paragraphs(rows) {
    const out = [];
    let open = false;
    for (const row of rows) {
      const w = rowWords(row);
      if (!w) {
        open = false;
        continue;
      }
      if (open && !/^press /.test(w)) out[out.length - 1] += ` ${w}`;
      else out.push(w);
      open = true;
    }
    return out.map(sentence).join(' ');
  }

  // What a player must know of a screen (25 rows of text), in words: a drill's number and
  // reference, then its result, points and menu; on other screens, their text. What changes
  // while the player looks (the countdown, the points) or types (an answer, a name, a date)
  // is left out, so that the words change only when there is something new to say.
  function screenSpeech(rows) {
    const row = (n) => rows[n - 1] || '';
    const cut = (text, mark) => {
      const at = text.indexOf(mark);
      return at < 0 ? text : text.slice(0, at + mark.length);
    };
    const rest = (from) => rows.slice(from - 1).map((r) => cut(cut(r, 'NAME:'), '):'));
    if (row(2).includes('SCOREBOARD')) {
      const scores = [8, 11].map((n) => `${rowWords(row(n).slice(28, 39))} ${
        rowWords(row(n + 1).slice(28, 39))}`.trim()).filter((x) => x).join(', ');
      return [rowWords(row(2).slice(0, 26)), rowWords(row(6).slice(4, 25)),
              scores && `Scores: ${scores}.`, paragraphs(rest(15))]
        .filter((x) => x).map(sentence).join(' ');
    }
    if (row(2).includes('DRILL #')) {
      const score = rowWords(row(7).slice(33));
      return [rowWords(row(2)), rowWords(row(6).slice(10, 31)), score && `Score ${score}.`,
              paragraphs(rest(15))]
        .filter((x) => x).map(sentence).join(' ');
    }
    // Two players' names, typed into the boxes on rows 11 and 15.
    if (row(10).slice(16, 31).includes('\u2554') && row(14).slice(16, 31).includes('\u2554')) {
      return paragraphs(rows.map((r, i) => (i === 10 || i === 14 ? '' : r)));
    }
    return paragraphs(rest(1));
  }

  const pure = {
    ROWS, COLS, VGA_RGB, CP437_HIGH, typedCode, pcKey, textKeys, inputKeys, newCells,
    applyRuns, rowRuns, attrColours, fitScale, visiblePart, placeScreen, isZoomKey, isFullScreenKey, blinkShown,
    sharpGlyph, screenSpeech, joiningName, playUrl,
  };

  if (typeof module === 'object' && module.exports) {
    module.exports = pure;
    return;
  }

  // ---- The page ----

  const doc = document;
  const display = doc.getElementById('display');
  const frame = doc.getElementById('frame');
  const grid = doc.getElementById('grid');
  const screenEl = doc.getElementById('screen');
  const cursorEl = doc.getElementById('cursor');
  const pixels = doc.getElementById('pixels');
  const fullButton = doc.getElementById('full');
  const measureEl = doc.getElementById('measure');
  const input = doc.getElementById('keys');
  const notice = doc.getElementById('notice');
  const noticeText = doc.getElementById('notice-text');
  const noticeMessage = doc.getElementById('notice-message');
  const again = doc.getElementById('again');
  const note = doc.getElementById('note');
  const said = doc.getElementById('said');
  const join = doc.getElementById('join');
  const nameInput = doc.getElementById('name');

  let cells = newCells();
  let cursor = { row: 1, col: 1, shape: 0 };
  let socket = null;
  let state = 'naming'; // naming, connecting, playing, ended, full, lost
  let playerName = '';
  let scale = 1;
  let advance = CELL / 2; // the font's glyph width at 16 px, measured once it has loaded

  // Blinking that starts now keeps step with what already blinks.
  function blinkDelay(period) {
    return `-${Math.round(performance.now() % period)}ms`;
  }

  // ---- The screen's pixels ----
  // Each cell is 16 x 16 pixels of a 640 x 400 picture: the font's 8 x 16 glyph drawn twice
  // across, as the PC does in 40 columns. The picture is scaled to the window without
  // smoothing. The text rows stay in the page, clear, over the picture, for copying and for
  // those who read the page's text. Until the VGA font has loaded (or if it never does) the
  // text rows are shown themselves.
  const GLYPH_W = 8;
  const pictureCtx = pixels.getContext('2d', { alpha: false });
  let picture = false; // the picture is drawn, the text rows are clear
  // The glyphs on one strip, 8 pixels each, white on clear: the printable ASCII and the code
  // page's upper half made at once when the font has come, any other character (a control
  // code's glyph) added on its first showing. A strip in each colour is made from it when the
  // colour is first needed, so that a screen's first showing costs no drawing of glyphs.
  const SLOTS = 512;
  const maskStrip = doc.createElement('canvas');
  maskStrip.width = SLOTS * GLYPH_W;
  maskStrip.height = CELL;
  const maskCtx = maskStrip.getContext('2d', { willReadFrequently: true });
  const slots = new Map(); // character -> its place on the strip
  const strips = new Map(); // colour -> the strip in that colour
  const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');
  let blinkOn = true;

  // Draws characters onto the mask strip from slot `from` on.
  function drawMasks(chars, from) {
    const g = maskCtx;
    g.font = `${CELL}px QuarnVGA`;
    g.textBaseline = 'alphabetic';
    const m = g.measureText('\u2588');
    const ascent = m.fontBoundingBoxAscent || 12;
    const descent = m.fontBoundingBoxDescent || 4;
    const base = Math.round((CELL - ascent - descent) / 2 + ascent);
    g.fillStyle = '#fff';
    chars.forEach((ch, i) => {
      g.save();
      g.beginPath();
      g.rect((from + i) * GLYPH_W, 0, GLYPH_W, CELL);
      g.clip();
      g.fillText(ch, (from + i) * GLYPH_W, base);
      g.restore();
      slots.set(ch, from + i);
    });
    const x = from * GLYPH_W;
    const data = g.getImageData(x, 0, chars.length * GLYPH_W, CELL);
    sharpGlyph(data.data);
    g.putImageData(data, x, 0);
    strips.clear(); // the coloured strips are made again with the new glyphs
  }

  function slotOf(ch) {
    let slot = slots.get(ch);
    if (slot === undefined && slots.size < SLOTS) {
      drawMasks([ch], slots.size);
      slot = slots.get(ch);
    }
    return slot;
  }

  function strip(fg) {
    let out = strips.get(fg);
    if (out) return out;
    out = doc.createElement('canvas');
    out.width = maskStrip.width;
    out.height = CELL;
    const g = out.getContext('2d');
    g.drawImage(maskStrip, 0, 0);
    g.globalCompositeOperation = 'source-in';
    g.fillStyle = fg;
    g.fillRect(0, 0, out.width, CELL);
    strips.set(fg, out);
    return out;
  }

  function paintRow(r) {
    if (!picture) return;
    pictureCtx.imageSmoothingEnabled = false;
    for (let c = 0; c < COLS; c++) {
      const cell = cells[r][c];
      const colours = attrColours(cell.attr);
      pictureCtx.fillStyle = colours.bg;
      pictureCtx.fillRect(c * CELL, r * CELL, CELL, CELL);
      if (cell.ch === ' ' || (colours.blink && !blinkOn)) continue;
      const slot = slotOf(cell.ch);
      if (slot === undefined) continue;
      pictureCtx.drawImage(strip(colours.fg), slot * GLYPH_W, 0, GLYPH_W, CELL, c * CELL,
                           r * CELL, CELL, CELL);
    }
  }

  // The picture from the VGA font, once it is there; measured as 8 pixels across at 16 px.
  function startPicture() {
    if (!doc.fonts || !doc.fonts.check(`${CELL}px QuarnVGA`)) return;
    const g = pictureCtx;
    g.font = `${CELL}px QuarnVGA`;
    if (Math.abs(g.measureText('\u2588').width - GLYPH_W) > 0.01) return;
    const known = [];
    for (let u = 33; u < 127; u++) known.push(String.fromCharCode(u));
    drawMasks(known.concat([...CP437_HIGH]), 0);
    // The colours of the palette, ready before any screen needs them.
    for (const colour of VGA_RGB) strip(colour);
    picture = true;
    frame.classList.add('picture');
    for (let r = 0; r < ROWS; r++) paintRow(r);
  }

  // Blinking text goes and comes back over its background; with reduced motion it stays.
  // Woken at each half period's turn.
  function blinkTick() {
    const t = performance.now();
    const now = reducedMotion.matches || blinkShown(t);
    if (now !== blinkOn) {
      blinkOn = now;
      for (let r = 0; r < ROWS; r++) {
        if (cells[r].some((cell) => cell.attr & 128)) paintRow(r);
      }
    }
    const half = TEXT_BLINK_MS / 2;
    setTimeout(blinkTick, half - (t % half) + 1);
  }

  function drawRow(r) {
    const spans = rowRuns(cells[r]).map((run) => {
      const span = doc.createElement('span');
      const colours = attrColours(run.attr);
      span.textContent = run.text;
      span.style.color = colours.fg;
      span.style.backgroundColor = colours.bg;
      if (colours.blink) {
        span.className = 'blink';
        span.style.animationDelay = blinkDelay(TEXT_BLINK_MS);
      }
      return span;
    });
    screenEl.children[r].replaceChildren(...spans);
    paintRow(r);
  }

  function drawCursor() {
    const shape = cursor.shape;
    const inside = Number.isInteger(cursor.row) && cursor.row >= 1 && cursor.row <= ROWS &&
                   Number.isInteger(cursor.col) && cursor.col >= 1 && cursor.col <= COLS;
    if (state !== 'playing' || shape === 0 || !inside) {
      cursorEl.className = '';
      return;
    }
    const size = CELL * scale;
    cursorEl.className = shape === 2 ? 'block' : 'underline';
    cursorEl.style.left = `${(cursor.col - 1) * advance * scale}px`;
    cursorEl.style.top = `${(cursor.row - 1) * size}px`;
    cursorEl.style.width = `${advance * scale}px`;
    // The PC's cursor is drawn in the colour of the text under it.
    cursorEl.style.backgroundColor = attrColours(cells[cursor.row - 1][cursor.col - 1].attr).fg;
    cursorEl.style.animationDelay = blinkDelay(CURSOR_BLINK_MS);
  }

  // The live region says a screen's words once it has stood still a moment, and only when
  // they have changed.
  let speechTimer = null;
  let pendingWords = null;
  function sayLater() {
    const words = screenSpeech(cells.map((r) => r.map((c) => c.ch).join('')));
    if (words === pendingWords) return;
    pendingWords = words;
    clearTimeout(speechTimer);
    speechTimer = setTimeout(() => {
      if (pendingWords !== said.textContent) said.textContent = pendingWords;
    }, 300);
  }

  function drawAll() {
    for (let r = 0; r < ROWS; r++) drawRow(r);
    drawCursor();
  }

  // Sizes the screen to the window: font and rows at the scale, the glyphs stretched across to
  // the cell's width whatever font drew them. With an on-screen keyboard up, the page (the
  // screen, the name form, the notices, the line for the player) keeps to the part above it,
  // and the screen is made as large as lets the rows a player needs show there, above the
  // line for the player when there is one.
  function layout() {
    // The window (the layout viewport), which a keyboard does not shrink; the root's size as
    // well, for a browser whose inner size follows the keyboard.
    const root = doc.documentElement;
    const full = {
      width: Math.max(window.innerWidth, root.clientWidth),
      height: Math.max(window.innerHeight, root.clientHeight),
    };
    const seen = visiblePart(full, window.visualViewport);
    const area = seen || full;
    display.style.left = seen ? `${seen.left}px` : '';
    display.style.top = seen ? `${seen.top}px` : '';
    display.style.width = seen ? `${seen.width}px` : '';
    display.style.height = seen ? `${seen.height}px` : '';
    display.dataset.keyboard = seen ? 'up' : '';
    // Over a keyboard the line for the player is in its smallest size, under the screen.
    if (seen) note.style.fontSize = `${CELL}px`;
    const under = seen && !note.hidden ? note.offsetHeight : 0;
    const place = placeScreen({ width: area.width, height: area.height - under }, full, !!seen);
    scale = place.scale;
    const size = CELL * scale;
    frame.style.left = `${place.left}px`;
    frame.style.top = `${place.top}px`;
    frame.style.width = `${BASE_WIDTH * scale}px`;
    frame.style.height = `${BASE_HEIGHT * scale}px`;
    // The keys' element on the answer's row: where a phone scrolls to, and puts its word
    // suggestions, is in sight.
    input.style.left = `${11 * size}px`;
    input.style.top = `${11 * size}px`;
    grid.style.fontSize = `${size}px`;
    measureEl.style.fontSize = `${CELL}px`;
    const measured = measureEl.getBoundingClientRect().width / COLS;
    if (measured > 0) advance = measured;
    grid.style.width = `${COLS * advance * scale}px`;
    grid.style.transform = `scaleX(${CELL / advance})`;
    // The line under the screen grows with it, a little smaller than the screen's own text.
    if (!seen) note.style.fontSize = `${Math.max(CELL, Math.round(CELL * scale * 0.75))}px`;
    drawCursor();
  }

  // ---- Sound ----

  let audio = null;

  // Browsers let a page make sound only once it has had a key or a tap.
  function wakeAudio() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!audio && Context) audio = new Context();
    if (audio && audio.state === 'suspended') audio.resume();
  }

  function beep() {
    if (!audio || audio.state !== 'running') return;
    const tone = audio.createOscillator();
    const gain = audio.createGain();
    tone.type = 'square';
    tone.frequency.value = 800;
    gain.gain.value = 0.06;
    tone.connect(gain).connect(audio.destination);
    const t = audio.currentTime;
    tone.start(t);
    tone.stop(t + 0.2);
  }

  // ---- The connection ----

  function showNotice(text, message, button) {
    noticeText.textContent = text;
    noticeMessage.textContent = message || '';
    noticeMessage.hidden = !message;
    again.textContent = button;
    notice.hidden = false;
    display.dataset.state = state;
    drawCursor();
    again.focus({ preventScroll: true });
  }

  let serverNote = ''; // the server's line for the player, shown again once a stall is over
  let lastHeard = 0; // performance.now() of the last message from the game
  let stalled = false;

  function showNote(text) {
    const was = note.hidden ? '' : note.textContent;
    note.textContent = text;
    note.hidden = text === '';
    // Over a keyboard, the screen makes room for the line, or takes it back.
    if (display.dataset.keyboard && text !== was) layout();
  }

  function setStalled(now) {
    if (now === stalled) return;
    stalled = now;
    display.dataset.stalled = now ? 'yes' : '';
    showNote(now ? STALLED : serverNote);
  }

  // Once a second while a game is under way: a heartbeat to the server, and a look at how long
  // the game has been silent.
  let lastBeat = 0;
  function watchConnection() {
    if (state !== 'playing' || !socket || socket.readyState !== WebSocket.OPEN) return;
    const now = performance.now();
    if (now - lastBeat >= HEARTBEAT_MS) {
      socket.send(HEARTBEAT);
      lastBeat = now;
    }
    if (now - lastHeard > STALL_MS) setStalled(true);
  }

  let underWay = false; // a key has taken this run past its title, and it has not ended

  function send(key) {
    if (state === 'playing' && socket && socket.readyState === WebSocket.OPEN) {
      socket.send(JSON.stringify({ k: key }));
      underWay = true;
    }
  }

  // Reload, Back or closing the tab would end a game under way: the browser asks first.
  function onBeforeUnload(e) {
    if (state !== 'playing' || !underWay) return;
    e.preventDefault();
    e.returnValue = '';
  }

  function onMessage(event) {
    let m;
    try {
      m = JSON.parse(event.data);
    } catch (err) {
      return;
    }
    if (!m || typeof m !== 'object') return;
    lastHeard = performance.now();
    setStalled(false);
    if (m.t === 's') {
      for (const r of applyRuns(cells, m.u)) drawRow(r);
      sayLater();
      if (Array.isArray(m.c) && m.c.length === 3) {
        cursor = { row: m.c[0], col: m.c[1], shape: m.c[2] };
      }
      drawCursor();
    } else if (m.t === 'b') {
      beep();
    } else if (m.t === 'n') {
      serverNote = typeof m.text === 'string' ? m.text : '';
      showNote(serverNote);
    } else if (m.t === 'e') {
      state = 'ended';
      const message = typeof m.message === 'string' ? m.message.trim() : '';
      // A game left without keys says why in a sentence of its own, not as an error report.
      if (m.status === IDLE_STATUS && message) showNotice(message, '', 'Play again');
      else if (STOPPED_STATUSES.includes(m.status)) {
        showNotice('The run has ended: the server was stopped.', message, 'Play again');
      } else showNotice('The run has ended.', message, 'Play again');
    } else if (m.t === 'full') {
      state = 'full';
      showNotice('The game is full: as many people are playing as it allows. ' +
                 'Try again in a while.', '', 'Try again');
    }
  }

  function onClose() {
    setStalled(false);
    if (state === 'ended' || state === 'full') return;
    const had = state === 'playing';
    state = 'lost';
    showNotice(had ? 'The connection to the game was lost.' : 'The game cannot be reached.',
               '', 'Reconnect');
  }

  function connect() {
    cells = newCells();
    cursor = { row: 1, col: 1, shape: 0 };
    underWay = false;
    state = 'connecting';
    display.dataset.state = state;
    notice.hidden = true;
    serverNote = '';
    setStalled(false);
    showNote('');
    drawAll();
    const ws = new WebSocket(playUrl(location.protocol, location.host, playerName));
    socket = ws;
    ws.onopen = () => {
      if (socket !== ws) return;
      lastHeard = performance.now();
      state = 'playing';
      display.dataset.state = state;
    };
    ws.onmessage = (event) => {
      if (socket === ws) onMessage(event);
    };
    ws.onclose = () => {
      if (socket === ws) onClose();
    };
  }

  function playAgain() {
    if (state === 'ended' || state === 'full' || state === 'lost') connect();
    focusKeys();
  }

  // ---- The name ----

  function rememberedName() {
    try {
      return window.localStorage.getItem(NAME_KEY) || '';
    } catch (err) {
      return ''; // storage turned off: the name is asked afresh each visit
    }
  }

  function askName() {
    state = 'naming';
    display.dataset.state = state;
    nameInput.disabled = false;
    nameInput.value = joiningName(rememberedName());
    join.hidden = false;
    nameInput.focus({ preventScroll: true });
    nameInput.select();
  }

  // At most the 20 characters the server keeps (not 20 UTF-16 units, as maxlength counts).
  function capName() {
    const chars = [...nameInput.value];
    if (chars.length <= NAME_LENGTH) return;
    nameInput.value = chars.slice(0, NAME_LENGTH).join('');
  }

  function onJoin(e) {
    e.preventDefault();
    if (state !== 'naming') return;
    playerName = joiningName(nameInput.value);
    try {
      window.localStorage.setItem(NAME_KEY, playerName);
    } catch (err) {
      // not remembered, but played all the same
    }
    join.hidden = true;
    // Keys typed from now on are the game's, not the form's.
    nameInput.disabled = true;
    connect();
    focusKeys();
  }

  // ---- Keys ----

  const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'CapsLock', 'NumLock']);

  function onKeyDown(e) {
    wakeAudio();
    // The browser's zoom stays the browser's; F11 is the page's full screen, on every screen.
    if (isZoomKey(e)) return;
    if (isFullScreenKey(e)) {
      e.preventDefault();
      toggleFullScreen();
      return;
    }
    // An input method or on-screen keyboard at work: its text comes through the input element.
    if (e.isComposing || e.keyCode === 229) return;
    // The system's own shortcuts (Cmd on a Mac) stay the system's.
    if (e.metaKey) return;
    // The name form takes its keys as any form does.
    if (state === 'naming') return;
    if (state !== 'playing' && state !== 'connecting') {
      // Only Enter (or the button's click) starts anew: a blank typed on into the end of a
      // run, even with the button focused, does not.
      if (e.key === 'Enter') {
        e.preventDefault();
        playAgain();
      } else if (e.key === ' ') {
        e.preventDefault();
      }
      return;
    }
    // A key after a composition whose end the browser has not told yet: its text goes first.
    if (composing) {
      composing = false;
      takeInput();
    }
    const key = pcKey(e);
    if (key || e.ctrlKey || e.altKey || MODIFIERS.has(e.key)) e.preventDefault();
    if (key) send(key);
  }

  // A paste arrives as what it is, between the paste's start and end keys (as the terminal's
  // bracketed paste does), so that it fills the field it was pasted into and none of it reaches
  // a menu. More than any field holds is not sent.
  const PASTE_START = [1, 253];
  const PASTE_END = [1, 254];
  const MOST_PASTED = 1000;

  function onPaste(e) {
    if (state !== 'playing') return;
    e.preventDefault();
    const text = e.clipboardData ? e.clipboardData.getData('text/plain') : '';
    const keys = textKeys([...text].slice(0, MOST_PASTED).join(''));
    if (keys.length === 0) return;
    send(PASTE_START);
    for (const key of keys) send(key);
    send(PASTE_END);
  }

  // Alt alone, or F10, on its way up would take the browser to its menu; a blank on its way
  // up would press the focused Play again button.
  function onKeyUp(e) {
    if (state === 'naming') return;
    if (e.key === ' ' && state !== 'playing' && state !== 'connecting') e.preventDefault();
    if (!e.metaKey && (e.key === 'Alt' || e.key === 'F10')) e.preventDefault();
  }

  // What an on-screen keyboard or an input method typed into the hidden input element. The
  // element holds one blank when at rest, so that Backspace has something to delete on
  // keyboards that send no key for it. A composition (a dead key's accent, a word an input
  // method builds) reaches the game only once committed, as the keys of its committed text:
  // an interim accent sent at once would be a key the game refuses, and its correction a
  // Backspace that deletes the letter before it.
  const KEEP = ' ';
  let told = KEEP; // the element's text as the game has been told it
  let composing = false;

  function takeInput(e) {
    if (composing || (e && e.isComposing)) return;
    for (const key of inputKeys(told, input.value)) send(key);
    restInput();
  }

  function restInput() {
    input.value = KEEP;
    input.setSelectionRange(KEEP.length, KEEP.length);
    told = KEEP;
  }

  function focusKeys() {
    if (doc.activeElement !== input) input.focus({ preventScroll: true });
    restInput();
  }

  // ---- Full screen ----

  function toggleFullScreen() {
    if (!doc.fullscreenEnabled) return;
    const done = doc.fullscreenElement ? doc.exitFullscreen()
                                       : doc.documentElement.requestFullscreen();
    done.catch(() => {}); // refused (no user action, a frame that may not): the page stays
    if (state !== 'naming') focusKeys();
  }

  function showFullButton() {
    fullButton.hidden = !doc.fullscreenEnabled;
    fullButton.textContent = doc.fullscreenElement ? 'Leave full screen' : 'Full screen';
  }

  // ---- Start ----

  for (let r = 0; r < ROWS; r++) screenEl.appendChild(doc.createElement('div'));
  measureEl.textContent = '\u2588'.repeat(COLS);

  window.addEventListener('keydown', onKeyDown, true);
  window.addEventListener('keyup', onKeyUp, true);
  window.addEventListener('paste', onPaste, true);
  window.addEventListener('resize', layout);
  // An on-screen keyboard coming, going, or the visible part moving over the page.
  if (window.visualViewport) {
    window.visualViewport.addEventListener('resize', layout);
    window.visualViewport.addEventListener('scroll', layout);
  }
  window.addEventListener('beforeunload', onBeforeUnload);
  doc.addEventListener('fullscreenchange', showFullButton);
  fullButton.addEventListener('click', (e) => {
    e.stopPropagation();
    toggleFullScreen();
  });
  blinkTick();
  setInterval(watchConnection, 1000);
  input.addEventListener('input', takeInput);
  input.addEventListener('compositionstart', () => {
    composing = true;
  });
  input.addEventListener('compositionend', () => {
    composing = false;
    takeInput();
  });
  // A tap on the screen brings up a phone's or tablet's keyboard; a drag still selects text.
  frame.addEventListener('click', () => {
    wakeAudio();
    if (state === 'naming') return;
    const selection = window.getSelection();
    if (!selection || selection.isCollapsed) focusKeys();
  });
  again.addEventListener('click', (e) => {
    e.stopPropagation();
    wakeAudio();
    playAgain();
  });
  join.addEventListener('submit', onJoin);
  nameInput.addEventListener('input', capName);
  const fontLoaded = () => {
    layout();
    startPicture();
  };
  if (doc.fonts) doc.fonts.load(`${CELL}px QuarnVGA`).then(fontLoaded, fontLoaded);
  showFullButton();
  layout();
  drawAll();
  askName();
})();
