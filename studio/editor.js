// The story's editor: a text area that holds the story, and behind it a copy of its lines that
// marks, in place, what the check says of each line (its words after the line's end) and each
// byte the font has no glyph for. Each change is told, once the typing pauses, to `changed`.

// How long the typing pauses before a change is told: the crawl plays again from its start
// once it is, within 200 ms of the last keystroke.
const EDIT_PAUSE_MS = 60;

class StoryEditor {
  constructor(area, backdrop, list, changed) {
    this.area = area;
    this.backdrop = backdrop;
    this.list = list;
    this.changed = changed;
    this.timer = null;
    this.findings = [];
    this.drawn = new Array(256).fill(true);
    this.crlf = false;
    this.lastInputAt = 0;
    area.addEventListener('input', () => {
      this.lastInputAt = performance.now();
      this.mark();
      clearTimeout(this.timer);
      this.timer = setTimeout(() => this.changed(this.bytes()), EDIT_PAUSE_MS);
    });
    area.addEventListener('scroll', () => {
      backdrop.scrollTop = area.scrollTop;
      backdrop.scrollLeft = area.scrollLeft;
    });
  }

  bytes() {
    return storyBytes(this.area.value, this.crlf);
  }

  // Shows `bytes` as the story (a new one: no change is told).
  show(bytes) {
    const {text, crlf} = storyText(bytes);
    this.area.value = text;
    this.crlf = crlf;
    this.findings = [];
    this.mark();
  }

  // The codes the font draws (fontGlyphs), for the marks of bytes it does not.
  setGlyphs(drawn) {
    this.drawn = drawn;
    this.mark();
  }

  // The story's findings (placeFinding's, of this story), beside their lines and in the list.
  setFindings(findings) {
    this.findings = findings;
    this.mark();
    this.list.replaceChildren(...findings.map((f) => {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.className = f.kind;
      button.textContent = f.text;
      if (f.line) button.addEventListener('click', () => this.goToLine(f.line));
      else button.disabled = true;
      item.append(button);
      return item;
    }));
  }

  goToLine(number) {
    const lines = this.area.value.split('\n');
    const at = lines.slice(0, number - 1).reduce((sum, line) => sum + line.length + 1, 0);
    this.area.focus();
    this.area.setSelectionRange(at, at + (lines[number - 1] || '').length);
  }

  // The backdrop again: each line of the text, its undrawn bytes marked, the check's words on
  // its line after its end.
  mark() {
    const text = this.area.value;
    const bytes = this.bytes();
    const undrawn = new Set(undrawnBytes(bytes, this.drawn));
    const byLine = new Map();
    for (const f of this.findings) {
      if (f.line) byLine.set(f.line, [...(byLine.get(f.line) || []), f]);
    }
    const rows = [];
    let offset = 0, number = 1, row = document.createElement('div');
    const endRow = () => {
      const said = byLine.get(number);
      if (said) {
        row.classList.add(said.some((f) => f.kind !== 'note') ? 'problem' : 'noted');
        const words = document.createElement('span');
        words.className = 'said';
        words.textContent = '  \u2190 ' + said.map((f) => f.text.replace(/^[^ ]+ /, '')).join('; ');
        row.append(words);
      }
      rows.push(row);
      row = document.createElement('div');
      number += 1;
    };
    let plain = '';
    const flush = () => {
      if (plain) row.append(plain);
      plain = '';
    };
    for (const c of text) {
      const width = charBytes(c, this.crlf).length;
      if (c === '\n') {
        flush();
        endRow();
      } else if ([...Array(width).keys()].some((k) => undrawn.has(offset + k))) {
        flush();
        const mark = document.createElement('mark');
        mark.textContent = c;
        mark.title = 'the font has no glyph for this';
        row.append(mark);
      } else {
        plain += c;
      }
      offset += width;
    }
    flush();
    endRow();
    this.backdrop.replaceChildren(...rows);
  }
}
