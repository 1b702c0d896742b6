#!/usr/bin/env python3
"""The program in a Wayland session: Weston, on its X11 backend inside Xvfb, as the X tests use Xvfb.

    wayland_weston_test.py QUORVANE_EXECUTABLE DATA_DIR [SCENARIO STATE_FILE]

With the data of DATA_DIR but a story of three lines, on SDL's Wayland driver
(SDL_VIDEODRIVER=wayland), in a runtime folder of the test's own (XDG_RUNTIME_DIR). Each is a
SCENARIO of SCENARIOS below, one CTest test; with one, it runs alone in the Weston (inside its
Xvfb) that `tests/harness/weston.py start-server STATE_FILE` started, as a CTest fixture does;
without, all of them in a Weston of their own:
  1. the opening keeps the retrace clock's pace, by the program's clock and by this script's, and
     a key sent to Weston's window answers the key wait: status 0;
  2. a click on the close button of the title bar (drawn by libdecor's plugin), during the crawl
     and at the key wait: the run ends at once with status 0, its --gif decoding to its end;
  3. F11 in a window covers Weston's output, the whole picture drawn for it, and F11 again brings
     back the window as it was, where it was; --fullscreen covers the output from the start, and
     F11 brings a window of the default size; a key then ends the held final screen, status 1;
  4. F12 at the key wait saves the screen into the pictures folder, twice, as the run's own last
     frame (--frames) shows it; Shift+F12 saves the picture as the window shows it, pixel for pixel
     what is on Weston's output;
  5. a Weston of its own killed during the crawl: the run ends within 2 s with status 2, saying
     that the connection was lost, its --gif decoding to its end;
  6. a Weston without a seat (its headless backend), on which SDL's Wayland driver would crash:
     without an X server the run ends with status 2 and a line that says why; with one named
     (SDL_VIDEODRIVER=wayland,x11) the window opens there, and a line says so.
Weston runs with its debugging protocol (--debug): the windows' places and titles come from its
scene graph (weston-debug scene-graph), as no X window shows them. Needs Xvfb, xdotool, Weston,
libdecor's Cairo plugin, ImageMagick and Pillow; fails, never skips, without them.
"""

import os
import re
import shutil
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness.screen import (NO_TITLE_MESSAGE, Retry, check_text, hold_key, no_title_data,  # noqa: E402
                            scenario_screenshot, screenshot)
from harness.weston import (OUTPUT, SOCKET, shared_weston, start_server, start_weston, stop,  # noqa: E402
                            stop_server, wayland_env, weston_state, weston_window)
from harness.xserver import (BANNER, CLOCK_SLACK_S, RETRACE_HZ, RUN_SLACK_S, SCREEN_H, SCREEN_W,  # noqa: E402
                             Failure, Program, gif_seconds, need, program_env, require_pillow, run, saying,
                             shared_display, short_story_data)

DEFAULT_WINDOW = (768, 576)   # the program's default window on that output
PROMPT_S = 2.0
BUTTON_W = 32                 # the buttons of libdecor's title bar
LOST = "quorvane: the connection to the Wayland compositor was lost; the run ends"
NO_SEAT = f"the Wayland compositor {SOCKET} offers no seat (no keyboard or pointer)"


def our_lines(program):
    """Standard error without the statistics and without libdecor's notes about its plugins."""
    return [line for line in program.err_lines
            if line.startswith("quorvane: ") and not line.startswith("quorvane: stats: ")]


VIEW = re.compile(r"View \d+ \(role (\S+), PID (\d+), [^\n]*?(?:top-level window '(.*)' of \S+, )?0x[0-9a-f]+\):\n"
                  r"\s*position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)")


def views(env, pid):
    """The views of the process `pid` in Weston's scene graph: (role, title, x0, y0, x1, y1),
    the title only for its toplevel."""
    graph = run([need("weston-debug"), "scene-graph"], env)
    if graph.returncode != 0:
        raise Failure(f"weston-debug scene-graph: {graph.stderr.strip()}")
    return [(role, title, int(x0), int(y0), int(x1), int(y1))
            for role, owner, title, x0, y0, x1, y1 in VIEW.findall(graph.stdout) if int(owner) == pid]


