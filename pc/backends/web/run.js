// The run of the program on the page's canvas: one at a time, each a fresh instance of the
// program's module (createMachine, built with emscripten as a module factory), whose backend
// (web.cpp, through library.js) calls the run's Session for the clock, the input queue, the
// canvas and the lines for screen readers. window.pcPage shows the state of the run to whoever
// looks (the tests do): `state` ("loading", "running", "key-wait", "ended"), `status`, and the
// moments the backend reported, each with the retraces waited for, the page's clock, the
// resumes of the program so far and its time after them, and the canvas's puts so far with the
// rows they put.

const canvas = document.getElementById('canvas');
const context = canvas.getContext('2d', {alpha: false, desynchronized: true});
const storyRegion = document.getElementById('story');
const SCREEN_LABEL = canvas.getAttribute('aria-label');

// Modifier bits, as hardware/keymap.h numbers them.
const MOD_SHIFT = 1, MOD_CTRL = 2, MOD_ALT = 4, MOD_CAPS = 8, MOD_NUM = 16;
// The lines of the program's text the live region keeps.
const STORY_LINES_KEPT = 100;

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

// The player's files into a module's file system under /dropped.
function writeFiles(module, files) {
  for (const [path, bytes] of files) {
    const slash = path.lastIndexOf('/');
    const dir = '/dropped' + (slash >= 0 ? '/' + path.slice(0, slash) : '');
    module.FS_createPath('/', dir.slice(1), true, true);
    module.FS_createDataFile(dir, path.slice(slash + 1), bytes, true, false, false);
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
    this.wake = null;          // ends the key wait
    this.onVisible = [];       // sleeps waiting for the tab to show again
    this.closed = false;
    this.errors = [];
    this.image = null;
    // Where each handler listens: [target, event, handler].
    this.handlers = [[window, 'keydown', (event) => this.keyDown(event)],
                     [canvas, 'pointerdown', (event) => this.pointerDown(event)],
                     [document, 'visibilitychange', () => this.visibilityChanged()]];
    for (const [target, type, handler] of this.handlers) target.addEventListener(type, handler);
  }

  close() {
    this.closed = true;
    this.wake = null;
    this.onVisible = [];
    for (const [target, type, handler] of this.handlers) target.removeEventListener(type, handler);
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

  // Calls `done` when the clock reaches `deadline` (at once when it has); a dropped run never
  // wakes. A timer, or the tab's showing again, looks again.
  sleepUntil(deadline, done) {
    if (this.closed) return;
    const again = () => this.sleepUntil(deadline, done);
    if (this.hiddenAt !== null) {
      this.onVisible.push(again);
      return;
    }
    const remaining = deadline - this.clock();
    if (remaining <= 0) done();
    else setTimeout(again, Math.ceil(remaining));
  }

  // Calls `done` when an input event is queued (at once when one is); a dropped run never wakes.
  waitInput(done) {
    if (this.closed) return;
    if (this.queue.length > 0) done();
    else this.wake = done;
  }

  nextInput() {
    return this.queue.shift();
  }

  push(event) {
    this.queue.push(event);
    this.wakeUp();
  }

  // Ends the key wait, if the program waits.
  wakeUp() {
    const wake = this.wake;
    this.wake = null;
    if (wake) wake();
  }

  keyDown(event) {
    // The page's buttons and its link stay the keyboard's: Tab moves the focus to them, and a
    // focused one takes Enter and Space; neither goes to the BIOS.
    const plain = !event.ctrlKey && !event.altKey && !event.metaKey;
    if (event.code === 'Tab' && plain) return;
    if ((event.target instanceof HTMLButtonElement || event.target instanceof HTMLAnchorElement) && plain &&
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
      this.wakeUp();
      return;
    }
    const key = event.key || '';
    const letter = key.length === 1 && /[a-z]/i.test(key) ? key.toLowerCase().charCodeAt(0) : 0;
    let mods = 0;
    if (event.shiftKey) mods |= MOD_SHIFT;
    if (event.ctrlKey) mods |= MOD_CTRL;
    if (event.altKey) mods |= MOD_ALT;
    if (event.getModifierState('CapsLock')) mods |= MOD_CAPS;
    if (event.getModifierState('NumLock')) mods |= MOD_NUM;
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
  // canvas, so that the browser composites only them again (a new canvas takes all). The image
  // is the program's own memory, seen in place: made again when the memory grew or the picture
  // moved.
  present(pixels, width, height, top, rows) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      top = 0;
      rows = height;
    }
    const data = this.image && this.image.data;
    if (!data || data.buffer !== pixels.buffer || data.byteOffset !== pixels.byteOffset ||
        data.length !== pixels.length || this.image.width !== width) {
      this.image = new ImageData(new Uint8ClampedArray(pixels.buffer, pixels.byteOffset, pixels.length), width, height);
    }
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
    const {resumes, runMs, puts, rowsPut} = this;
    Object.assign(moment, {at: performance.now(), clock: this.clock(), resumes, runMs, puts, rowsPut});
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
      sayWrong(`The program ended with status ${status}${why}.`);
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
    printErr: (text) => {
      console.warn(text);
      session.errors.push(text);
    },
    onExit: ended,
    onAbort: (what) => {
      if (session !== current) return;
      sayWrong(`The program stopped: ${what}`);
      ended(1);
    },
  }).catch((error) => sayWrong(`The program could not start: ${error}`));
}
