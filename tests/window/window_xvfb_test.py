#!/usr/bin/env python3
"""The real program in a window on a virtual X server (Xvfb).

    window_xvfb_test.py QUORVANE_EXECUTABLE DATA_DIR [SCENARIO STATE_FILE]

Starts Xvfb, runs the program in it and checks, as a person at the screen would (each is a
SCENARIO of SCENARIOS below, one CTest test; with one, it runs on the X server that
`tests/harness/xserver.py start-server STATE_FILE` started, and alone):
  1. the banner, with --scaling nearest in a window resized to 1000x600: grey text of one
     colour in the top text row of a centred 4:3 picture, black bars beside it, nothing else lit
     but the cursor; a key typed then waits in the buffer, and the run ends by itself with
     status 0. This is the whole shipped opening in real time, and its timing is checked: it
     lasts as long as its retraces take at 70.086 Hz, by the program's clock and by this
     script's, and the window slept for the frames it drew, not once a retrace: from its first
     frame to its end the program blocked (voluntary context switches, every thread's) at most
     once a frame drawn and a tenth more;
  2. a key typed at the key wait ends the run with status 0; the window has the icon; keys typed
     in the crawl (through XTest, known to be in the server) are each in the BIOS buffer within
     KEY_DELAY_S, whenever between two frames they come, and answer the key wait;
  3. Ctrl+C (SIGINT) during the key wait ends it at once with status 130;
  4. SIGTERM during the run ends it at once with status 143;
  5. F12 at the key wait saves the screen into the pictures folder's Quorvane/ (as
     user-dirs.dirs names it), named by date and time, twice, each announced on standard error
     and in the window's title, and does not end the key wait; the screenshot is the title as
     the run's own last frame (--frames) shows it. Shift+F12 saves the picture as the window
     shows it, pixel for pixel what is on the X server's screen; the same on an X server without
     MIT-SHM and on one in an IPC namespace of its own (unshare --ipc), which refuses the
     window's shared memory: there the window draws through SDL's framebuffer;
  6. a mouse click during the crawl does not answer the key wait to come; one in the key wait
     ends the run with status 0; the pointer hides over the picture after two seconds without
     motion and shows again when it moves, then hides again two seconds after that motion;
  7. a missing title picture: after the program's exit the window still shows its message
     ("loadpcxpix();" and its error, on the text screen as the console has it) until a key,
     and the run ends with status 1;
  8. F10 and a resized window are kept in the settings file; the next run opens as they say,
     and a run whose command line says otherwise opens as that says and keeps the file as it is;
  9. --fullscreen with no window manager (none runs here): the window covers the screen, the
     whole picture drawn for it; F11 brings back the window as it was, the picture drawn for it;
 10. on a desktop of 800x600 the window opens at 600x450, and one asked for at 1200x900 opens at
     800x600 on the desktop, with a line saying so.
The other runs play the shipped data with a story of three lines (the key wait comes after about
six seconds instead of twenty). The moments come from the program's own diagnostics (QUORVANE_WINDOW_STATS=1 on standard
error): the first frame on screen and the start of the key wait. A scenario whose screenshot
came too late for the banner (the fade darkens it in about 0.6 s) is tried again, up to three
times. Needs Xvfb, xdpyinfo, xdotool and ImageMagick's import; fails (never skips) without them.
"""

import ctypes
import ctypes.util
import os
import re
import shutil
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness.screen import (NO_TITLE_MESSAGE, Retry, check_text, held_key, no_title_data,  # noqa: E402
                            scenario_screenshot, screenshot, window_name)
from harness.xserver import (BANNER, CLOCK_SLACK_S, RETRACE_HZ, RUN_SLACK_S, SCREEN_H, SCREEN_W,  # noqa: E402
                             Failure, Program, find_window, need, press_key, program_env, run, saying,
                             shared_display, short_story_data, start_xvfb, stop_xvfb, voluntary_switches)