class WestonWindow:
    """The program's toplevel in Weston: its place on the X screen (as XWindow has it: id, x, y,
    width, height; its title bar above it), its keys and its title."""

    def __init__(self, env, program):
        self.env, self.pid = env, program.proc.pid
        self.last_title = "Quorvane"
        self.weston = weston_window(env)
        shown = run([need("xdotool"), "getwindowgeometry", "--shell", self.weston], env).stdout
        values = dict(line.split("=", 1) for line in shown.split())
        self.origin = int(values["X"]), int(values["Y"])
        deadline = time.monotonic() + 20
        while not self.toplevel():
            if time.monotonic() > deadline:
                raise Failure("no toplevel of the program in Weston's scene graph within 20 s")
            time.sleep(0.05)

    def toplevel(self):
        """The toplevel's view (role, title, x0, y0, x1, y1) in Weston's output, or None."""
        found = [view for view in views(self.env, self.pid) if view[0] == "xdg_toplevel"]
        return found[0] if found else None

    @property
    def geometry(self):
        _, _, x0, y0, x1, y1 = self.toplevel()
        return None, self.origin[0] + x0, self.origin[1] + y0, x1 - x0, y1 - y0

    def title(self):
        """The title once it differs from the one this was last asked (the program sends a new one
        with its next request to Weston), or after 2 s the title as it is."""
        deadline = time.monotonic() + 2
        while True:
            title = self.toplevel()[1]
            if title != self.last_title or time.monotonic() > deadline:
                self.last_title = title
                return title
            time.sleep(0.05)

    def press(self, key="space"):
        run([need("xdotool"), "windowfocus", self.weston], self.env)
        run([need("xdotool"), "key", "--clearmodifiers", key], self.env)

    def hold(self, key, seconds):
        hold_key(self.env, self.weston, key, seconds)

    def click(self, x, y):
        """A click at (x, y) of Weston's output. Weston's X11 backend follows the pointer from
        when it enters its window: the pointer goes outside first."""
        run([need("xdotool"), "mousemove", str(SCREEN_W - 1), str(SCREEN_H - 1)], self.env)
        run([need("xdotool"), "mousemove", "--window", self.weston, str(x), str(y)], self.env)
        time.sleep(0.1)
        run([need("xdotool"), "click", "1"], self.env)

    def close_button(self):
        """The middle of the close button: the last of the buttons at the right of the title
        bar, which libdecor's plugin draws as a sub-surface right above the toplevel."""
        _, _, x0, y0, x1, _ = self.toplevel()
        bars = [view for view in views(self.env, self.pid)
                if view[0] == "wl_subsurface" and view[2] == x0 and view[4:] == (x1, y0)]
        if not bars:
            raise Failure("the window has no title bar (is libdecor-0-plugin-1-cairo installed?)")
        top = bars[0][3]
        return x1 - BUTTON_W // 2, (top + y0) // 2

    def covers(self, width, height, at=None):
        """Waits up to 10 s for the toplevel to be `width`x`height` (at `at` in the output): the
        first picture at a new size goes through Mesa's shader compiler, slow on a busy machine."""
        deadline = time.monotonic() + 10
        while True:
            _, _, x0, y0, x1, y1 = self.toplevel()
            if (x1 - x0, y1 - y0) == (width, height) and (at is None or (x0, y0) == at):
                return
            if time.monotonic() > deadline:
                raise Failure(f"the window is {x1 - x0}x{y1 - y0} at {x0},{y0}, not {width}x{height}"
                              + (f" at {at[0]},{at[1]}" if at else ""))
            time.sleep(0.05)


def scenario_pace_and_key(exe, env, data):
    program = Program(exe, env, ["--data", data])
    try:
        program.wait_for_line("first frame on screen", 30)
        first_frame_at = time.monotonic()
        program.wait_for_line("key wait at", 60)
        window = WestonWindow(env, program)
        pressed = time.monotonic()
        window.press()
        status, out = program.finish(10)
        ended_at = time.monotonic()
        if status != 0 or ended_at - pressed > PROMPT_S:
            raise Failure(f"status {status} {ended_at - pressed:.2f} s after the key; stderr: {program.err_lines}")
        if not out.startswith(BANNER + "\n"):
            raise Failure(f"standard output is {out!r}")
        if our_lines(program):
            raise Failure(f"standard error: {our_lines(program)}")
        # The compose sequences turned off without a word from libxkbcommon.
        if any(line.startswith("xkbcommon: ") for line in program.err_lines):
            raise Failure(f"standard error: {program.err_lines}")
        words = program.wait_for_line(" retraces in ", 0).split()
        retraces, clock_s = int(words[2]), float(words[5])
        at_hz_s = retraces / RETRACE_HZ
        if abs(clock_s - at_hz_s) > CLOCK_SLACK_S:
            raise Failure(f"{retraces} retraces took {clock_s:.3f} s by the program's clock, not {at_hz_s:.3f} s")
        # From the first frame to the end, as seen from here: its retraces' time.
        seen_s = ended_at - first_frame_at
        if abs(seen_s - at_hz_s) > RUN_SLACK_S:
            raise Failure(f"{seen_s:.2f} s from the first frame to the end, its retraces {at_hz_s:.2f} s")
        return (f"{retraces} retraces in {clock_s:.3f} s ({seen_s:.2f} s seen from here), "
                "a key at the key wait: status 0")
    finally:
        program.kill()


