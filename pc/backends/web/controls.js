// The page's controls around the run: its line of messages, its buttons (the check of the
// player's data, "Play again", fullscreen), the ways of scaling, data dropped onto the page,
// linked with ?data=URL or carried in the address (#data=), and the program's script, loaded
// last.
//
// The page's script tag names the program's script (data-program) and the data folders a
// dropped folder must hold (data-folders).

const config = document.currentScript.dataset;
const statusLine = document.getElementById('status');
const againButton = document.getElementById('again');
const fullscreenButton = document.getElementById('fullscreen');
const checkButton = document.getElementById('check');
const findingsPanel = document.getElementById('findings');

// The keys the page keeps for itself, as the window does (pc/backends/hotkeys.txt, written
// into the page by the build as "fullscreen F11,fullscreen Alt+Enter,..."): [{action, code,
// alt}], alt when Alt must be held. A row with Shift held (the window's picture as shown) is
// none of the page's: its code never matches a key's.
const HOTKEYS = (config.hotkeys || '').split(',').filter((h) => h).map((h) => {
  const [action, key] = h.split(' ');
  const alt = key.startsWith('Alt+');
  return {action, code: alt ? key.slice(4) : key, alt};
});
const DATA_FOLDERS = (config.folders || '').split(/\s+/).filter((f) => f);
// What the screen shows at the shipped data's key wait, in words, for screen readers.
const KEY_WAIT_TEXT = config.keyWaitText || '';

// How the picture is scaled: "sharp" or "crt" (the address's ?scaling=crt; F10 changes it).
const query = new URLSearchParams(location.search);
page.scaling = query.get('scaling') === 'crt' ? 'crt' : 'sharp';

function changeScaling() {
  page.scaling = page.scaling === 'crt' ? 'sharp' : 'crt';
  say('scaling ' + page.scaling);
}

// The page's line, a live region that screen readers announce: what it does, small in a
// corner; or, from sayWrong, what went wrong, over the middle of the screen where the eye is.
function say(text, wrong = false) {
  statusLine.textContent = text;
  statusLine.classList.toggle('wrong', wrong);
}
function sayWrong(text) {
  say(text, true);
}

// The check of the player's data (the page's data-check script, a module of its own fetched
// with the first data to check; it calls onFinding for each line): a summary on the button,
// which opens and closes the panel of findings, one line each. The panel opens by itself when
// there are problems.
page.check = null;  // {files, problems, lines: [...], done} of the current run's data, or null
function showCheck(files) {
  findingsPanel.replaceChildren();
  page.check = files ? {files: openingFiles(files, DATA_FOLDERS), problems: 0, lines: [], done: false} : null;
  checkButton.hidden = !files;
  openFindings(false);
  if (files) summarise();
}
function summarise() {
  const c = page.check;
  const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;
  checkButton.textContent = `your opening: ${plural(c.files, 'file')}, ` +
      (c.done ? plural(c.problems, 'problem') : 'being checked');
}
function addFinding(problem, line) {
  if (!page.check) return;
  page.check.lines.push(line);
  const item = document.createElement('li');
  item.textContent = line;
  if (problem) {
    item.className = 'problem';
    page.check.problems += problemsOf(problem, line);
    openFindings(true);
  }
  findingsPanel.appendChild(item);
  summarise();
}
function openFindings(open) {
  findingsPanel.hidden = !open || findingsPanel.childElementCount === 0;
  checkButton.setAttribute('aria-expanded', String(!findingsPanel.hidden));
}
checkButton.addEventListener('click', () => openFindings(findingsPanel.hidden));

let checker = null;  // a promise of the check's module factory, once asked for
function loadChecker() {
  if (!checker) {
    checker = new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = config.check;
      script.onload = () => resolve(window.createCheck);
      script.onerror = () => {
        checker = null;
        reject(new Error(`${config.check} could not be loaded`));
      };
      document.body.appendChild(script);
    });
  }
  return checker;
}

// Checks the files the run `session` plays, beside it.
async function checkFiles(files, session) {
  if (!config.check) return;
  const mine = () => session === current;
  try {
    const createCheck = await loadChecker();
    await createCheck({
      arguments: ['/dropped'],
      preRun: [(module) => writeTree(module, '/dropped', files)],
      onFinding: (problem, line) => {
        if (mine()) addFinding(problem, line);
      },
    });
    if (mine()) {
      page.check.done = true;
      summarise();
    }
  } catch (error) {
    if (mine()) checkButton.textContent = `your opening: the check could not run (${error.message})`;
  }
}

function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
  } else if (document.fullscreenEnabled) {
    document.documentElement.requestFullscreen().catch(() => {});
  }
}

// Dropped data: a folder, or a zip file, that holds the data folders (or one folder that
// does). The files go into the run's file system under /dropped, read there with the
// same rules as --data. A drop that cannot be read says why and leaves the run as it was.

