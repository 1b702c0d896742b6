// The check's findings as the studio places them: quorvane-check's lines ("misc/stryline:3:
// warning: ..."), each given to the pane of the file it names and, for the story, to the line
// it concerns. A plain function of its input (tests/web/studio runs it in Node).

// The data files as the panes know them.
const STORY_FILE = 'misc/stryline', FONT_FILE = 'FONTS/basic9.fnt', TITLE_FILE = 'graphics/title.pcx';

// {file, line, kind, text} of a line of the check: the file it names (one of the three, by its
// name in any case, or null), the story's line number (or null), note, warning or error, and
// the line itself, unchanged.
function placeFinding(text) {
  const found = /^([^:]+?)(?::(\d+))?: (note|warning|error): /.exec(text);
  if (!found) return {file: null, line: null, kind: 'note', text};
  const file = [STORY_FILE, FONT_FILE, TITLE_FILE].find((f) => f.toLowerCase() === found[1].toLowerCase()) || null;
  return {file, line: found[2] ? Number(found[2]) : null, kind: found[3], text};
}
