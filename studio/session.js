// The studio's runs of the opening on its screen: one at a time, each a fresh instance of the
// player's program module (createMachine, quorvane.js) playing the studio's files from a scene
// (--data /studio --from crawl or title), whose web backend calls the run's session for the
// clock, the input, the canvas and its moments, as the player's page does. A run is stopped by
// closing its session: its sleeps never wake again, and nothing of it reaches the screen.

const STUDIO_DIR = '/studio';

// A run's side (pc/backends/web/session.js) on the studio's screen, with its keys and moments.
class StudioSession extends Session {
  // `screen` is the canvas the run draws on; `told(name, moment)` hears its moments ("start",
  // "first-frame", "key-wait", "finish", "end"); `frames`, when given, is an array that each
  // picture put on the canvas adds a digest of itself to (the tests compare them).
  constructor(screen, told, frames = null) {
    super(screen, screen, screen.getContext('2d', {alpha: false}));
    this.told = told;
    this.frames = frames;
  }

  // The key wait is answered by a click on the screen, or by Enter or Space while it has the
  // focus; other keys there are the page's (Tab moves on), and typing elsewhere is the editor's.
  keyDown(event) {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    this.tap();
  }

  pointerDown() {
    this.tap();
  }

  view() {
    return {crt: false, width: 0, height: 0};
  }

  // A stopped run (one whose module started after the next was asked for) draws nothing.
  present(pixels, width, height, top, rows) {
    if (this.closed) return;
    super.present(pixels, width, height, top, rows);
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
