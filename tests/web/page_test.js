// The page script's pure parts: browser key events to PC keys, the screen model that the
// server's updates fill, the scale that fits a window, and the tables it shares with the C++
// console (palette, code page), read from the headers so that the two cannot drift apart.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const repo = path.resolve(__dirname, '..', '..');
const page = require(path.join(repo, 'web', 'quarn.js'));

function ev(key, code, mods = '') {
  return {
    key, code, ctrlKey: mods.includes('C'), altKey: mods.includes('A'),
    shiftKey: mods.includes('S'),
  };
}

test('keys a browser reports become the keys a PC gives', () => {
  const cases = [
    // name, event, PC key ([0, character code] or [1, scan code]; null: no key)
    ['letter', ev('a', 'KeyA'), [0, 97]],
    ['shifted letter', ev('A', 'KeyA', 'S'), [0, 65]],
    ['digit', ev('7', 'Digit7'), [0, 55]],
    ['space', ev(' ', 'Space'), [0, 32]],
    ['symbol', ev('"', 'Quote', 'S'), [0, 34]],
    ['keypad digit', ev('5', 'Numpad5'), [0, 53]],
    ['accented letter of the code page', ev('é', 'KeyE'), [0, 130]],
    ['German sharp s', ev('ß', 'Minus'), [0, 225]],
    ['pound sign', ev('£', 'Digit3', 'S'), [0, 156]],
    ['no-break space is code 255', ev('\u00A0', 'Space'), [0, 255]],
    ['character outside the code page', ev('€', 'KeyE', 'CA'), [1, 255]],
    ['glyph only a control code has', ev('♥', 'KeyH'), [1, 255]],
    ['emoji', ev('😀', ''), [1, 255]],
    ['capital A acute, which the code page lacks, as A', ev('Á', 'KeyA', 'S'), [0, 65]],
    ['o with stroke as o', ev('ø', 'KeyO'), [0, 111]],
    ['typographic apostrophe as the apostrophe', ev('\u2019', 'Quote'), [0, 39]],
    ['AltGr symbol (Ctrl+Alt) types it', ev('@', 'KeyQ', 'CA'), [0, 64]],
    ['Enter', ev('Enter', 'Enter'), [0, 13]],
    ['keypad Enter', ev('Enter', 'NumpadEnter'), [0, 13]],
    ['Ctrl+Enter', ev('Enter', 'Enter', 'C'), [0, 10]],
    ['Backspace', ev('Backspace', 'Backspace'), [0, 8]],
    ['Ctrl+Backspace', ev('Backspace', 'Backspace', 'C'), [0, 127]],
    ['Tab', ev('Tab', 'Tab'), [0, 9]],
    ['Shift+Tab', ev('Tab', 'Tab', 'S'), [1, 15]],
    ['Esc', ev('Escape', 'Escape'), [0, 27]],
    ['Alt+Esc', ev('Escape', 'Escape', 'A'), [1, 1]],
    ['F1', ev('F1', 'F1'), [1, 59]],
    ['F5', ev('F5', 'F5'), [1, 63]],
    ['F10', ev('F10', 'F10'), [1, 68]],
    ['F11', ev('F11', 'F11'), [1, 133]],
    ['F12', ev('F12', 'F12'), [1, 134]],
    ['Shift+F1', ev('F1', 'F1', 'S'), [1, 84]],
    ['Ctrl+F10', ev('F10', 'F10', 'C'), [1, 103]],
    ['Alt+F4', ev('F4', 'F4', 'A'), [1, 107]],
    ['Shift+F12', ev('F12', 'F12', 'S'), [1, 136]],
    ['Alt+F11', ev('F11', 'F11', 'A'), [1, 139]],
    ['Home', ev('Home', 'Home'), [1, 71]],
    ['Up', ev('ArrowUp', 'ArrowUp'), [1, 72]],
    ['PgUp', ev('PageUp', 'PageUp'), [1, 73]],
    ['Left', ev('ArrowLeft', 'ArrowLeft'), [1, 75]],
    ['Right', ev('ArrowRight', 'ArrowRight'), [1, 77]],
    ['End', ev('End', 'End'), [1, 79]],
    ['Down', ev('ArrowDown', 'ArrowDown'), [1, 80]],
    ['PgDn', ev('PageDown', 'PageDown'), [1, 81]],
    ['Insert', ev('Insert', 'Insert'), [1, 82]],
    ['Delete', ev('Delete', 'Delete'), [1, 83]],
    ['keypad Home without Num Lock', ev('Home', 'Numpad7'), [1, 71]],
    ['keypad 5 without Num Lock', ev('Clear', 'Numpad5'), [1, 76]],
    ['Shift+Left', ev('ArrowLeft', 'ArrowLeft', 'S'), [1, 75]],
    ['Ctrl+Left', ev('ArrowLeft', 'ArrowLeft', 'C'), [1, 115]],
    ['Ctrl+Right', ev('ArrowRight', 'ArrowRight', 'C'), [1, 116]],
    ['Ctrl+End', ev('End', 'End', 'C'), [1, 117]],
    ['Ctrl+Home', ev('Home', 'Home', 'C'), [1, 119]],
    ['Alt+Left', ev('ArrowLeft', 'ArrowLeft', 'A'), [1, 155]],
    ['Ctrl+A', ev('a', 'KeyA', 'C'), [0, 1]],
    ['Ctrl+C', ev('c', 'KeyC', 'C'), [0, 3]],
    ['Ctrl+L', ev('l', 'KeyL', 'C'), [0, 12]],
    ['Ctrl+R', ev('r', 'KeyR', 'C'), [0, 18]],
    ['Ctrl+Shift+Z', ev('Z', 'KeyZ', 'CS'), [0, 26]],
    ['Ctrl with a letter by its character (AZERTY A)', ev('a', 'KeyQ', 'C'), [0, 1]],
    ['Ctrl with a letter of another script, by position', ev('с', 'KeyC', 'C'), [0, 3]],
    ['Ctrl+[', ev('[', 'BracketLeft', 'C'), [0, 27]],
    ['Ctrl+6', ev('6', 'Digit6', 'C'), [0, 30]],
    ['Ctrl+2', ev('2', 'Digit2', 'C'), [1, 3]],
    ['Ctrl+1 gives nothing', ev('1', 'Digit1', 'C'), null],
    ['Alt+Q', ev('q', 'KeyQ', 'A'), [1, 16]],
    ['Alt+P', ev('p', 'KeyP', 'A'), [1, 25]],
    ['Alt+A', ev('a', 'KeyA', 'A'), [1, 30]],
    ['Alt+L', ev('l', 'KeyL', 'A'), [1, 38]],
    ['Alt+Z', ev('z', 'KeyZ', 'A'), [1, 44]],
    ['Alt+X', ev('x', 'KeyX', 'A'), [1, 45]],
    ['Alt+M', ev('m', 'KeyM', 'A'), [1, 50]],
    ['Alt+Shift+X', ev('X', 'KeyX', 'AS'), [1, 45]],
    ['Alt by position (AZERTY key A is KeyQ)', ev('a', 'KeyQ', 'A'), [1, 16]],
    ['Alt+X as a Mac reports it (the key is a symbol)', ev('≈', 'KeyX', 'A'), [1, 45]],
    ['Alt+1', ev('1', 'Digit1', 'A'), [1, 120]],
    ['Alt+9', ev('9', 'Digit9', 'A'), [1, 128]],
    ['Alt+0', ev('0', 'Digit0', 'A'), [1, 129]],
    ['Alt+-', ev('-', 'Minus', 'A'), [1, 130]],
    ['Alt+=', ev('=', 'Equal', 'A'), [1, 131]],
    ['Alt+/', ev('/', 'Slash', 'A'), [1, 53]],
    ['Alt with a key of no Alt code', ev('<', 'IntlBackslash', 'A'), [1, 255]],
    ['Alt with a keypad digit', ev('1', 'Numpad1', 'A'), null],
    ['a modifier alone', ev('Shift', 'ShiftLeft', 'S'), null],
    ['Alt alone', ev('Alt', 'AltLeft', 'A'), null],
    ['a dead key', ev('Dead', 'BracketLeft'), null],
    ['an on-screen keyboard key', ev('Unidentified', ''), null],
    ['a key of the system', ev('AudioVolumeUp', 'AudioVolumeUp'), null],
    ['a function key the PC lacks', ev('F13', 'F13'), null],
  ];
  for (const [name, e, want] of cases) assert.deepEqual(page.pcKey(e), want, name);
});

