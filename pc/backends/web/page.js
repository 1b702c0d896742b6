// The page around the emulated PC: one run of the program at a time on the canvas, its clock,
// its keys and taps, the end of a run, fullscreen, and data dropped onto the page.
//
// The page's script tag names the program's script (data-program, built with emscripten as a
// module factory, createMachine) and the data folders a dropped folder must hold (data-folders).
// Each run is a fresh instance of the module; its backend (web.cpp, through library.js) calls the
// run's Session for the clock, the input queue and the canvas. window.pcPage shows the state of
// the run to whoever looks (the tests do): `state` ("loading", "running", "key-wait", "ended"),
// `status`, and the moments the backend reported, each with the retraces waited for, the
// page's clock, the resumes of the program so far and its time after them, and the canvas's
// puts so far with the rows they put.
'use strict';

(function () {
  const canvas = document.getElementById('canvas');
  const context = canvas.getContext('2d', {alpha: false, desynchronized: true});
  const statusLine = document.getElementById('status');
  const againButton = document.getElementById('again');
  const fullscreenButton = document.getElementById('fullscreen');
  const checkButton = document.getElementById('check');
  const findingsPanel = document.getElementById('findings');
  const storyRegion = document.getElementById('story');

  // Modifier bits, as hardware/keymap.h numbers them.
  const MOD_SHIFT = 1, MOD_CTRL = 2, MOD_ALT = 4, MOD_CAPS = 8, MOD_NUM = 16;
  // The lines of the program's text the live region keeps.
  const STORY_LINES_KEPT = 100;
  // The most a dropped folder or zip may hold of data files.
  const DROP_LIMIT = 64 * 1024 * 1024;
  const config = document.currentScript.dataset;
  // The keys the page keeps for itself, as the window does (pc/backends/hotkeys.txt, written
  // into the page by the build): [{action, code, alt}], alt when Alt must be held.
  const HOTKEYS = JSON.parse(config.hotkeys || '[]');
  const DATA_FOLDERS = (config.folders || '').split(/\s+/).filter((f) => f).map((f) => f.toLowerCase());
  const DATA_NAMES = (config.folders || '').split(/\s+/).filter((f) => f).join(', ');
  // What the screen shows at the shipped data's key wait, in words, for screen readers.
  const KEY_WAIT_TEXT = config.keyWaitText || '';
  const SCREEN_LABEL = canvas.getAttribute('aria-label');

  const page = {
    state: 'loading',
    status: null,
    runs: 0,
    moments: {},
    listeners: [],
    dropped: null,  // the player's data files of the last good drop: [[path, bytes], ...]
    lastDrop: null, // a promise of the last drop's handling: a new run started, or why not said
    // A promise of moment `name` of the current run: "start", "first-frame", "key-wait",
    // "finish" (the machine shuts down) or "end" (the program has ended, with its status).
    when(name) {
      if (this.moments[name]) return Promise.resolve(this.moments[name]);
      return new Promise((resolve) => this.listeners.push({name, resolve}));
    },
    tell(name, moment) {
      this.moments[name] = moment;
      const waiting = this.listeners.filter((l) => l.name === name);
      this.listeners = this.listeners.filter((l) => l.name !== name);
      for (const l of waiting) l.resolve(moment);
    },
  };
  window.pcPage = page;
  // How the picture is scaled: "sharp" or "crt" (the address's ?scaling=crt; F10 changes it).
  page.scaling = new URLSearchParams(window.location.search).get('scaling') === 'crt' ? 'crt' : 'sharp';

  function changeScaling() {
    page.scaling = page.scaling === 'crt' ? 'sharp' : 'crt';
    say('scaling ' + page.scaling);
  }

  function say(text) {
    statusLine.textContent = text;
  }

  // The check of the player's data (the page's data-check script, a module of its own fetched
  // with the first data to check; it calls onFinding for each line, with the number of problems
  // it stands for): a summary on the button, which opens and closes the panel of findings, one
  // line each. The panel opens by itself when there are problems.
  page.check = null;  // {files, problems, lines: [...], done} of the current run's data, or null
  function showCheck(files) {
    findingsPanel.replaceChildren();
    page.check = files ? {files: files.length, problems: 0, lines: [], done: false} : null;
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
      page.check.problems += problem;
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

  // The player's files into a module's file system under /dropped.
  function writeFiles(module, files) {
    for (const [path, bytes] of files) {
      const slash = path.lastIndexOf('/');
      const dir = '/dropped' + (slash >= 0 ? '/' + path.slice(0, slash) : '');
      module.FS_createPath('/', dir.slice(1), true, true);
      module.FS_createDataFile(dir, path.slice(slash + 1), bytes, true, false, false);
    }
  }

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
        preRun: [(module) => writeFiles(module, files)],
        onFinding: (problem, line) => {
          if (mine()) addFinding(problem, line);
        },
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
      });
      if (mine()) {
        page.check.done = true;
        summarise();
      }
    } catch (error) {
      if (mine()) checkButton.textContent = `your opening: the check could not run (${error.message})`;
    }
  }

  // The run's side of the page: created for each run, closed when it ends or is dropped.
  class Session {
    constructor() {
      this.pausedMs = 0;
      this.resumes = 0;          // the times the program was resumed from a sleep
      this.runMs = 0;            // the milliseconds it ran after them, each time until it slept again
      this.puts = 0;             // the putImageData calls, and the rows they put
      this.rowsPut = 0;
      this.hiddenAt = document.hidden ? performance.now() : null;
      this.queue = [];
      this.wake = null;          // resolves the key wait's promise
      this.onVisible = [];       // sleeps waiting for the tab to show again
      this.closed = false;
      this.errors = [];
      this.image = null;
      this.handlers = {
        keydown: (event) => this.keyDown(event),
        pointerdown: (event) => this.pointerDown(event),
        visibilitychange: () => this.visibilityChanged(),
      };
      window.addEventListener('keydown', this.handlers.keydown);
      canvas.addEventListener('pointerdown', this.handlers.pointerdown);
      document.addEventListener('visibilitychange', this.handlers.visibilitychange);
    }

    close() {
      this.closed = true;
      this.wake = null;
      this.onVisible = [];
      window.removeEventListener('keydown', this.handlers.keydown);
      canvas.removeEventListener('pointerdown', this.handlers.pointerdown);
      document.removeEventListener('visibilitychange', this.handlers.visibilitychange);
    }

    // The emulated clock: performance.now() less the time the tab was hidden.
    clock() {
      return (this.hiddenAt === null ? performance.now() : this.hiddenAt) - this.pausedMs;
    }

    visibilityChanged() {
      if (document.hidden) {
        if (this.hiddenAt === null) this.hiddenAt = performance.now();
      } else if (this.hiddenAt !== null) {
        this.pausedMs += performance.now() - this.hiddenAt;
        this.hiddenAt = null;
        const waiting = this.onVisible;
        this.onVisible = [];
        for (const resolve of waiting) resolve();
      }
    }

    // Resolves when the clock reaches `deadline`; a dropped run never wakes.
    async sleepUntil(deadline) {
      for (;;) {
        if (this.closed) return new Promise(() => {});
        if (this.hiddenAt !== null) {
          await new Promise((resolve) => this.onVisible.push(resolve));
          continue;
        }
        const remaining = deadline - this.clock();
        if (remaining <= 0) return;
        await new Promise((resolve) => setTimeout(resolve, Math.ceil(remaining)));
      }
    }

    waitInput() {
      if (this.closed) return new Promise(() => {});
      if (this.queue.length > 0) return Promise.resolve();
      return new Promise((resolve) => { this.wake = resolve; });
    }

    nextInput() {
      return this.queue.shift();
    }

    push(event) {
      this.queue.push(event);
      if (this.wake) {
        const wake = this.wake;
        this.wake = null;
        wake();
      }
    }

    keyDown(event) {
      // The page's buttons stay the keyboard's: Tab moves the focus to them, and a focused
      // button takes Enter and Space; neither goes to the BIOS.
      const plain = !event.ctrlKey && !event.altKey && !event.metaKey;
      if (event.code === 'Tab' && plain) return;
      if (event.target instanceof HTMLButtonElement && plain &&
          (event.key === 'Enter' || event.key === ' ')) return;
      const hotkey = HOTKEYS.find((h) => h.code === event.code && (!h.alt || event.altKey));
      const action = hotkey ? hotkey.action : null;
      if (action === 'fullscreen') {
        event.preventDefault();
        if (!event.repeat) toggleFullscreen();
        return;
      }
      // Browser shortcuts stay the browser's: F5, F12, Ctrl and Cmd combinations.
      const browsers = event.code === 'F5' || event.code === 'F12' || event.ctrlKey || event.metaKey;
      if (!browsers) event.preventDefault();
      if (action === 'screenshot') return;  // the window's; the page has none, and nothing goes to the BIOS
      if (action === 'scaling') {
        // The way of scaling, sharp or crt; the run redraws at its next retrace or key press.
        if (!event.repeat) changeScaling();
        if (this.wake) {
          const wake = this.wake;
          this.wake = null;
          wake();
        }
        return;
      }
      const key = event.key || '';
      const letter = key.length === 1 && /[a-z]/i.test(key) ? key.toLowerCase().charCodeAt(0) : 0;
      let mods = 0;
      if (event.shiftKey) mods |= MOD_SHIFT;
      if (event.ctrlKey) mods |= MOD_CTRL;
      if (event.altKey) mods |= MOD_ALT;
      if (event.getModifierState && event.getModifierState('CapsLock')) mods |= MOD_CAPS;
      if (event.getModifierState && event.getModifierState('NumLock')) mods |= MOD_NUM;
      this.push({code: event.code || '', letter, mods});
    }

    // A tap or click on the canvas answers the key wait, and only that.
    pointerDown(event) {
      event.preventDefault();
      if (this.wake) this.push({tap: true});
    }

    // The way of scaling (0 sharp: the canvas at the mode's size, scaled by the browser; 1 crt:
    // the canvas at the box's size in device pixels, drawn by the run) and that size.
    view() {
      // Sharp needs no size, and asking for the box's lays the page out: not for every frame.
      if (page.scaling !== 'crt') return {crt: false, width: 0, height: 0};
      const box = canvas.parentElement.getBoundingClientRect();
      const ratio = window.devicePixelRatio || 1;
      return {crt: true, width: Math.round(box.width * ratio), height: Math.round(box.height * ratio)};
    }

    // The picture, of which rows `top` to `top` + `rows` changed: only those are put on the
    // canvas, so that the browser composites only them again (a new canvas takes all).
    present(pixels, width, height, top, rows) {
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        this.image = null;
      }
      if (!this.image) {
        this.image = context.createImageData(width, height);
        top = 0;
        rows = height;
      }
      const from = top * width * 4, to = (top + rows) * width * 4;
      this.image.data.set(pixels.subarray(from, to), from);
      context.putImageData(this.image, 0, 0, 0, top, width, rows);
      this.puts += 1;
      this.rowsPut += rows;
    }

    // A line of the program's text as it begins to show (the story as it crawls), for screen
    // readers: one paragraph more in the page's polite live region, which only they see. The
    // region keeps the run's last lines, to be read again.
    readAloud(text) {
      if (this.closed) return;
      const line = document.createElement('p');
      line.textContent = text;
      storyRegion.append(line);
      while (storyRegion.childElementCount > STORY_LINES_KEPT) storyRegion.firstElementChild.remove();
    }

    report(name, moment) {
      moment.at = performance.now();
      moment.clock = this.clock();
      moment.resumes = this.resumes;
      moment.runMs = this.runMs;
      moment.puts = this.puts;
      moment.rowsPut = this.rowsPut;
      if (name === 'key-wait') {
        page.state = 'key-wait';
        if (KEY_WAIT_TEXT && !this.dropped) canvas.setAttribute('aria-label', `${KEY_WAIT_TEXT}. Press a key or tap to go on.`);
      }
      page.tell(name, moment);
    }
  }

  let current = null;

  // Starts a run, of the shipped data or of the player's dropped files.
  function start() {
    if (current) current.close();
    const session = new Session();
    current = session;
    page.runs += 1;
    page.moments = {};
    page.status = null;
    page.state = 'running';
    againButton.hidden = true;
    say('');
    const files = page.dropped;
    session.dropped = Boolean(files);
    canvas.setAttribute('aria-label', SCREEN_LABEL);
    storyRegion.replaceChildren();
    showCheck(files);
    if (files) checkFiles(files, session);
    const ended = (status) => {
      if (session !== current) return;
      session.close();
      page.status = status;
      page.state = 'ended';
      canvas.setAttribute('aria-label', SCREEN_LABEL);
      const moment = Object.assign({}, page.moments.finish || {}, {status, at: performance.now()});
      page.tell('end', moment);
      if (status !== 0) {
        const why = session.errors.length ? ': ' + session.errors[session.errors.length - 1] : '';
        say(`The program ended with status ${status}${why}.`);
      }
      againButton.hidden = false;
    };
    createMachine({
      arguments: files ? ['--data', '/dropped'] : [],
      canvas,
      session,
      preRun: [(module) => {
        if (files) writeFiles(module, files);
      }],
      print: (text) => console.log(text),
      printErr: (text) => {
        console.warn(text);
        session.errors.push(text);
      },
      onExit: ended,
      onAbort: (what) => {
        if (session !== current) return;
        say(`The program stopped: ${what}`);
        ended(1);
      },
    }).catch((error) => say(`The program could not start: ${error}`));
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

  // `text` as a message quotes a name from a file: control characters and bytes that were not
  // UTF-8 as \xHH (\u{FFFD} for the latter), so that a broken file cannot put its bytes in the line.
  function shown(text) {
    return text.replace(/[\u0000-\u001f\u007f-\u009f\ufffd\\]/gu, (c) =>
      c === '\ufffd' ? '\\u{FFFD}' : '\\x' + c.charCodeAt(0).toString(16).padStart(2, '0'));
  }

  // The `size` bytes that deflated `data` unpacks to, or why not: inflating stops one byte past
  // the size the directory gives, so that no entry unpacks to more than it says.
  async function inflate(data, size, path, bad) {
    const reader = new Blob([data]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    const content = new Uint8Array(size);
    let got = 0;
    try {
      for (;;) {
        const {done, value} = await reader.read();
        if (done) break;
        if (got + value.length > size) throw bad(`${shown(path)} unpacks to more than the ${size} bytes it says`);
        content.set(value, got);
        got += value.length;
      }
    } catch (error) {
      reader.cancel().catch(() => {});
      if (error.zipFault) throw error;
      throw bad(`the packed data of ${shown(path)} is broken`);
    }
    if (got !== size) throw bad(`${shown(path)} unpacks to ${got} bytes, not the ${size} it says`);
    return content;
  }

  // Reads a zip file into [[path, bytes], ...]: stored and deflated entries, no encryption.
  // What it takes is counted as unpacked, against DROP_LIMIT.
  async function readZip(buffer, name) {
    const bytes = new Uint8Array(buffer);
    const view = new DataView(buffer);
    const bad = (why) => Object.assign(new Error(`${shown(name)} is not a zip file this page can read (${why})`),
                                       {zipFault: true});
    let end = -1;
    for (let i = bytes.length - 22; i >= Math.max(0, bytes.length - 22 - 65535); --i) {
      if (view.getUint32(i, true) === 0x06054b50) { end = i; break; }
    }
    if (end < 0) throw bad('no end of its central directory');
    const count = view.getUint16(end + 10, true);
    let at = view.getUint32(end + 16, true);
    if (count === 0xffff || at === 0xffffffff) throw bad('ZIP64');
    const files = [];
    let total = 0;
    const tooLarge = () => Object.assign(new Error(`${shown(name)} unpacks to more than ${DROP_LIMIT >> 20} MB`),
                                         {zipFault: true});
    for (let n = 0; n < count; ++n) {
      if (at + 46 > bytes.length || view.getUint32(at, true) !== 0x02014b50) throw bad('a broken central directory');
      const flags = view.getUint16(at + 8, true);
      const method = view.getUint16(at + 10, true);
      const packed = view.getUint32(at + 20, true);
      const size = view.getUint32(at + 24, true);
      const nameLength = view.getUint16(at + 28, true);
      const extraLength = view.getUint16(at + 30, true);
      const commentLength = view.getUint16(at + 32, true);
      const local = view.getUint32(at + 42, true);
      if (at + 46 + nameLength > end) throw bad('a broken central directory');
      const path = new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLength));
      at += 46 + nameLength + extraLength + commentLength;
      if (path.endsWith('/')) continue;  // a folder
      if (flags & 1) throw bad(`${shown(path)} is encrypted`);
      if (local + 30 > bytes.length || view.getUint32(local, true) !== 0x04034b50) {
        throw bad(`${shown(path)} has no header`);
      }
      const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
      if (start + packed > bytes.length) throw bad(`${shown(path)} is cut short`);
      if (total + size > DROP_LIMIT) throw tooLarge();
      const data = bytes.subarray(start, start + packed);
      let content;
      if (method === 0) {
        if (packed !== size) throw bad(`${shown(path)} is stored as ${packed} bytes, not the ${size} it says`);
        content = data.slice();
      } else if (method === 8) {
        content = await inflate(data, size, path, bad);
      } else {
        throw bad(`${shown(path)} is packed with method ${method}`);
      }
      total += content.length;
      if (total > DROP_LIMIT) throw tooLarge();
      files.push([path, content]);
    }
    return files;
  }

  async function readEntry(entry, prefix, files, budget) {
    if (entry.isFile) {
      const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
      budget.total += file.size;
      if (budget.total > DROP_LIMIT) throw new Error(`what was dropped holds more than ${DROP_LIMIT >> 20} MB`);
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
  // one folder or zip file dropped, or among the several items dropped together.
  async function readDrop(dataTransfer) {
    const entries = [];
    for (const item of dataTransfer.items || []) {
      const entry = item.kind === 'file' && item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
      if (entry) entries.push(entry);
    }
    const plain = Array.from(dataTransfer.files || []);
    const directories = entries.filter((e) => e.isDirectory);
    if (directories.length === 0) {
      const zip = plain.find((f) => /\.zip$/i.test(f.name));
      if (!zip) throw new Error(`drop a folder, or a zip file, that holds ${DATA_NAMES}`);
      return readZip(await zip.arrayBuffer(), zip.name);
    }
    const files = [];
    const budget = {total: 0};
    if (entries.length === 1) {
      await readChildren(entries[0], '', files, budget);
    } else {
      for (const entry of entries) await readEntry(entry, '', files, budget);
    }
    return files;
  }

  // The data files under the folder that holds a data folder: what was dropped itself, or the
  // one folder in it that does. Names that would lead out of it are refused, and so are names
  // that the run's files cannot all take (the same name twice, a file where another name needs a
  // folder, a name of no file), before anything is stopped.
  function dataFiles(files) {
    const clean = [];
    for (const [path, bytes] of files) {
      const parts = path.split('/').filter((p) => p !== '' && p !== '.');
      if (parts.includes('..') || path.startsWith('/')) {
        throw new Error(`the name ${shown(path)} leads outside what was dropped`);
      }
      clean.push([parts, bytes, path]);
    }
    const holdsData = (depth, top) => clean.some(([parts]) =>
      parts.length > depth + 1 && (depth === 0 || parts[0] === top) &&
      DATA_FOLDERS.includes(parts[depth].toLowerCase()));
    let depth = 0, top = null;
    if (!holdsData(0, null)) {
      const tops = [...new Set(clean.filter(([p]) => p.length > 1).map(([p]) => p[0]))].filter((t) => holdsData(1, t));
      if (tops.length !== 1) throw new Error(`what was dropped holds none of the folders ${DATA_NAMES}`);
      depth = 1;
      top = tops[0];
    }
    const kept = clean.filter(([parts]) => depth === 0 || (parts[0] === top && parts.length > 1));
    const fileNamed = new Map();    // each file's path, by the name it takes
    const folderNamed = new Map();  // each folder's, by a path that needs it
    for (const [parts, , path] of kept) {
      const name = parts.slice(depth).join('/');
      if (name === '') throw new Error(`the name ${shown(path)} names no file`);
      if (fileNamed.has(name)) {
        throw new Error(`the names ${shown(fileNamed.get(name))} and ${shown(path)} clash: they name the same file`);
      }
      fileNamed.set(name, path);
      for (let k = depth + 1; k < parts.length; ++k) {
        const folder = parts.slice(depth, k).join('/');
        if (!folderNamed.has(folder)) folderNamed.set(folder, path);
      }
    }
    for (const [name, path] of fileNamed) {
      if (folderNamed.has(name)) {
        throw new Error(`the names ${shown(path)} and ${shown(folderNamed.get(name))} clash: ` +
                        `one is a file, the other needs a folder of that name`);
      }
    }
    return kept.map(([parts, bytes]) => [parts.slice(depth).join('/'), bytes]);
  }

  async function dropped(event) {
    try {
      const files = dataFiles(await readDrop(event.dataTransfer));
      page.dropped = files;
      start();
    } catch (error) {
      say(`Nothing to play: ${error.message}.`);
    }
  }

  // A zip at the address the page's ?data=URL gives (relative to the page, or any address whose
  // server allows it): played as a dropped zip is, with the same limits and errors, its own
  // download included.
  async function fetchZip(url) {
    let response;
    try {
      response = await fetch(url);
    } catch (error) {
      throw new Error(`${shown(url)} cannot be fetched (${error.message}; another site must allow it)`);
    }
    if (!response.ok) {
      throw new Error(`${shown(url)} cannot be fetched (HTTP ${response.status} ${shown(response.statusText)})`);
    }
    let name = new URL(response.url || url, location.href).pathname.split('/').pop() || url;
    try {
      name = decodeURIComponent(name);
    } catch (error) {
      // a name that is not percent-encoded UTF-8 is shown as it stands
    }
    const tooLarge = () => new Error(`${shown(name)} is larger than ${DROP_LIMIT >> 20} MB`);
    if (Number(response.headers.get('Content-Length')) > DROP_LIMIT) throw tooLarge();
    const reader = response.body.getReader();
    const chunks = [];
    let total = 0;
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      total += value.length;
      if (total > DROP_LIMIT) {
        reader.cancel().catch(() => {});
        throw tooLarge();
      }
      chunks.push(value);
    }
    const bytes = new Uint8Array(total);
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    return readZip(bytes.buffer, name);
  }

  async function linked(url) {
    say(`Fetching ${shown(url)} ...`);
    try {
      page.dropped = dataFiles(await fetchZip(url));
      start();
    } catch (error) {
      say(`Nothing to play: ${error.message}.`);
    }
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
    page.lastDrop = dropped(event);
  });

  againButton.addEventListener('click', () => start());
  fullscreenButton.hidden = !document.fullscreenEnabled;
  fullscreenButton.addEventListener('click', () => toggleFullscreen());

  // Opened from the disk, the browser would refuse the program's files (fetch takes no file:
  // address): the page says how to serve it instead.
  if (location.protocol === 'file:') {
    say('The page must be served, not opened as a file: run ./dev.sh serve in the source folder ' +
        'and open http://127.0.0.1:8000/');
    return;
  }

  const program = document.createElement('script');
  program.src = config.program;
  const dataUrl = new URLSearchParams(location.search).get('data');
  program.onload = () => {
    page.lastDrop = dataUrl ? linked(dataUrl) : Promise.resolve(start());
  };
  program.onerror = () => say(`The program (${config.program}) could not be loaded.`);
  document.body.appendChild(program);
})();
