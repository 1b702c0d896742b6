// The page's words from lines it is given: the problems a line of the check's findings stands
// for. A plain function of its input (tests/web/page runs it in Node).

// How many problems a line of the check stands for: none for a note, one for a warning or an
// error, and N for one that ends "and N more like it (...)", as quorvane-check counts them.
// `problem` is whether the check called it one.
function problemsOf(problem, line) {
  if (!problem) return 0;
  const more = /: (?:warning|error): and (\d+) more like it(?: \(|$)/.exec(line);
  return more ? Number(more[1]) : 1;
}