test('text from an on-screen keyboard becomes typed keys', () => {
  assert.deepEqual(page.textKeys('Go é€\n'),
                   [[0, 71], [0, 111], [0, 32], [0, 130], [1, 255], [0, 13]]);
  assert.deepEqual(page.textKeys('\t\u0007'), [[0, 9]], 'a tab, and no control code');
  const bs = [0, 8];
  const cases = [
    // name, text before, text after, keys
    ['a letter typed', ' ', ' g', [[0, 103]]],
    ['Backspace on the resting blank', ' ', '', [bs]],
    ['a word growing while it is composed', ' gen', ' gene', [[0, 101]]],
    ['a correction replacing the word', ' teh', ' the', [bs, bs, [0, 104], [0, 101]]],
    ['a whole word at once', ' ', ' Love', [[0, 76], [0, 111], [0, 118], [0, 101]]],
    ['nothing changed', ' in', ' in', []],
  ];
  for (const [name, before, after, want] of cases) {
    assert.deepEqual(page.inputKeys(before, after), want, name);
  }
});

function rowText(cells, r) {
  return cells[r].map((c) => c.ch).join('');
}

test('screen updates fill the cells they name and report the rows they changed', () => {
  const cells = page.newCells();
  assert.equal(cells.length, 25);
  assert.equal(rowText(cells, 0), ' '.repeat(40));
  const changed = page.applyRuns(cells, [
    [6, 12, 10, 'QUENDRIX'],
    [1, 39, 0x1e, '╔═══'], // runs on past the last column: the rest is dropped
    [25, 1, 0x8c, '█▀'],
    [0, 1, 7, 'row 0'], // no such row
    [26, 1, 7, 'row 26'],
    [3, 1, 7], // not a run
  ]);
  assert.deepEqual(changed, [0, 5, 24]);
  assert.equal(rowText(cells, 5), `${' '.repeat(11)}QUENDRIX${' '.repeat(21)}`);
  assert.equal(rowText(cells, 0), `${' '.repeat(38)}╔═`);
  assert.deepEqual(cells[0][38], { ch: '╔', attr: 0x1e });
  assert.deepEqual(cells[24][1], { ch: '▀', attr: 0x8c });
  assert.equal(rowText(cells, 2), ' '.repeat(40));
  // A character outside the Basic Multilingual Plane is one cell, as the server counts it.
  page.applyRuns(cells, [[2, 1, 7, '😀x']]);
  assert.equal(cells[1][1].ch, 'x');
});

