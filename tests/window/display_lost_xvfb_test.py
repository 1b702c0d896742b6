#!/usr/bin/env python3
"""A lost display ends the run at once, with its message and status, whatever the moment.

    display_lost_xvfb_test.py QUORVANE_EXECUTABLE DATA_DIR [SCENARIO]

On a virtual X server (Xvfb), with the data of DATA_DIR but a story of three lines (as in
signals_xvfb_test.py), the program plays in its window with --gif and loses its display at one
moment of the run: in the banner's fade, in the crawl, in the key wait. It is lost three ways:
  - the X server killed (SIGKILL), a fresh server for each run;
  - `xdotool windowkill`, what a desktop's "force quit" does (XKillClient: the server drops the
    program's connection);
  - `xdotool windowclose` (XDestroyWindow: the window goes, the connection stays).
Each way at each moment is repeated three times (it used to hang or crash now and then). Every
run must end within 2 s with status 2, not by a signal, saying on standard error what was lost
(one line beside the statistics), having printed the banner, with a GIF that decodes to its end
and no temporary file beside it. Each way is a SCENARIO of SCENARIOS below, one CTest test; with
one, only that way is tried.
Needs Xvfb, xdotool and Pillow; fails, never skips, without them.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness.xserver import (BANNER, CRAWL_S, FADE_S, Failure, Run, find_window, gif_seconds,  # noqa: E402
                             need, program_env, require_pillow, set_child_subreaper, short_story_data,
                             start_xvfb, stop_xvfb)

PROMPT_S = 2.0
REPEATS = 3
LOST_CONNECTION = "quorvane: the connection to the X server was lost; the run ends"
DESTROYED = "quorvane: the window was destroyed by another program"


def one_run(exe, data, env, moment, lose, expected_line):
    workdir = tempfile.mkdtemp(prefix="quorvane-lost-")
    run = Run(exe, data, env, workdir)
    try:
        first = run.wait_for_stat("first frame on screen at", 30)
        if moment == "key wait":
            run.wait_for_stat("key wait at", 60)
        else:
            time.sleep(max(0.0, first + moment - time.time()))
        sent = time.monotonic()
        lose(run)
        status, out = run.finish(10)
        took = time.monotonic() - sent
        if status < 0:
            raise Failure(f"killed by {signal.Signals(-status).name}; stderr: {run.err_lines}")
        if status != 2:
            raise Failure(f"status {status}, expected 2; stderr: {run.err_lines}")
        if took > PROMPT_S:
            raise Failure(f"the run took {took:.2f} s to end")
        if out != BANNER + "\n":
            raise Failure(f"standard output is {out!r}")
        others = [line for line in run.err_lines if not line.startswith("quorvane: stats: ")]
        if len(others) != 1 or not others[0].startswith(expected_line):
            raise Failure(f"standard error: {others}, expected one line '{expected_line}...'")
        files = sorted(os.listdir(workdir))
        if files != ["run.gif"]:
            raise Failure(f"beside the GIF: {files}")
        try:
            seconds = gif_seconds(run.gif)
        except Exception as why:  # Pillow's errors have no common base
            raise Failure(f"the GIF does not decode: {why}")
        return took, seconds
    finally:
        run.close()
        shutil.rmtree(workdir, ignore_errors=True)


# Each is a CTest test of its own (tests/CMakeLists.txt).
SCENARIOS = {
    "ServerKilled": "the X server killed",
    "WindowKilled": "xdotool windowkill",
    "WindowClosed": "xdotool windowclose",
}


def main():
    if len(sys.argv) not in (3, 4) or len(sys.argv) == 4 and sys.argv[3] not in SCENARIOS:
        sys.exit(__doc__)
    ways = [SCENARIOS[sys.argv[3]]] if len(sys.argv) == 4 else list(SCENARIOS.values())
    exe = os.path.abspath(sys.argv[1])
    require_pillow()
    data = short_story_data(sys.argv[2])
    home = tempfile.mkdtemp(prefix="quorvane-lost-home-")
    set_child_subreaper()
    moments = [("in the banner's fade", FADE_S / 2), ("in the crawl", FADE_S + CRAWL_S / 2),
               ("in the key wait", "key wait")]
    passed = 0
    shared = None
    try:
        def env_for(display):
            return program_env(display, home)

        def xdotool(env, command):
            def lose(run):
                subprocess.run([need("xdotool"), command, find_window(env)[0]], env=env,
                               capture_output=True, timeout=20)
            return lose

        shared = start_xvfb()
        shared_env = env_for(shared[1])
        for way in ways:
            for name, moment in moments:
                for attempt in range(1, REPEATS + 1):
                    where = f"{way} {name} (run {attempt})"
                    xvfb = None
                    try:
                        if way == "the X server killed":
                            xvfb, display = start_xvfb()
                            env = env_for(display)
                            lose, expected = (lambda run, x=xvfb: x.kill()), LOST_CONNECTION
                        elif way == "xdotool windowkill":
                            env = shared_env
                            lose, expected = xdotool(env, "windowkill"), LOST_CONNECTION
                        else:
                            env = shared_env
                            lose, expected = xdotool(env, "windowclose"), DESTROYED
                        took, seconds = one_run(exe, data, env, moment, lose, expected)
                    except Failure as why:
                        raise Failure(f"{where}: {why}")
                    finally:
                        if xvfb:
                            xvfb.kill()
                            xvfb.wait(10)
                    print(f"{where}: status 2 in {took:.2f} s, GIF of {seconds:.2f} s")
                    passed += 1
    except Failure as why:
        print(f"FAILED: {why}")
        sys.exit(1)
    finally:
        if shared:
            stop_xvfb(shared[0])
        shutil.rmtree(data, ignore_errors=True)
        shutil.rmtree(home, ignore_errors=True)
    print(f"{passed} passed, 0 failed")


if __name__ == "__main__":
    main()