async function readEntry(entry, prefix, files, budget) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    budget.total += file.size;
    if (budget.total > DROP_LIMIT) throw new Refusal(`what was dropped holds more than ${DROP_LIMIT >> 20} MB`);
    files.push([prefix + entry.name, new Uint8Array(await file.arrayBuffer())]);
  } else if (entry.isDirectory) {
    await readChildren(entry, prefix + entry.name + '/', files, budget);
  }
}

async function readChildren(directory, prefix, files, budget) {
  const reader = directory.createReader();
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) break;
    for (const child of batch) await readEntry(child, prefix, files, budget);
  }
}

// The dropped items as [[path, bytes], ...], paths relative to what was dropped: inside the
// one folder or zip file dropped, or among the several items dropped together. What it reads
// it says with `tell`.
async function readDrop(dataTransfer, tell) {
  const entries = [];
  for (const item of dataTransfer.items || []) {
    const entry = item.kind === 'file' && item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
    if (entry) entries.push(entry);
  }
  const plain = Array.from(dataTransfer.files || []);
  const directories = entries.filter((e) => e.isDirectory);
  const zip = plain.find((f) => /\.zip$/i.test(f.name));
  if (directories.length === 0 && !zip) {
    throw new Refusal(`drop a folder, or a zip file, that holds ${DATA_FOLDERS.join(', ')}`);
  }
  tell('Reading what was dropped ...');
  if (directories.length === 0) return readZip(await zip.arrayBuffer(), zip.name);
  const files = [];
  const budget = {total: 0};
  if (entries.length === 1) {
    await readChildren(entries[0], '', files, budget);
  } else {
    for (const entry of entries) await readEntry(entry, '', files, budget);
  }
  return files;
}

// Each drop and link is given the next number when it comes; only the latest may start a run
// or say anything once it has been read: an older one that takes longer is left.
let latestData = 0;

// Plays the files that `read(tell)` promises, if it is still the latest drop or link when
// they come; says why not when they cannot be played. `tell` says what it does while it is the
// latest.
async function playWhenRead(read) {
  const mine = ++latestData;
  const tell = (text) => {
    if (mine === latestData) say(text);
  };
  try {
    const files = dataFiles(await read(tell), DATA_FOLDERS);
    if (mine !== latestData) return;
    page.dropped = files;
    start();
  } catch (error) {
    if (mine !== latestData) return;
    sayWrong(`Nothing to play: ${error.message}.`);
  }
}

// A zip at the address the page's ?data=URL gives (relative to the page, or any address whose
// server allows it): played as a dropped zip is, with the same limits and errors, its own
// download included.
function linked(url) {
  return playWhenRead(async (tell) => {
    tell(`Fetching ${shown(url)} (given up after ${LINK_SECONDS} s) ...`);
    const [name, bytes] = await fetchZip(url, {base: location.href});
    return readZip(bytes.buffer, name);
  });
}

// The zip that the address's fragment carries (#data=BASE64URL), or null.
const carried = () => location.hash.startsWith('#data=') ? location.hash.slice(6) : null;

// Plays what the address gives: the zip its fragment carries, which needs no server and comes
// before a ?data= link beside it (that is not fetched); else the zip at ?data=URL; else the
// shipped data.
function playAddress() {
  const text = carried();
  if (text !== null) return playWhenRead(() => carriedZip(text));
  const url = query.get('data');
  return url ? linked(url) : Promise.resolve(start());
}

let dragDepth = 0;
document.addEventListener('dragenter', (event) => {
  event.preventDefault();
  if (++dragDepth === 1) document.body.classList.add('dropping');
});
document.addEventListener('dragleave', () => {
  if (--dragDepth <= 0) {
    dragDepth = 0;
    document.body.classList.remove('dropping');
  }
});
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => {
  event.preventDefault();
  dragDepth = 0;
  document.body.classList.remove('dropping');
  const transfer = event.dataTransfer;
  page.lastDrop = playWhenRead((tell) => readDrop(transfer, tell));
});

againButton.addEventListener('click', () => start());
fullscreenButton.hidden = !document.fullscreenEnabled;
fullscreenButton.addEventListener('click', () => toggleFullscreen());

// Opened from the disk, the browser would refuse the program's files (fetch takes no file:
// address): the page says it must be served over HTTP, and how, to a visitor and to whoever
// builds it.
if (location.protocol === 'file:') {
  sayWrong('This page must be served over HTTP, not opened as a file: use its published address, or serve ' +
           'its folder (python3 -m http.server there; ./dev.sh serve in the source)');
} else {
  const program = document.createElement('script');
  program.src = config.program;
  program.onload = () => {
    page.lastDrop = playAddress();
    // A new fragment (another link followed, or Back) plays what the address now gives.
    let playing = carried();
    window.addEventListener('hashchange', () => {
      if (carried() === playing) return;
      playing = carried();
      page.lastDrop = playAddress();
    });
  };
  program.onerror = () => sayWrong(`The program (${config.program}) could not be loaded.`);
  document.body.appendChild(program);
}