test('a row is drawn as runs of one attribute each, and attributes give VGA colours', () => {
  const cells = page.newCells();
  page.applyRuns(cells, [[1, 3, 0x1f, 'AB'], [1, 5, 0x1f, 'C'], [1, 6, 0x84, 'D']]);
  assert.deepEqual(page.rowRuns(cells[0]), [
    { attr: 7, text: '  ' },
    { attr: 0x1f, text: 'ABC' },
    { attr: 0x84, text: 'D' },
    { attr: 7, text: ' '.repeat(34) },
  ]);
  assert.deepEqual(page.attrColours(0x1f), { fg: '#FFFFFF', bg: '#0000AA', blink: false });
  // Bit 7 blinks; the background has only bits 4-6.
  assert.deepEqual(page.attrColours(0xf4), { fg: '#AA0000', bg: '#AAAAAA', blink: true });
});

test('the joining name goes to the server as it will keep it, percent-encoded in the address',
     () => {
  const cases = [
    // typed, the address's query
    ['Ruth', 'name=Ruth'],
    ['', 'name='],
    ['  Zoë Ünal  ', 'name=Zo%C3%AB%20%C3%9Cnal'], // blanks around it dropped, UTF-8
    ['a&name=b#c+d?', 'name=a%26name%3Db%23c%2Bd%3F'], // no second parameter, no fragment
    ['tab\there\u0085', 'name=tabhere'], // control characters, C1 too, dropped
    ['😀'.repeat(25), `name=${encodeURIComponent('😀'.repeat(20))}`], // 20 characters, not units
    ['<img src=x onerror=alert(1)>', 'name=%3Cimg%20src%3Dx%20onerror%3Da'],
  ];
  for (const [typed, query] of cases) {
    assert.equal(page.playUrl('http:', 'h:8040', page.joiningName(typed)),
                 `ws://h:8040/play?${query}`, typed);
  }
  assert.equal(page.playUrl('https:', 'h', 'x'), 'wss://h/play?name=x');
});

