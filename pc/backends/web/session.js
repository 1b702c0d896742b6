// The run's side of a page that plays the program, which the player's page (run.js) and the
// studio (studio/session.js) extend with their own keys, view and report: the emulated clock,
// which stops while the tab is hidden, the sleeps until a time on it, the input queue and the
// key wait's wake, the listeners of a run (taken away when it closes), its drawing on its
// canvas, the program's files written into its module, and the moments a run tells. Nothing
// here looks up the page: what a run listens to and draws on is given to it.

// Moments told by name: `when(name)` is a promise of moment `name`, resolved when
// `tell(name, moment)` tells it (at once when it has been told already).
class Moments {
  constructor() {
    this.moments = {};
    this.listeners = [];
  }

  when(name) {
    if (this.moments[name]) return Promise.resolve(this.moments[name]);
    return new Promise((resolve) => this.listeners.push({name, resolve}));
  }

  tell(name, moment) {
    this.moments[name] = moment;
    const waiting = this.listeners.filter((l) => l.name === name);
    this.listeners = this.listeners.filter((l) => l.name !== name);
    for (const l of waiting) l.resolve(moment);
  }
}

// `files` ([[path, bytes], ...]) into a module's file system under `root`.
function writeTree(module, root, files) {
  for (const [path, bytes] of files) {
    const slash = path.lastIndexOf('/');
    const dir = root + (slash >= 0 ? '/' + path.slice(0, slash) : '');
    module.FS_createPath('/', dir.slice(1), true, true);
    module.FS_createDataFile(dir, path.slice(slash + 1), bytes, true, false, false);
  }
}

// One run's side, drawn on the canvas `screen` through its 2D `context`, the keys pressed on
// `keys` given to its keyDown(event) and the taps on the screen to its pointerDown(event) (each
// page's own): created for each run, closed when it ends or is dropped.
class Session {
  constructor(keys, screen, context) {
    this.screen = screen;
    this.context = context;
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
    this.handlers = [[keys, 'keydown', (event) => this.keyDown(event)],
                     [screen, 'pointerdown', (event) => this.pointerDown(event)],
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
      for (const again of waiting) again();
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

  // A tap answers the key wait, and only that.
  tap() {
    if (this.wake) this.push({tap: true});
  }

  // The picture, of which rows `top` to `top` + `rows` changed: only those are put on the
  // screen, so that the browser composites only them again (a new canvas takes all). The image
  // is the program's own memory, seen in place: made again when the memory grew or the picture
  // moved.
  present(pixels, width, height, top, rows) {
    const screen = this.screen;
    if (screen.width !== width || screen.height !== height) {
      screen.width = width;
      screen.height = height;
      top = 0;
      rows = height;
    }
    const data = this.image && this.image.data;
    if (!data || data.buffer !== pixels.buffer || data.byteOffset !== pixels.byteOffset ||
        data.length !== pixels.length || this.image.width !== width) {
      this.image = new ImageData(new Uint8ClampedArray(pixels.buffer, pixels.byteOffset, pixels.length), width, height);
    }
    this.context.putImageData(this.image, 0, 0, 0, top, width, rows);
    this.puts += 1;
    this.rowsPut += rows;
  }
}