RESIZED = (1000, 600)  # the picture becomes 800x600 at x = 100
# How long after the X server has a key press it may be in the BIOS buffer at most: the window
# sleeps on its connection to the server, and a program that runs on looks every few ms.
KEY_DELAY_S = 0.025


def check_timing(program, first_frame_at, ended_at):
    """The run kept the VGA's pace: the program's clock against its retrace count, and the time
    from its first frame to its end as seen from here."""
    line = program.wait_for_line(" retraces in ", 0)
    words = line.split()
    retraces, clock_s = int(words[2]), float(words[5])
    at_hz_s = retraces / RETRACE_HZ
    if retraces < 1508:
        raise Failure(f"only {retraces} retraces in the whole opening: {line}")
    if abs(clock_s - at_hz_s) > CLOCK_SLACK_S:
        raise Failure(f"{retraces} retraces took {clock_s:.3f} s by the program's clock, "
                      f"not {at_hz_s:.3f} s: {line}")
    # The window sleeps only until retraces with a new picture, once each (on the X connection
    # itself, to the deadline), and a few times more for the events of the run: not once a
    # retrace.
    drawn = int(re.search(r"(\d+) frames drawn", line).group(1))
    sleeps = int(re.search(r"(\d+) sleeps", line).group(1))
    if sleeps > drawn + drawn // 10 + 20:
        raise Failure(f"the window slept {sleeps} times for {drawn} frames drawn in {retraces} retraces: {line}")
    seen_s = ended_at - first_frame_at
    if abs(seen_s - at_hz_s) > RUN_SLACK_S:
        raise Failure(f"the run lasted {seen_s:.2f} s from its first frame, its retraces "
                      f"{at_hz_s:.2f} s")
    return seen_s, at_hz_s


def switches_until_end(program, timeout):
    """The program's voluntary context switches as last seen before it ended."""
    last = None
    deadline = time.monotonic() + timeout
    while program.proc.poll() is None and time.monotonic() < deadline:
        last = voluntary_switches(program.proc.pid) or last
        time.sleep(0.05)
    return last


def check_wakes(program, switches_at_first_frame, switches_at_end):
    """From its first frame to its end the program blocked at most once a frame drawn and a tenth
    more, every voluntary context switch of every thread counted: not a second time for the X
    server's answer to each frame."""
    line = program.wait_for_line(" retraces in ", 0)
    drawn = int(re.search(r"(\d+) frames drawn", line).group(1))
    if switches_at_first_frame is None or switches_at_end is None:
        raise Failure("the program's context switches could not be read")
    switches = switches_at_end - switches_at_first_frame
    if switches > drawn + drawn // 10:
        raise Failure(f"the program blocked {switches} times from its first frame on for {drawn} frames drawn: {line}")


def scenario_banner_and_early_key(exe, env):
    program = Program(exe, env, ["--scaling", "nearest"])
    try:
        program.wait_for_line("first frame on screen", 20)
        first_frame_at = time.monotonic()
        switches_at_first_frame = voluntary_switches(program.proc.pid)
        # A window wider than 4:3: the picture must keep its shape between black bars.
        window_id = find_window(env)[0]
        run([need("xdotool"), "windowsize", window_id, str(RESIZED[0]), str(RESIZED[1])], env)
        window = find_window(env)
        if window[3:] != RESIZED:
            raise Retry(f"the window is {window[3]}x{window[4]}, not yet resized")
        time.sleep(0.05)  # a few retraces to draw it at its new size
        shot = screenshot(env)
        try:
            check_text(shot, window, [BANNER])
        except Retry:
            raise Retry("the window is black: the screenshot came after the banner's fade")
        # A key typed now waits in the BIOS buffer and answers the key wait when it comes.
        press_key(env, window_id)
        switches_at_end = switches_until_end(program, 300)
        status, out = program.finish(300)
        ended_at = time.monotonic()
        if status != 0:
            raise Failure(f"status {status}, expected 0; stderr: {program.err_lines}")
        if any("key wait at" in line for line in program.err_lines):
            raise Failure("the program waited for a key that was already typed")
        if not out.startswith(BANNER + "\n"):
            raise Failure(f"standard output is {out!r}")
        timing = check_timing(program, first_frame_at, ended_at)
        check_wakes(program, switches_at_first_frame, switches_at_end)
        return timing
    finally:
        program.kill()