test('the screen fills the window, whatever its size', () => {
  const cases = [
    // width, height, CSS pixels per screen pixel
    [640, 400, 1],
    [800, 600, 1.25],
    [1366, 683, 1.7075], // a Chromebook's window: limited by its height
    [1920, 1080, 2.7],
    [3840, 2160, 5.4],
    [400, 800, 0.625], // smaller than the screen: as large as fits
    [390, 844, 0.609375], // a phone upright
    [844, 390, 0.975],
    [0, 0, 0.1],
  ];
  for (const [w, h, want] of cases) {
    const got = page.fitScale(w, h);
    assert.ok(Math.abs(got - want) < 1e-9, `${w} x ${h}: ${got}`);
    if (w > 64) {
      // At least 90 % of the side that limits it (all of it, here).
      assert.ok(Math.max(640 * got / w, 400 * got / h) >= 0.9, `${w} x ${h} filled`);
    }
  }
});

test('an on-screen keyboard is told from the visual viewport, a pinch zoom is not one', () => {
  const vv = (width, height, offsetTop = 0, scale = 1) => ({
    width, height, offsetTop, offsetLeft: 0, scale,
  });
  const win = { width: 844, height: 390 };
  const cases = [
    // name, visual viewport, the visible part (null: all of the window)
    ['no visual viewport', null, null],
    ['no keyboard', vv(844, 390), null],
    ['a fraction of a pixel less', vv(844, 389.5), null],
    ['a keyboard', vv(844, 190), { left: 0, top: 0, width: 844, height: 190 }],
    ['a keyboard, the view scrolled down', vv(844, 190, 120),
     { left: 0, top: 120, width: 844, height: 190 }],
    ['pinched to twice the size', vv(422, 195, 40, 2), null],
    ['an empty view', vv(0, 0), null],
  ];
  for (const [name, view, want] of cases) {
    assert.deepEqual(page.visiblePart(win, view), want, name);
  }
});

test('over a keyboard the rows a player needs show, as large as they fit', () => {
  const cases = [
    // name, window, the part seen, the scale
    ['phone landscape', [844, 390], [844, 190], 190 / 288],
    ['small phone landscape', [640, 360], [640, 170], 170 / 288],
    ['iPad landscape', [1180, 820], [1180, 422], 422 / 288],
    ['iPad mini landscape', [1024, 768], [1024, 370], 370 / 288],
    ['phone upright: the width limits it, all of the screen shows', [390, 844], [390, 500],
     390 / 640],
    ['a small keyboard: no larger than without it', [1280, 800], [1280, 700], 2],
  ];
  for (const [name, [fw, fh], [w, h], want] of cases) {
    const got = page.placeScreen({ width: w, height: h }, { width: fw, height: fh }, true);
    assert.ok(Math.abs(got.scale - want) < 1e-9, `${name}: scale ${got.scale}`);
    const cell = 16 * got.scale;
    // Rows 6 to 23 inside the part seen, the 40 columns across it, in its middle.
    assert.ok(got.top + 5 * cell >= -1e-9, `${name}: row 6 at ${got.top + 5 * cell}`);
    assert.ok(got.top + 23 * cell <= h + 1e-9, `${name}: row 23 ends at ${got.top + 23 * cell}`);
    assert.ok(Math.abs(got.left * 2 + 640 * got.scale - w) < 1e-9, `${name}: centred across`);
    if (h >= 400 * got.scale) assert.ok(got.top >= 0 && got.top + 25 * cell <= h, `${name}: all`);
  }
  // Without a keyboard, the whole screen in the middle of the window.
  assert.deepEqual(page.placeScreen({ width: 1400, height: 900 }, { width: 1400, height: 900 },
                                    false), { scale: 2.1875, left: 0, top: 12.5 });
});

