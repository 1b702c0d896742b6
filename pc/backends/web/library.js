// The web backend's calls into its page. Each run of the program is one instance of the module,
// and its page-side state (the clock, the input queue, the canvas) is `Module.session`
// (page.js); the functions here only pass the calls on.
mergeInto(LibraryManager.library, {
  // Puts the program aside until `start(done)` calls done, then resumes it (the session counts the
  // resumes, and the time the program runs after each until it sleeps again, its drawing on the
  // canvas included); when start calls it at once, the program goes on without being put aside.
  // A run that ends while resumed throws ExitStatus out of exit() (onExit has already told the
  // page): it ends here, not as an error in the page. Anything else thrown goes on as an error.
  $qvSleepOn__deps: ['$Asyncify'],
  $qvSleepOn: function(start) {
    return Asyncify.handleSleep(function(wakeUp) {
      var atOnce = true;
      start(function() {
        if (atOnce) return wakeUp();
        var session = Module.session, from = performance.now();
        session.resumes += 1;
        try {
          wakeUp();
        } catch (error) {
          if (!(error instanceof ExitStatus)) throw error;
        } finally {
          session.runMs += performance.now() - from;
        }
      });
      atOnce = false;
    });
  },
  // The emulated clock in milliseconds: performance.now(), paused while the tab is hidden.
  qv_clock_ms: function() {
    return Module.session.clock();
  },
  // Sleeps until the emulated clock reaches `deadline` (milliseconds).
  qv_sleep_until__deps: ['$qvSleepOn'],
  qv_sleep_until: function(deadline) {
    return qvSleepOn(function(done) { Module.session.sleepUntil(deadline, done); });
  },
  // Sleeps until an input event is queued (at once when one is).
  qv_wait_input__deps: ['$qvSleepOn'],
  qv_wait_input: function() {
    return qvSleepOn(function(done) { Module.session.waitInput(done); });
  },
  // Takes the oldest queued input event: 0 when there is none, 1 for a key press (its
  // KeyboardEvent.code into `code`, the layout's lower-case letter, the modifiers), 2 for a tap
  // that answers the key wait.
  qv_next_input: function(code, codeSize, letter, mods) {
    var event = Module.session.nextInput();
    if (!event) return 0;
    if (event.tap) return 2;
    stringToUTF8(event.code, code, codeSize);
    HEAP32[letter >> 2] = event.letter;
    HEAP32[mods >> 2] = event.mods;
    return 1;
  },
  // The page's way of scaling: 1 for crt, with the picture's size in device pixels put into
  // `width` and `height`; 0 for sharp.
  qv_view: function(width, height) {
    var view = Module.session.view();
    HEAP32[width >> 2] = view.width;
    HEAP32[height >> 2] = view.height;
    return view.crt ? 1 : 0;
  },
  // Shows `width` x `height` RGBA pixels at `pixels` on the canvas, of which rows `top` to
  // `top` + `rows` have changed since the last call.
  qv_present: function(pixels, width, height, top, rows) {
    Module.session.present(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height, top, rows);
  },
  // Gives the page a line of the program's text (UTF-8) for screen readers.
  qv_read_aloud: function(text) {
    Module.session.readAloud(UTF8ToString(text));
  },
  // Tells the page of a moment of the run: "start" (the clock's epoch), "first-frame",
  // "key-wait" or "finish" (the machine shuts down), with the
  // retraces the program waited for, the last retrace's number, the waits that met a later
  // retrace, the frames drawn, the milliseconds the waits woke after their deadlines and the
  // times the backend slept until a deadline.
  qv_report: function(what, waits, retrace, late, drawn, lateMs, sleeps) {
    Module.session.report(UTF8ToString(what), {waits: waits, retrace: retrace, late: late, drawn: drawn,
                                               lateMs: lateMs, sleeps: sleeps});
  },
});