def check_gif(gif, work, shortest_s):
    if sorted(os.listdir(work)) != ["run.gif"]:
        raise Failure(f"beside the GIF: {os.listdir(work)}")
    try:
        seconds = gif_seconds(gif)
    except Exception as why:  # Pillow's errors have no common base
        raise Failure(f"the GIF does not decode: {why}")
    if seconds < shortest_s:
        raise Failure(f"the GIF is {seconds:.2f} s long, the run was longer")
    return seconds


def scenario_close_button(exe, env, data):
    for moment, later_s in (("first frame on screen", 1.5), ("key wait at", 0.2)):
        with tempfile.TemporaryDirectory(prefix="quorvane-wayland-close-") as work:
            gif = os.path.join(work, "run.gif")
            program = Program(exe, env, ["--data", data, "--gif", gif], cwd=work)
            try:
                program.wait_for_line(moment, 60)
                started = time.monotonic()
                window = WestonWindow(env, program)
                time.sleep(max(0.0, later_s - (time.monotonic() - started)))
                button = window.close_button()
                clicked = time.monotonic()
                window.click(*button)
                status, out = program.finish(10)
                took = time.monotonic() - clicked
                if status != 0 or took > PROMPT_S:
                    raise Failure(f"closed at '{moment}': status {status} {took:.2f} s after the click on "
                                  f"{button}; stderr: {program.err_lines}")
                if out != BANNER + "\n" or our_lines(program):
                    raise Failure(f"closed at '{moment}': standard output {out!r}, error {our_lines(program)}")
            finally:
                program.kill()
            check_gif(gif, work, later_s)
    return "the close button in the crawl and at the key wait: status 0 at once, the GIF complete"


def shows_message(window):
    """The held final screen with the missing title's message, in the window as it is now: tried
    again for up to 5 s while it is not (just resized, the picture not yet drawn for its size)."""
    # Weston draws its pointer into its output while the pointer is in its window.
    run([need("xdotool"), "mousemove", str(SCREEN_W - 1), str(SCREEN_H - 1)], window.env)
    deadline = time.monotonic() + 5
    while True:
        try:
            check_text(screenshot(window.env), window.geometry, NO_TITLE_MESSAGE)
            return
        except (Retry, Failure) as why:
            if time.monotonic() > deadline:
                raise Failure(f"{why}, 5 s after the window changed")
            time.sleep(0.1)


def scenario_fullscreen(exe, env, data):
    # The held final screen comes from the program's exit(1): each new size is drawn, and the window
    # closes, while the program ends.
    broken = no_title_data(data)
    try:
        # F11 in a window: the output covered, then the window as it was, where it was.
        program = Program(exe, env, ["--data", broken, "--scaling", "nearest"])
        try:
            program.wait_for_line("final screen held at", 60)
            window = WestonWindow(env, program)
            _, _, x0, y0, _, _ = window.toplevel()
            window.covers(*DEFAULT_WINDOW)
            window.press("F11")
            window.covers(*OUTPUT, at=(0, 0))
            shows_message(window)
            window.press("F11")
            window.covers(*DEFAULT_WINDOW, at=(x0, y0))
            shows_message(window)
            window.press()
            status, _ = program.finish(10)
            if status != 1:
                raise Failure(f"after F11 twice: status {status}, expected 1; stderr: {program.err_lines}")
        finally:
            program.kill()
        # --fullscreen: the output covered from the start; F11 makes it a window.
        program = Program(exe, env, ["--data", broken, "--scaling", "nearest", "--fullscreen"])
        try:
            program.wait_for_line("final screen held at", 60)
            window = WestonWindow(env, program)
            window.covers(*OUTPUT, at=(0, 0))
            shows_message(window)
            window.press("F11")
            window.covers(*DEFAULT_WINDOW)
            shows_message(window)
            window.press()
            status, _ = program.finish(10)
            if status != 1:
                raise Failure(f"--fullscreen, then F11: status {status}, expected 1; stderr: {program.err_lines}")
        finally:
            program.kill()
    finally:
        shutil.rmtree(broken, ignore_errors=True)
    return ("F11 covers the output, the whole picture drawn for it, and brings back the window as it "
            "was; --fullscreen covers the output from the start, F11 makes it a window; status 1")