test('the browser keeps its zoom keys and F11 is the page\'s full screen', () => {
  const cases = [
    // event, zoom, full screen
    [ev('=', 'Equal', 'C'), true, false],
    [ev('+', 'Equal', 'CS'), true, false],
    [ev('-', 'Minus', 'C'), true, false],
    [ev('0', 'Digit0', 'C'), true, false],
    [ev('+', 'NumpadAdd', 'C'), true, false],
    [ev('à', 'Digit0', 'C'), true, false], // AZERTY's 0 key
    [ev('-', 'Minus'), false, false],
    [ev('-', 'Minus', 'A'), false, false],
    [ev('0', 'Digit0', 'CA'), false, false], // AltGr
    [ev('l', 'KeyL', 'C'), false, false],
    [ev('F11', 'F11'), false, true],
    [ev('F11', 'F11', 'S'), false, false],
    [ev('F11', 'F11', 'A'), false, false],
    [ev('F10', 'F10'), false, false],
  ];
  for (const [e, zoom, full] of cases) {
    assert.equal(page.isZoomKey(e), zoom, `${e.key} ${e.code} zoom`);
    assert.equal(page.isFullScreenKey(e), full, `${e.key} ${e.code} full screen`);
  }
});

test('blinking text is on for half of each 914 ms, and glyphs are whole pixels', () => {
  assert.deepEqual([0, 456, 457, 913, 914, 1371].map(page.blinkShown),
                   [true, true, false, false, true, false]);
  const drawn = Uint8ClampedArray.from([0, 0, 0, 200, 9, 9, 9, 127, 0, 0, 0, 128, 1, 2, 3, 0]);
  assert.deepEqual([...page.sharpGlyph(drawn)],
                   [255, 255, 255, 255, 255, 255, 255, 0, 255, 255, 255, 255, 255, 255, 255, 0]);
});

test('the palette is the console palette', () => {
  const header = fs.readFileSync(path.join(repo, 'src', 'console', 'palette.hpp'), 'utf8');
  const table = /vga_rgb = \{([^}]*)\}/.exec(header);
  assert.ok(table, 'vga_rgb in palette.hpp');
  const rgb = [...table[1].matchAll(/0x([0-9A-Fa-f]{6})/g)].map((m) => `#${m[1].toUpperCase()}`);
  assert.deepEqual(page.VGA_RGB, rgb);
});

