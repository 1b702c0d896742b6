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

// page.when(name): a promise of moment `name` of the current run (session.js): "start",
// "first-frame", "key-wait", "finish" (the machine shuts down) or "end" (the program has ended,
// with its status).
const page = Object.assign(new Moments(), {
  state: 'loading',
  status: null,
  runs: 0,
  dropped: null,  // the player's data files of the last good drop: [[path, bytes], ...]
  lastDrop: null, // a promise of the last drop's handling: a new run started, or why not said
});
window.pcPage = page;

// The run's side of the page (session.js) with the page's keys, taps, view, live region and report.
class PlayerSession extends Session {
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
    this.tap();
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
  const session = new PlayerSession(window, canvas, context);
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
      if (files) writeTree(module, '/dropped', files);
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
