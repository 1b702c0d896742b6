#!/usr/bin/env python3
"""The program in a Wayland session: Weston, on its X11 backend inside Xvfb, as the X tests use Xvfb.

    wayland_weston_test.py QUORVANE_EXECUTABLE DATA_DIR

With the data of DATA_DIR but a story of three lines, on SDL's Wayland driver
(SDL_VIDEODRIVER=wayland), in a runtime folder of the test's own (XDG_RUNTIME_DIR):
  1. Weston with a seat (its X11 backend takes the keyboard and pointer from the X server): the
     opening keeps the retrace clock's pace, by the program's clock and by this script's, and a
     key sent to Weston's window answers the key wait: status 0;
  2. the compositor killed during the crawl: the run ends within 2 s with status 2, saying that
     the connection was lost, its --gif decoding to its end;
  3. Weston without a seat (its headless backend), on which SDL's Wayland driver would crash:
     without an X server the run ends with status 2 and a line that says why; with one named
     (SDL_VIDEODRIVER=wayland,x11) the window opens there, and a line says so.
Needs Xvfb, xdotool, Weston and Pillow; fails, never skips, without them.
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import (BANNER, CLOCK_SLACK_S, RETRACE_HZ, RUN_SLACK_S, Failure, Program,  # noqa: E402
                     gif_seconds, need, program_env, require_pillow, run, short_story_data,
                     start_xvfb, stop_xvfb)

SOCKET = "quorvane-test"
PROMPT_S = 2.0
LOST = "quorvane: the connection to the Wayland compositor was lost; the run ends"
NO_SEAT = f"the Wayland compositor {SOCKET} offers no seat (no keyboard or pointer)"


def start_weston(env, backend):
    """Weston on `backend` (x11, headless) at env's DISPLAY and XDG_RUNTIME_DIR, once its socket
    is there (and, on X11, its window)."""
    log = open(os.path.join(env["XDG_RUNTIME_DIR"], f"weston-{backend}.log"), "w")
    weston = subprocess.Popen([need("weston"), f"--backend={backend}-backend.so", f"--socket={SOCKET}",
                               "--idle-time=0", "--width=1024", "--height=768"],
                              env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    log.close()
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and weston.poll() is None:
        if accepts(os.path.join(env["XDG_RUNTIME_DIR"], SOCKET)):
            if backend != "x11" or weston_window(env):
                return weston
        time.sleep(0.05)
    stop(weston)
    with open(os.path.join(env["XDG_RUNTIME_DIR"], f"weston-{backend}.log")) as f:
        raise Failure(f"Weston ({backend}) did not start: {f.read()[-500:]}")


def accepts(path):
    """Whether a compositor listens at the socket `path` (one killed leaves its file behind)."""
    with socket.socket(socket.AF_UNIX) as probe:
        try:
            probe.connect(path)
            return True
        except OSError:
            return False


def weston_window(env):
    found = run([need("xdotool"), "search", "--class", "^Weston Compositor$"], env).stdout.split()
    return found[0] if found else None


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def wayland_env(base, runtime, drivers="wayland"):
    return dict(base, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=SOCKET, SDL_VIDEODRIVER=drivers)


def our_lines(program):
    """Standard error without the statistics and without libdecor's notes about its plugins."""
    return [line for line in program.err_lines
            if line.startswith("quorvane: ") and not line.startswith("quorvane: stats: ")]


def scenario_pace_and_key(exe, env, data):
    program = Program(exe, env, ["--data", data])
    try:
        program.wait_for_line("first frame on screen", 30)
        first_frame_at = time.monotonic()
        program.wait_for_line("key wait at", 60)
        window = weston_window(env)
        run([need("xdotool"), "windowfocus", window], env)
        pressed = time.monotonic()
        run([need("xdotool"), "key", "--clearmodifiers", "space"], env)
        status, out = program.finish(10)
        ended_at = time.monotonic()
        if status != 0 or ended_at - pressed > PROMPT_S:
            raise Failure(f"status {status} {ended_at - pressed:.2f} s after the key; stderr: {program.err_lines}")
        if not out.startswith(BANNER + "\n"):
            raise Failure(f"standard output is {out!r}")
        if our_lines(program):
            raise Failure(f"standard error: {our_lines(program)}")
        words = program.wait_for_line(" retraces in ", 0).split()
        retraces, clock_s = int(words[2]), float(words[5])
        at_hz_s = retraces / RETRACE_HZ
        if abs(clock_s - at_hz_s) > CLOCK_SLACK_S:
            raise Failure(f"{retraces} retraces took {clock_s:.3f} s by the program's clock, not {at_hz_s:.3f} s")
        # From the first frame to the end, as seen from here: its retraces' time.
        seen_s = ended_at - first_frame_at
        if abs(seen_s - at_hz_s) > RUN_SLACK_S:
            raise Failure(f"{seen_s:.2f} s from the first frame to the end, its retraces {at_hz_s:.2f} s")
        return retraces, clock_s, seen_s
    finally:
        program.kill()


