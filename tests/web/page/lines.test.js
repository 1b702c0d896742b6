// The page's words from the lines it is given (pc/backends/web/lines.js).
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const {load} = require('./load.js');

const {problemsOf} = load();

test("a line of the check stands for as many problems as quorvane-check counts", () => {
  const cases = [
    [false, 'FONTS/basic9.fnt: note: a font 9 pixels high', 0],
    [true, 'misc/stryline:1: warning: the font has no glyph for tab (09) at column 2', 1],
    [true, '/FONTS/basic9.fnt: warning: and 99990 more like it (glyph records of a code that came before)', 99990],
    [true, '/misc/stryline: error: and 3 more like it', 3],
    // Words of a message that only look like the count are one problem.
    [true, 'misc/stryline:4: warning: the line says "and 7 more like it (x)"', 1],
  ];
  for (const [problem, line, count] of cases) assert.equal(problemsOf(problem, line), count, line);
});