test('typed characters have the codes of the console code page', () => {
  const source = fs.readFileSync(path.join(repo, 'src', 'console', 'cp437.cpp'), 'utf8');
  const body = /cp437_unicode = \{([\s\S]*?)\};/.exec(source);
  assert.ok(body, 'cp437_unicode in cp437.cpp');
  const glyphs = [...body[1].matchAll(/U'(\\u([0-9A-Fa-f]{4})|\\\\|\\'|[^'])'/g)].map((m) => {
    if (m[2]) return String.fromCodePoint(parseInt(m[2], 16));
    return m[1].length === 2 ? m[1][1] : m[1];
  });
  assert.equal(glyphs.length, 256);
  assert.equal(page.CP437_HIGH, glyphs.slice(128).join(''));
  for (let code = 32; code < 256; code++) {
    if (code === 127) continue;
    assert.equal(page.typedCode(glyphs[code]), code, `code ${code}`);
  }
  // The glyphs of the control codes and of 127 are no typed character.
  for (const code of [1, 3, 13, 27, 31, 127]) assert.equal(page.typedCode(glyphs[code]), null);
});

test('Alt with a letter has the scan code of the console Alt table', () => {
  const source = fs.readFileSync(path.join(repo, 'src', 'console', 'alt_keys.cpp'), 'utf8');
  const rows = [...source.matchAll(/\{"([A-Z]+)", (\d+)\}/g)];
  assert.equal(rows.map((r) => r[1]).join(''), 'QWERTYUIOPASDFGHJKLZXCVBNM');
  for (const [, letters, first] of rows) {
    [...letters].forEach((l, i) => {
      assert.deepEqual(page.pcKey(ev(l.toLowerCase(), `Key${l}`, 'A')), [1, Number(first) + i], l);
    });
  }
});

// 25 rows of 40 blanks with texts put at (row, column), as the game prints them.
function screenOf(...texts) {
  const rows = Array.from({ length: 25 }, () => ' '.repeat(40));
  for (const [r, c, t] of texts) {
    rows[r - 1] = (rows[r - 1].slice(0, c - 1) + t + rows[r - 1].slice(c - 1 + t.length))
      .slice(0, 40);
  }
  return rows;
}

test('a screen in words: what a player must know, and not what ticks or is being typed', () => {
  const drill = [[2, 17, 'DRILL # 3'], [4, 10, '╔═════════════════════╗'], [6, 2, 'POINTS'],
                 [6, 10, '║ 1 Corinthians 1:18  ║'], [6, 34, 'SCORE'], [7, 35, '172'],
                 [16, 8, 'PLEASE ENTER THE FIRST WORD'], [17, 7, 'OF THE VERSE WHEN YOU FIND IT']];
  const asked = 'Drill 3. 1 Corinthians 1:18. Score 172. Please enter the first word of the ' +
                'verse when you find it.';
  const cases = [
    // what, screen, words
    ['a drill', screenOf(...drill), asked],
    ['a tick later, an answer half typed', screenOf(...drill, [7, 2, ' 86'],
                                                   [12, 10, '║ FOR                 ║']), asked],
    ['its outcome and menu', screenOf(...drill.slice(0, 6), [16, 18, 'CORRECT'],
                                      [18, 11, 'YOU SCORED  86 POINTS'],
                                      [21, 10, 'press  C  for next drill'],
                                      [22, 10, 'press  Q  to quit']),
     'Drill 3. 1 Corinthians 1:18. Score 172. Correct. You scored 86 points. ' +
     'Press C for next drill. Press Q to quit.'],
    ['the title', screenOf([4, 2, '╔══════'], [6, 12, 'QUENDRIX SOFTWARE'], [9, 17, 'PRESENTS'],
                           [12, 5, 'B I B L E   Q U A R N   D R I L L'],
                           [21, 9, 'PRESS ANY KEY TO CONTINUE']),
     'Quendrix software. Presents. Bible quarn drill. Press any key to continue.'],
    ['the name entry, a name being typed',
     screenOf([16, 15, 'CONGRATULATIONS'], [18, 8, 'YOU MADE THE HIGH SCORE LIST !'],
              [20, 10, 'NAME: Ru']),
     'Congratulations. You made the high score list ! Name:'],
    ['the date entry', screenOf([21, 10, 'Date(01-01-93): 12-2']), 'Date(01-01-93):'],
    ['a two-player drill', screenOf([2, 10, 'DRILL # 2'], [2, 29, 'SCOREBOARD'],
                                    [5, 29, 'POINTS'], [6, 6, 'Genesis 2:18'], [6, 30, '77'],
                                    [8, 29, 'RUTH'], [9, 30, '95'], [11, 29, 'BOAZ'],
                                    [12, 6, 'TH'],
                                    [16, 1, 'PLAYER 1 PRESS A WHEN YOU FIND THE VERSE']),
     'Drill 2. Genesis 2:18. Scores: ruth 95, boaz. Player 1 press A when you find the verse.'],
  ];
  for (const [what, rows, want] of cases) assert.equal(page.screenSpeech(rows), want, what);
});
