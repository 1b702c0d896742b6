// The studio's runs of the opening on its screen: one at a time, each a fresh instance of the
// player's program module (createMachine, quorvane.js) playing the studio's files from a scene
// (--data /studio --from crawl or title), whose web backend calls the run's session for the
// clock, the input, the canvas and its moments, as the player's page does. A run is stopped by
// closing its session: its sleeps never wake again, and nothing of it reaches the screen.

const STUDIO_DIR = '/studio';

// `files` ([[path, bytes], ...]) into a module's file system under `root`.
function writeTree(module, root, files) {
  for (const [path, bytes] of files) {
    const slash = path.lastIndexOf('/');
    const dir = root + (slash >= 0 ? '/' + path.slice(0, slash) : '');
    module.FS_createPath('/', dir.slice(1), true, true);
    module.FS_createDataFile(dir, path.slice(slash + 1), bytes, true, false, false);
  }
}

class StudioSession {
  // `screen` is the canvas the run draws on; `told(name, moment)` hears its moments ("start",
  // "first-frame", "key-wait", "finish", "end"); `frames`, when given, is an array that each
  // picture put on the canvas adds a digest of itself to (the tests compare them).
  constructor(screen, told, frames = null) {
    this.screen = screen;
    this.context = screen.getContext('2d', {alpha: false});
    this.told = told;
    this.frames = frames;
    this.pausedMs = 0;
    this.hiddenAt = document.hidden ? performance.now() : null;
    this.resumes = 0;
    this.runMs = 0;
    this.queue = [];
    this.wake = null;
    this.onVisible = [];
    this.closed = false;
    this.image = null;
    this.errors = [];
    this.handlers = [[screen, 'keydown', (event) => this.keyDown(event)],
                     [screen, 'pointerdown', () => this.answer()],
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

  // The key wait is answered by a click on the screen, or by Enter or Space while it has the
  // focus; other keys there are the page's (Tab moves on), and typing elsewhere is the editor's.
  keyDown(event) {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    this.answer();
  }

  answer() {
    if (!this.wake) return;
    this.queue.push({tap: true});
    const wake = this.wake;
    this.wake = null;
    wake();
  }

  view() {
    return {crt: false, width: 0, height: 0};
  }

  present(pixels, width, height, top, rows) {
    if (this.closed) return;
    if (this.screen.width !== width || this.screen.height !== height) {
      this.screen.width = width;
      this.screen.height = height;
      this.image = null;
    }
    if (!this.image) {
      this.image = this.context.createImageData(width, height);
      top = 0;
      rows = height;
    }
    const from = top * width * 4, to = (top + rows) * width * 4;
    this.image.data.set(pixels.subarray(from, to), from);
    this.context.putImageData(this.image, 0, 0, 0, top, width, rows);
    if (this.frames) this.frames.push(pictureDigest(this.image.data));
  }

  readAloud() {}

  report(name, moment) {
    moment.at = performance.now();
    if (!this.closed) this.told(name, moment);
  }
}

// A digest of an RGBA picture's colours (not its alpha): FNV-1a over its red, green and blue
// bytes, as 8 hex digits; the tests' headless reference (tests/web/studio_reference.cpp)
// writes the same of each new screen.
function pictureDigest(rgba) {
  let hash = 0x811c9dc5;
  for (let i = 0; i < rgba.length; i += 4) {
    hash = Math.imul(hash ^ rgba[i], 0x01000193);
    hash = Math.imul(hash ^ rgba[i + 1], 0x01000193);
    hash = Math.imul(hash ^ rgba[i + 2], 0x01000193);
  }
  return (hash >>> 0).toString(16).padStart(8, '0');
}

// Plays `files` from `scene` on `session`'s screen with the program's module factory
// `createMachine`; `ended(status, errors)` hears the run's end (not a stopped one's).
function startRun(createMachine, session, files, scene, ended) {
  return createMachine({
    arguments: ['--data', STUDIO_DIR, '--from', scene],
    session,
    preRun: [(module) => writeTree(module, STUDIO_DIR, files)],
    printErr: (text) => session.errors.push(text),
    onExit: (status) => {
      if (session.closed) return;
      session.close();
      session.told('end', {status, at: performance.now()});
      ended(status, session.errors);
    },
    onAbort: (what) => {
      if (session.closed) return;
      session.close();
      ended(1, [...session.errors, `the program stopped: ${what}`]);
    },
  });
}