def check_icon(env, window_id):
    """The window's icon (_NET_WM_ICON) is the desktop icon, packaging/quorvane.png."""
    from PIL import Image
    # -len: the whole property (xprop shows 250,000 bytes of one unless told).
    shown = run([need("xprop"), "-len", "1000000", "-id", window_id, "-notype", "32c", "_NET_WM_ICON"], env).stdout
    if "=" not in shown:
        raise Failure(f"the window has no icon: {shown!r}")
    values = [int(v) for v in shown.split("=", 1)[1].replace(",", " ").split()]
    icon_file = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "quorvane.png")
    with Image.open(icon_file) as icon:
        width, height = icon.size
        expected = [0xFF000000 | r << 16 | g << 8 | b for r, g, b in icon.convert("RGB").getdata()]
    if values[:2] != [width, height] or values[2:2 + width * height] != expected:
        raise Failure(f"the window's icon is {values[:2]}, not the {width}x{height} of {icon_file}")


def scenario_key_at_key_wait(exe, env, data):
    program = Program(exe, env, ["--data", data])
    try:
        program.wait_for_line("key wait at", 300)
        window_id = find_window(env)[0]
        check_icon(env, window_id)
        press_key(env, window_id)
        status, _ = program.finish(30)
        if status != 0:
            raise Failure(f"status {status} after the key, expected 0; stderr: {program.err_lines}")
    finally:
        program.kill()


class XClient:
    """A connection of the test's own to the X server, through libX11 and the library of one of
    its extensions (`extension`, as ctypes.util.find_library names it)."""

    def __init__(self, display, extension):
        x11, library = ctypes.util.find_library("X11"), ctypes.util.find_library(extension)
        if not x11 or not library:
            raise Failure(f"libX11 or lib{extension} is not installed")
        self.x = ctypes.CDLL(x11)
        self.extension = ctypes.CDLL(library)
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            raise Failure(f"cannot open X display {display}")

    def close(self):
        if self.display:
            self.x.XCloseDisplay(self.display)
            self.display = None


class FakeKeyboard(XClient):
    """Key presses sent to the X server through libXtst, each known to be in the server when
    press() returns."""

    def __init__(self, display):
        super().__init__(display, "Xtst")
        self.tst = self.extension
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.tst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

    def press(self, key):
        """Presses and releases `key`; returns the time of day just before the press was sent."""
        code = self.x.XKeysymToKeycode(self.display, self.x.XStringToKeysym(key.encode()))
        sent = time.time()
        self.tst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.x.XSync(self.display, 0)
        self.tst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x.XSync(self.display, 0)
        return sent


def scenario_keys_without_delay(exe, env, data):
    """Keys typed while the picture changes are in the BIOS buffer within KEY_DELAY_S of the X
    server having them, whenever between two frames they come; they answer the key wait."""
    program = Program(exe, env, ["--data", data])
    keyboard = FakeKeyboard(env["DISPLAY"])
    try:
        program.wait_for_line("first frame on screen", 30)
        run([need("xdotool"), "windowfocus", find_window(env)[0]], env)
        sent = []
        for pause in (0.31, 0.17, 0.23, 0.07, 0.29, 0.13, 0.19, 0.11):  # at many moments of a frame
            time.sleep(pause)
            sent.append(keyboard.press("space"))
        delays = []
        for number, at in enumerate(sent, 1):
            line = program.wait_for_line("key pressed at", 20, nth=number)
            delays.append(float(line.rsplit(" ", 1)[1]) - at)
        if max(delays) > KEY_DELAY_S:
            raise Failure("key presses reached the buffer " + ", ".join(f"{1000 * d:.1f}" for d in delays)
                          + f" ms after the X server had them")
        status, _ = program.finish(60)
        if status != 0 or any("key wait at" in line for line in program.err_lines):
            raise Failure(f"status {status} after keys typed before the key wait; stderr: {program.err_lines}")
        return max(delays)
    finally:
        keyboard.close()
        program.kill()


