// The studio's panes wired together: the opening's three files as the studio holds them, the
// words each pane says, the screen that plays them, the check of them, and the story's editor.
// The panes of the picture, the font and keeping (picture.js, font.js, keep.js) change the files
// and play them with what is here. window.studioPage shows the state to whoever looks (the
// tests do): the runs so far, the current run's moments, when the last edit was told, and, with
// ?frames in the address, the digest of each picture put on the screen.

const config = document.currentScript.dataset;
const $ = (id) => document.getElementById(id);
const screen = $('screen');

// The shipped opening, beside the studio (studio/CMakeLists.txt puts it there).
const SHIPPED = 'studio-data/';
const OPENING = [FONT_FILE, STORY_FILE, TITLE_FILE];

// studio.when(name): a promise of moment `name` of the current run (session.js).
const studio = Object.assign(new Moments(), {
  files: new Map(),   // the opening as it stands: name -> bytes
  shipped: new Map(),
  runs: 0,
  state: 'loading',
  toldAt: null,       // performance.now() when the last edit was told, and its run's number
  toldRun: 0,
  frames: new URLSearchParams(location.search).has('frames') ? [] : null,
  entries() {
    return OPENING.filter((name) => this.files.has(name)).map((name) => [name, this.files.get(name)]);
  },
});
window.studioPage = studio;

// Words where the modder looks: each pane's own box (a live region), the run's under the screen;
// a warning or an error says it is one, a note or what a tool tells of its work does not.
function tell(box, messages) {
  const element = $(box);
  element.replaceChildren(...messages.map(({kind, text}) => {
    const line = document.createElement('div');
    line.className = kind;
    line.textContent = kind === 'warning' || kind === 'error' ? `${kind}: ${text}` : text;
    return line;
  }));
}

// ---- the screen

let session = null;
function play(scene) {
  if (session) session.close();
  if (studio.frames) studio.frames.length = 0;
  studio.moments = {};
  studio.runs += 1;
  studio.startedAt = performance.now();
  studio.state = 'running';
  studio.scene = scene;
  $('run-wrong').textContent = '';
  $('run-state').textContent = scene === 'crawl' ? 'Playing from the crawl ...' : 'Playing from the title ...';
  const mine = new StudioSession(screen, (name, moment) => {
    if (name === 'key-wait') {
      studio.state = 'key-wait';
      $('run-state').textContent = 'At the title: press Enter on the screen, or click it, to go on.';
    }
    studio.tell(name, moment);
  }, studio.frames);
  session = mine;
  loadFactory(config.program, 'createMachine')
    .then((createMachine) => startRun(createMachine, mine, studio.entries(), scene, (status, errors) => {
      studio.state = 'ended';
      $('run-state').textContent = status === 0 ? 'The opening has ended.' : '';
      if (status !== 0) {
        const why = errors.length ? ': ' + errors[errors.length - 1] : '';
        $('run-wrong').textContent = `The opening ended with status ${status}${why}.`;
      }
    }))
    .catch((error) => {
      if (mine === session) $('run-wrong').textContent = `The program could not start: ${error.message}`;
    });
}
$('play-crawl').addEventListener('click', () => play('crawl'));
$('play-title').addEventListener('click', () => play('title'));

// ---- the check, of the opening as it stands (only the latest edit's findings are shown)

let checks = 0;
async function check() {
  const mine = ++checks;
  let lines;
  try {
    lines = await checkOpening(studio.entries());
  } catch (error) {
    lines = [`${STORY_FILE}: error: the check could not run (${error.message})`];
  }
  if (mine !== checks) return;
  const placed = lines.map(placeFinding);
  editor.setFindings(placed.filter((f) => f.file === STORY_FILE || f.file === null));
  for (const [file, list] of [[FONT_FILE, 'font-findings'], [TITLE_FILE, 'picture-findings']]) {
    $(list).replaceChildren(...placed.filter((f) => f.file === file).map((f) => {
      const item = document.createElement('li');
      item.className = f.kind;
      item.textContent = f.text;
      return item;
    }));
  }
  studio.checked = lines;
}

// A file of the opening changed: kept, checked, and played from `scene`.
function changed(name, bytes, scene) {
  studio.files.set(name, bytes);
  check();
  play(scene);
}

// ---- the story

const editor = new StoryEditor($('story'), $('story-backdrop'), $('story-findings'), (bytes) => {
  studio.toldAt = performance.now();
  studio.toldRun = studio.runs + 1;
  studio.editedAt = editor.lastInputAt;
  changed(STORY_FILE, bytes, 'crawl');
});