def scenario_compositor_lost(exe, env, data, weston):
    work = tempfile.mkdtemp(prefix="quorvane-wayland-lost-")
    gif = os.path.join(work, "run.gif")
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
        if sorted(os.listdir(work)) != ["run.gif"]:
            raise Failure(f"beside the GIF: {os.listdir(work)}")
        try:
            seconds = gif_seconds(gif)
        except Exception as why:  # Pillow's errors have no common base
            raise Failure(f"the GIF does not decode: {why}")
        if seconds < 1.5:
            raise Failure(f"the GIF is {seconds:.2f} s long, the run was longer")
        return took, seconds
    finally:
        program.kill()
        shutil.rmtree(work, ignore_errors=True)


def scenario_no_seat(exe, base, runtime, display, data):
    # No X server to go to: a line, status 2, no crash.
    env = wayland_env(base, runtime)
    env.pop("DISPLAY")
    program = Program(exe, env, ["--data", data])
    try:
        status, _ = program.finish(20)
    finally:
        program.kill()
    said = f"quorvane: cannot open a window: {NO_SEAT}"
    if status != 2 or len(our_lines(program)) != 1 or not our_lines(program)[0].startswith(said):
        raise Failure(f"without an X server: status {status}, stderr {program.err_lines}")
    # An X server named as well: the window opens there.
    env = wayland_env(base, runtime, "wayland,x11")
    program = Program(exe, env, ["--data", data])
    try:
        program.wait_for_line("first frame on screen", 30)
        said = f"quorvane: {NO_SEAT}, and SDL's Wayland driver cannot start without one: the window opens on the X display {display}"
        if our_lines(program) != [said]:
            raise Failure(f"with an X server: stderr {program.err_lines}")
        program.proc.send_signal(signal.SIGTERM)
        status, _ = program.finish(10)
        if status != 143:
            raise Failure(f"with an X server: status {status} after SIGTERM")
    finally:
        program.kill()


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    exe = os.path.abspath(sys.argv[1])
    require_pillow()
    need("weston")
    data = short_story_data(sys.argv[2])
    home = tempfile.mkdtemp(prefix="quorvane-wayland-home-")
    runtime = tempfile.mkdtemp(prefix="quorvane-wayland-runtime-")  # mode 0700, as libwayland wants
    xvfb = weston = None
    try:
        xvfb, display = start_xvfb()
        base = dict(program_env(display, home), XDG_RUNTIME_DIR=runtime)
        weston = start_weston(base, "x11")
        env = wayland_env(base, runtime)
        retraces, clock_s, seen_s = scenario_pace_and_key(exe, env, data)
        print(f"under Weston: {retraces} retraces in {clock_s:.3f} s ({seen_s:.2f} s seen from here), "
              "a key at the key wait: status 0")
        took, seconds = scenario_compositor_lost(exe, env, data, weston)
        print(f"Weston killed in the crawl: status 2 in {took:.2f} s, a GIF of {seconds:.2f} s")
        weston = start_weston(base, "headless")
        scenario_no_seat(exe, base, runtime, display, data)
        print("Weston without a seat: status 2 and a line without an X server; the window on X with one")
    except Failure as why:
        print(f"FAILED: {why}")
        sys.exit(1)
    finally:
        if weston:
            stop(weston)
        if xvfb:
            stop_xvfb(xvfb)
        for folder in (data, home, runtime):
            shutil.rmtree(folder, ignore_errors=True)
    print("3 passed, 0 failed")


if __name__ == "__main__":
    main()