def scenario_signal(exe, env, data, sig, moment, expected):
    program = Program(exe, env, ["--data", data])
    try:
        program.wait_for_line(moment, 300)
        sent = time.monotonic()
        program.proc.send_signal(sig)
        status, _ = program.finish(10)
        took = time.monotonic() - sent
        if status != expected:
            raise Failure(f"status {status} after {sig.name}, expected {expected}")
        if took > 2:
            raise Failure(f"{sig.name} took {took:.2f} s to end the run")
    finally:
        program.kill()


class XFixes(XClient):
    """Just enough of libX11 and libXfixes to see whether the pointer shows: the image of the
    cursor on the screen, all of it transparent when the program hides it."""

    class CursorImage(ctypes.Structure):
        _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                    ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                    ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                    ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]

    def __init__(self, display):
        super().__init__(display, "Xfixes")
        self.fixes = self.extension
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.fixes.XFixesGetCursorImage.restype = ctypes.POINTER(self.CursorImage)
        self.fixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]

    def pointer_shows(self):
        image = self.fixes.XFixesGetCursorImage(self.display)
        if not image:
            raise Failure("XFixesGetCursorImage failed")
        cursor = image.contents
        shows = any(cursor.pixels[i] >> 24 for i in range(cursor.width * cursor.height))
        self.x.XFree(image)
        return shows


def shown_within(fixes, seconds):
    """When the pointer was first seen showing within `seconds` from now, or None."""
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        if fixes.pointer_shows():
            return time.monotonic()
        time.sleep(0.02)
    return None


