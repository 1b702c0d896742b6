// The page's words from lines it is given: the problems a line of the check's findings stands
// for, and a line of the program's text as a screen reader is given it. Plain functions of
// their input (tests/page runs them in Node).

// The most one line of the program's text gives a screen reader: a crawl line is 79
// characters; a longer one is cut, and says so.
const SPOKEN_LONGEST = 160;

// How many problems a line of the check stands for: none for a note, one for a warning or an
// error, and N for one that ends "and N more like it (...)", as quorvane-check counts them.
// `problem` is whether the check called it one.
function problemsOf(problem, line) {
  if (!problem) return 0;
  const more = /: (?:warning|error): and (\d+) more like it(?: \(|$)/.exec(line);
  return more ? Number(more[1]) : 1;
}

// `text` as one line for a screen reader: at most SPOKEN_LONGEST characters, a cut one with an
// ellipsis.
function spokenLine(text) {
  const characters = Array.from(text.slice(0, 2 * SPOKEN_LONGEST));
  if (characters.length <= SPOKEN_LONGEST && text.length <= 2 * SPOKEN_LONGEST) return text;
  return characters.slice(0, SPOKEN_LONGEST - 1).join('') + '\u2026';
}