def scenario_compositor_lost(exe, env, data):
    runtime = tempfile.mkdtemp(prefix="quorvane-wayland-lost-runtime-")
    work = tempfile.mkdtemp(prefix="quorvane-wayland-lost-")
    gif = os.path.join(work, "run.gif")
    env = wayland_env(env, runtime)
    weston = start_weston(env, "x11")
    program = Program(exe, env, ["--data", data, "--gif", gif], cwd=work)
    try:
        program.wait_for_line("first frame on screen", 30)
        time.sleep(1.5)  # in the crawl
        lost_at = time.monotonic()
        weston.kill()
        weston.wait()
        status, out = program.finish(10)
        took = time.monotonic() - lost_at
        if status != 2 or took > PROMPT_S:
            raise Failure(f"status {status} {took:.2f} s after the compositor went; stderr: {program.err_lines}")
        if our_lines(program) != [LOST]:
            raise Failure(f"standard error: {our_lines(program)}, expected {LOST!r}")
        seconds = check_gif(gif, work, 1.5)
        return f"Weston killed in the crawl: status 2 in {took:.2f} s, a GIF of {seconds:.2f} s"
    finally:
        program.kill()
        stop(weston)
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(runtime, ignore_errors=True)


def scenario_no_seat(exe, env, data):
    runtime = tempfile.mkdtemp(prefix="quorvane-wayland-seatless-")
    env = wayland_env(env, runtime)
    display = env["DISPLAY"]
    weston = start_weston(env, "headless")
    try:
        # No X server to go to: a line, status 2, no crash.
        alone = dict(env)
        alone.pop("DISPLAY")
        program = Program(exe, alone, ["--data", data])
        try:
            status, _ = program.finish(20)
        finally:
            program.kill()
        said = f"quorvane: cannot open a window: {NO_SEAT}"
        if status != 2 or len(our_lines(program)) != 1 or not our_lines(program)[0].startswith(said):
            raise Failure(f"without an X server: status {status}, stderr {program.err_lines}")
        # An X server named as well: the window opens there.
        program = Program(exe, dict(env, SDL_VIDEODRIVER="wayland,x11"), ["--data", data])
        try:
            program.wait_for_line("first frame on screen", 30)
            said = (f"quorvane: {NO_SEAT}, and SDL's Wayland driver cannot start without one: the window "
                    f"opens on the X display {display}")
            if our_lines(program) != [said]:
                raise Failure(f"with an X server: stderr {program.err_lines}")
            program.proc.send_signal(signal.SIGTERM)
            status, _ = program.finish(10)
            if status != 143:
                raise Failure(f"with an X server: status {status} after SIGTERM")
        finally:
            program.kill()
    finally:
        stop(weston)
        shutil.rmtree(runtime, ignore_errors=True)
    return "Weston without a seat: status 2 and a line without an X server; the window on X with one"


# Each is a CTest test of its own (tests/CMakeLists.txt), in the Weston they share; the last two
# start Westons of their own beside it.
SCENARIOS = {
    "PaceAndKey": scenario_pace_and_key,
    "CloseButton": scenario_close_button,
    "Fullscreen": scenario_fullscreen,
    "Screenshot": saying(lambda exe, env, data: scenario_screenshot(exe, env, data, WestonWindow),
                         "F12 at the key wait: two screenshots of the title in the pictures folder, the key "
                         "wait goes on; Shift+F12: the picture on Weston's output"),
    "CompositorLost": scenario_compositor_lost,
    "WithoutASeat": scenario_no_seat,
}


def run_scenarios(exe, data, names, state):
    display = shared_display(state)
    weston = shared_weston(state)
    if not weston:
        raise Failure(f"no Weston runs as {weston_state(state)} says: start one with "
                      f"'tests/harness/weston.py start-server {state}'")
    home = tempfile.mkdtemp(prefix="quorvane-wayland-home-")
    try:
        env = wayland_env(program_env(display, home), weston[1])
        for name in names:
            # no settings or pictures of an earlier scenario
            shutil.rmtree(home)
            os.mkdir(home)
            print(SCENARIOS[name](exe, env, data))
    finally:
        shutil.rmtree(home, ignore_errors=True)
    return len(names)


def main():
    if len(sys.argv) not in (3, 5) or len(sys.argv) == 5 and sys.argv[3] not in SCENARIOS:
        sys.exit(__doc__)
    exe = os.path.abspath(sys.argv[1])
    require_pillow()
    data = short_story_data(sys.argv[2])
    own = None
    try:
        if len(sys.argv) == 5:
            names, state = [sys.argv[3]], sys.argv[4]
        else:
            names = list(SCENARIOS)
            own = tempfile.mkdtemp(prefix="quorvane-wayland-state-")
            state = os.path.join(own, "server")
            start_server(state)
        passed = run_scenarios(exe, data, names, state)
    except Failure as why:
        print(f"FAILED: {why}")
        sys.exit(1)
    finally:
        if own:
            stop_server(state)
            shutil.rmtree(own, ignore_errors=True)
        shutil.rmtree(data, ignore_errors=True)
    print(f"{passed} passed, 0 failed")


if __name__ == "__main__":
    main()