def scenario_click_and_pointer(exe, env, data):
    program = Program(exe, env, ["--data", data])
    fixes = XFixes(env["DISPLAY"])
    try:
        program.wait_for_line("first frame on screen", 30)
        _, _, _, ww, wh = window = find_window(env)
        window_id = window[0]
        time.sleep(1.5)  # in the crawl
        run([need("xdotool"), "mousemove", "--window", window_id, str(ww // 3), str(wh // 2), "click", "1"], env)
        if shown_within(fixes, 10) is None:
            raise Failure("the pointer hides as it moves over the picture")
        program.wait_for_line("key wait at", 60)  # the click did not answer it
        time.sleep(2.5)
        if fixes.pointer_shows():
            raise Failure("the pointer still shows over the picture after 2.5 s without motion")
        # Moved at the key wait: the pointer shows, and hides 2 s later. Only what a slow or
        # stalled program cannot cause fails: hiding less than 1.5 s after the motion was sent, or
        # still showing 3.5 s after it was seen shown (a late program hides late, never early).
        moved = time.monotonic()
        run([need("xdotool"), "mousemove", "--window", window_id, str(ww // 2 + 20), str(wh // 2)], env)
        seen = shown_within(fixes, 10)
        if seen is None:
            raise Failure("the pointer stays hidden when it moves")
        while True:
            asked = time.monotonic()
            shows = fixes.pointer_shows()
            answered = time.monotonic()
            if not shows:
                if answered - moved < 1.5:
                    raise Failure(f"the pointer hid {answered - moved:.2f} s after it moved")
                break
            if asked - seen > 3.5:
                raise Failure("the pointer still shows over the picture 3.5 s after it showed again")
            time.sleep(0.05)
        if program.proc.poll() is not None:
            raise Failure("the run ended before the click at the key wait")
        clicked = time.monotonic()
        run([need("xdotool"), "click", "1"], env)
        status, _ = program.finish(10)
        if status != 0 or time.monotonic() - clicked > 2:
            raise Failure(f"status {status} {time.monotonic() - clicked:.2f} s after the click; "
                          f"stderr: {program.err_lines}")
    finally:
        fixes.close()
        program.kill()


def scenario_fatal_error_stays_on_screen(exe, env, data):
    broken = no_title_data(data)
    try:
        message = NO_TITLE_MESSAGE
        program = Program(exe, env, ["--data", broken, "--scaling", "nearest"])
        try:
            program.wait_for_line("final screen held at", 60)
            window = find_window(env)
            time.sleep(0.5)
            if program.proc.poll() is not None:
                raise Failure("the window closed after the fatal error")
            check_text(screenshot(env), window, message)
            pressed = time.monotonic()
            press_key(env, window[0])
            status, out = program.finish(10)
            if status != 1 or time.monotonic() - pressed > 2:
                raise Failure(f"status {status} {time.monotonic() - pressed:.2f} s after the key, expected 1 "
                              "at once")
            if out != BANNER + "\n" + "\n".join(message) + "\n":
                raise Failure(f"standard output is {out!r}")
        finally:
            program.kill()
    finally:
        shutil.rmtree(broken, ignore_errors=True)


def scenario_fullscreen_without_window_manager(exe, env, data):
    """No window manager carries out a request for fullscreen here: the window itself must cover
    the screen, with the picture drawn for that size, and F11 must bring back the window of
    before with the picture drawn for it. The held final screen keeps still to be looked at."""
    broken = no_title_data(data)
    try:
        program = Program(exe, env, ["--data", broken, "--scaling", "nearest", "--fullscreen"])
        try:
            program.wait_for_line("final screen held at", 60)
            time.sleep(0.3)
            window = find_window(env)
            if window[1:] != (0, 0, SCREEN_W, SCREEN_H):
                raise Failure(f"the fullscreen window is {window[3]}x{window[4]} at {window[1]},{window[2]}, "
                              f"not the screen's {SCREEN_W}x{SCREEN_H}")
            check_text(screenshot(env), window, NO_TITLE_MESSAGE)
            press_key(env, window[0], "F11")
            time.sleep(0.5)
            window = find_window(env)
            w, h = 960, 720  # the default window on 1280x1024, centred
            if window[1:] != ((SCREEN_W - w) // 2, (SCREEN_H - h) // 2, w, h):
                raise Failure(f"after F11 the window is {window[3]}x{window[4]} at {window[1]},{window[2]}")
            check_text(screenshot(env), window, NO_TITLE_MESSAGE)
            # Held down while the server repeats it, F11 toggles once: fullscreen again, all along.
            seen = set()
            with held_key(env, window[0], "F11"):
                time.sleep(0.3)
                for _ in range(12):
                    seen.add(find_window(env)[1:])
                    time.sleep(0.1)
            time.sleep(0.3)
            seen.add(find_window(env)[1:])
            if seen != {(0, 0, SCREEN_W, SCREEN_H)}:
                raise Failure(f"while F11 was held and after, the window was at {sorted(seen)}")
            press_key(env, window[0])
            status, _ = program.finish(10)
            if status != 1:
                raise Failure(f"status {status}, expected 1; stderr: {program.err_lines}")
        finally:
            program.kill()
    finally:
        shutil.rmtree(broken, ignore_errors=True)


def window_stats(program):
    return program.wait_for_line("stats: window ", 30).split("stats: window ", 1)[1]


def scenario_settings_kept(exe, env, data):
    conf = os.path.join(env["HOME"], ".config", "quorvane", "quorvane.conf")
    program = Program(exe, env, ["--data", data])
    try:
        if window_stats(program) != "960x720, scaling sharp":
            raise Failure(f"a first run opens as {window_stats(program)!r}")
        program.wait_for_line("key wait at", 60)
        window_id = find_window(env)[0]
        press_key(env, window_id, "F10")
        run([need("xdotool"), "windowsize", window_id, "800", "600"], env)
        time.sleep(0.3)
        if window_name(env, window_id) != "Quorvane: scaling nearest":
            raise Failure(f"after F10 the title is {window_name(env, window_id)!r}")
        press_key(env, window_id)
        status, _ = program.finish(30)
        if status != 0:
            raise Failure(f"status {status}; stderr: {program.err_lines}")
    finally:
        program.kill()
    with open(conf) as f:
        kept = f.read()
    lines = [line for line in kept.splitlines() if line and not line.startswith("#")]
    if sorted(lines) != ["scaling = nearest", "window = 800x600"]:
        raise Failure(f"{conf} holds {lines}")
    for args, expected in (([], "800x600, scaling nearest"),
                           (["--scale", "2", "--scaling", "integer"], "640x480, scaling integer")):
        program = Program(exe, env, ["--data", data, *args])
        try:
            if window_stats(program) != expected:
                raise Failure(f"a run with {args} opens as {window_stats(program)!r}, not {expected!r}")
            program.wait_for_line("first frame on screen", 30)
            program.proc.send_signal(signal.SIGTERM)
            program.finish(10)
        finally:
            program.kill()
        with open(conf) as f:
            if f.read() != kept:
                raise Failure(f"a run with {args} changed {conf}")


def scenario_small_desktop(exe, home, data):
    xvfb, display = start_xvfb(size=(800, 600))
    try:
        program = Program(exe, program_env(display, home), ["--data", data])
        try:
            if window_stats(program) != "600x450, scaling sharp":
                raise Failure(f"on 800x600 the window opens as {window_stats(program)!r}")
            program.proc.send_signal(signal.SIGTERM)
            program.finish(10)
        finally:
            program.kill()
        # A window asked for that is larger than the desktop: on it, smaller, with a word.
        program = Program(exe, program_env(display, home), ["--data", data, "--window", "1200x900"])
        try:
            if window_stats(program) != "800x600, scaling sharp":
                raise Failure(f"--window 1200x900 on 800x600 opens as {window_stats(program)!r}")
            said = "quorvane: a window of 1200x900 does not fit the desktop's 800x600: it opens at 800x600"
            if said not in program.err_lines:
                raise Failure(f"no {said!r}; stderr: {program.err_lines}")
            program.wait_for_line("first frame on screen", 30)
            window = find_window(program_env(display, home))
            if window[1:] != (0, 0, 800, 600):
                raise Failure(f"the window is {window[3]}x{window[4]} at {window[1]},{window[2]}")
            program.proc.send_signal(signal.SIGTERM)
            program.finish(10)
        finally:
            program.kill()
    finally:
        stop_xvfb(xvfb)


def screenshot_on(exe, env, data, **server):
    """The screenshot scenario on an X server of its own, started with `server`'s options."""
    xvfb, display = start_xvfb(**server)
    try:
        scenario_screenshot(exe, program_env(display, env["HOME"]), data)
    finally:
        stop_xvfb(xvfb)


def banner_and_early_key(exe, env, data):
    for attempt in range(1, 4):
        try:
            seen_s, at_hz_s = scenario_banner_and_early_key(exe, env)
            break
        except Retry as why:
            print(f"attempt {attempt}: {why}")
            # no settings or pictures of the attempt before
            shutil.rmtree(env["HOME"])
            os.mkdir(env["HOME"])
    else:
        raise Failure("the banner was never caught on screen in three runs")
    return ("banner on screen, a key typed early read at the key wait: status 0; the whole "
            f"opening in {seen_s:.2f} s, its retraces at 70.086 Hz {at_hz_s:.2f} s")


# Each is a CTest test of its own (tests/CMakeLists.txt), on the X server they share.
SCENARIOS = {
    "BannerAndEarlyKey": banner_and_early_key,
    "KeyAtKeyWait": saying(scenario_key_at_key_wait, "a key at the key wait: status 0; the window's icon"),
    "KeysWithoutDelay": lambda exe, env, data: (
        "keys typed in the crawl in the buffer at most "
        f"{1000 * scenario_keys_without_delay(exe, env, data):.1f} ms after the X server had them"),
    "SigintInKeyWait": saying(lambda exe, env, data: scenario_signal(exe, env, data, signal.SIGINT,
                                                                     "key wait at", 130),
                              "SIGINT in the key wait: status 130"),
    "SigtermDuringRun": saying(lambda exe, env, data: scenario_signal(exe, env, data, signal.SIGTERM,
                                                                      "first frame on screen", 143),
                               "SIGTERM during the run: status 143"),
    "Screenshot": saying(scenario_screenshot,
                         "F12 at the key wait: two screenshots of the title in the pictures folder, the key "
                         "wait goes on; Shift+F12: the picture on the screen"),
    "ScreenshotWithoutSharedMemory": saying(
        lambda exe, env, data: screenshot_on(exe, env, data, options=("-extension", "MIT-SHM")),
        "an X server without MIT-SHM: F12 and Shift+F12 as on one with it, the picture on the screen"),
    "ScreenshotWhereTheServerCannotSeeOurMemory": saying(
        lambda exe, env, data: screenshot_on(exe, env, data, wrapper=(need("unshare"), "--ipc")),
        "an X server in another IPC namespace, which refuses the window's segment: F12 and "
        "Shift+F12 as elsewhere, the picture on the screen"),
    "ClickAndPointer": saying(scenario_click_and_pointer,
                              "a click in the crawl does not answer the key wait, one at the key wait does; "
                              "the pointer hides and shows"),
    "FatalErrorStaysOnScreen": saying(scenario_fatal_error_stays_on_screen,
                                      "a missing title picture: its message stays in the window until a key; "
                                      "status 1"),
    "FullscreenWithoutWindowManager": saying(scenario_fullscreen_without_window_manager,
                                             "--fullscreen with no window manager: the window covers the screen "
                                             "and shows the whole picture; F11 brings back the window, the "
                                             "picture drawn for it"),
    "SettingsKept": saying(scenario_settings_kept,
                           "F10 and a resized window kept for the next run; the command line wins"),
    "SmallDesktop": saying(lambda exe, env, data: scenario_small_desktop(exe, env["HOME"], data),
                           "an 800x600 desktop: a window of 600x450; one asked for at 1200x900 opens at "
                           "800x600 on it, with a line saying so"),
}


def main():
    if len(sys.argv) not in (3, 5) or len(sys.argv) == 5 and sys.argv[3] not in SCENARIOS:
        sys.exit(__doc__)
    exe = os.path.abspath(sys.argv[1])
    data = short_story_data(sys.argv[2])
    home = tempfile.mkdtemp(prefix="quorvane-window-home-")
    xvfb = None
    passed = 0
    try:
        if len(sys.argv) == 5:
            names = [sys.argv[3]]
            display = shared_display(sys.argv[4])
        else:
            names = list(SCENARIOS)
            xvfb, display = start_xvfb()
        env = program_env(display, home)
        for name in names:
            # no settings or pictures of an earlier scenario
            shutil.rmtree(home)
            os.mkdir(home)
            print(SCENARIOS[name](exe, env, data))
            passed += 1
    except Failure as why:
        print(f"FAILED: {why}")
        sys.exit(1)
    finally:
        if xvfb:
            stop_xvfb(xvfb)
        shutil.rmtree(data, ignore_errors=True)
        shutil.rmtree(home, ignore_errors=True)
    print(f"{passed} passed, 0 failed")


if __name__ == "__main__":
    main()
