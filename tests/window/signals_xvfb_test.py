#!/usr/bin/env python3
"""Signals and the window's close button end the run at once, and cleanly, at any moment.

    signals_xvfb_test.py QUORVANE_EXECUTABLE DATA_DIR [SCENARIO STATE_FILE]

On a virtual X server (Xvfb), with the data of DATA_DIR but a story of three lines (so that the
opening reaches its key wait in about six seconds), the program runs in its window with --gif,
on a terminal of its own (a pseudo-terminal that is its controlling terminal), and is ended at
one moment of the run:
  - SIGTERM during the banner's fade, and during the title screen;
  - Ctrl+C typed on its terminal during the crawl, and SIGINT in the key wait;
  - SIGHUP (its terminal closed) during the crawl;
  - the window closed during the crawl, as a window manager closes it (WM_DELETE_WINDOW).
Each must end the process within 2 s with the documented status (143 after SIGTERM, 130 after
SIGINT, 129 after SIGHUP, 0 for a closed window), having printed nothing but the banner, with the backend shut
down (its closing statistics line: the window destroyed and SDL quit), a GIF that decodes to its
end and plays as long as the run had lasted, no temporary file beside it, the terminal's
settings as they were and no process left behind. The moments are taken from the first frame on
screen (QUORVANE_WINDOW_STATS=1); a run whose first frame comes late on a busy machine still
meets them, since the window's clock follows real time.
Each moment is a SCENARIO of SCENARIOS below, one CTest test; with one, it runs on the X server
that `tests/harness/xserver.py start-server STATE_FILE` started, and alone.
Needs Xvfb and Pillow (/usr/bin/python3 -m PIL); fails, never skips, without them.
"""

import ctypes
import ctypes.util
import os
import shutil
import signal
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness.xserver import (BANNER, CRAWL_S, FADE_S, TITLE_S, Failure, Run, find_window,  # noqa: E402
                             gif_seconds, program_env, require_pillow, set_child_subreaper, shared_display,
                             short_story_data, start_xvfb, stop_xvfb)

PROMPT_S = 2.0                        # the longest a signal may take to end the run
GIF_SLACK_S = 0.3                     # the GIF's length against the run's, as measured here


def processes_of_session(sid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        # After the name: state, ppid, pgrp, session.
        if int(fields[3]) == sid and fields[0] != "Z":
            found.append(int(entry))
    return found


class XLib:
    """Just enough of libX11 to close a window as a window manager does."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    def __init__(self, display):
        path = ctypes.util.find_library("X11")
        if not path:
            raise Failure("libX11 is not installed")
        self.x = ctypes.CDLL(path)
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                      ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            raise Failure(f"cannot open X display {display}")

    def close_window(self, window):
        protocols = self.x.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        delete = self.x.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        event = (ctypes.c_long * 24)()  # an XEvent: a union of 24 longs
        message = self.ClientMessage.from_buffer(event)
        message.type = 33  # ClientMessage
        message.window = window
        message.message_type = protocols
        message.format = 32
        message.data[0] = delete
        message.data[1] = 0  # CurrentTime
        if not self.x.XSendEvent(self.display, window, 0, 0, ctypes.addressof(event)):
            raise Failure("XSendEvent failed")
        self.x.XFlush(self.display)

    def close(self):
        if self.display:
            self.x.XCloseDisplay(self.display)
            self.display = None


def scenario(exe, data, env, name, moment, end, expected_status):
    """Starts a run, ends it with `end` at `moment` (seconds after the first frame, or "key
    wait") and checks how it ended."""
    workdir = tempfile.mkdtemp(prefix="quorvane-signals-")
    run = Run(exe, data, env, workdir)
    try:
        first = run.wait_for_stat("first frame on screen at", 30)
        if moment == "key wait":
            at = run.wait_for_stat("key wait at", 60)
            gif_expected = at - first + 2.0  # the key wait shows as a hold of two seconds
        else:
            at = first + moment
            time.sleep(max(0.0, at - time.time()))
            at = time.time()
            gif_expected = at - first
        sent = time.monotonic()
        end(run)
        status, out = run.finish(10)
        took = time.monotonic() - sent
        where = f"{name}: "
        if status != expected_status:
            raise Failure(f"{where}status {status}, expected {expected_status}; "
                          f"stderr: {run.err_lines}")
        if took > PROMPT_S:
            raise Failure(f"{where}the run took {took:.2f} s to end")
        if out != BANNER + "\n":
            raise Failure(f"{where}standard output is {out!r}")
        if not any(" retraces in " in line for line in run.err_lines):
            raise Failure(f"{where}the window backend was not shut down; stderr: {run.err_lines}")
        others = [line for line in run.err_lines if not line.startswith("quorvane: stats: ")]
        if others:
            raise Failure(f"{where}unexpected standard error: {others}")
        if termios.tcgetattr(run.slave) != run.termios_before:
            raise Failure(f"{where}the terminal's settings changed")
        time.sleep(0.1)
        left = processes_of_session(run.proc.pid)
        if left:
            raise Failure(f"{where}processes left behind: {left}")
        files = sorted(os.listdir(workdir))
        if files != ["run.gif"]:
            raise Failure(f"{where}beside the GIF: {files}")
        try:
            seconds = gif_seconds(run.gif)
        except Exception as why:  # Pillow's errors have no common base
            raise Failure(f"{where}the GIF does not decode: {why}")
        if abs(seconds - gif_expected) > GIF_SLACK_S:
            raise Failure(f"{where}the GIF plays {seconds:.2f} s, the run lasted "
                          f"{gif_expected:.2f} s")
        print(f"{name}: status {status} in {took:.2f} s, GIF of {seconds:.2f} s")
    finally:
        run.close()
        shutil.rmtree(workdir, ignore_errors=True)


def send(sig):
    return lambda run, env, xlib: run.proc.send_signal(sig)


def type_ctrl_c(run, env, xlib):
    os.write(run.master, b"\x03")


def close_window(run, env, xlib):
    xlib.close_window(int(find_window(env)[0]))


# Each is a CTest test of its own (tests/CMakeLists.txt), on the X server they share:
# (what it does, its moment, how it ends the run, the status expected).
SCENARIOS = {
    "SigtermInTheFade": ("SIGTERM in the banner's fade", FADE_S / 2, send(signal.SIGTERM), 143),
    "CtrlCInTheCrawl": ("Ctrl+C on the terminal in the crawl", FADE_S + CRAWL_S / 2, type_ctrl_c, 130),
    "SighupInTheCrawl": ("SIGHUP (the terminal gone) in the crawl", FADE_S + CRAWL_S * 0.4,
                         send(signal.SIGHUP), 129),
    "WindowClosedInTheCrawl": ("the window closed in the crawl", FADE_S + CRAWL_S * 0.7, close_window, 0),
    "SigtermInTheTitle": ("SIGTERM in the title screen", FADE_S + CRAWL_S + TITLE_S / 2,
                          send(signal.SIGTERM), 143),
    "SigintInTheKeyWait": ("SIGINT in the key wait", "key wait", send(signal.SIGINT), 130),
}


def main():
    if len(sys.argv) not in (3, 5) or len(sys.argv) == 5 and sys.argv[3] not in SCENARIOS:
        sys.exit(__doc__)
    exe = os.path.abspath(sys.argv[1])
    require_pillow()
    data = short_story_data(sys.argv[2])
    set_child_subreaper()
    xvfb = None
    xlib = None
    home = tempfile.mkdtemp(prefix="quorvane-signals-home-")
    names = [sys.argv[3]] if len(sys.argv) == 5 else list(SCENARIOS)
    try:
        if len(sys.argv) == 5:
            display = shared_display(sys.argv[4])
        else:
            xvfb, display = start_xvfb()
        env = program_env(display, home)
        xlib = XLib(display)
        for name in names:
            what, moment, end, status = SCENARIOS[name]
            scenario(exe, data, env, what, moment, lambda run: end(run, env, xlib), status)
    except Failure as why:
        print(f"FAILED: {why}")
        sys.exit(1)
    finally:
        if xlib:
            xlib.close()  # before the server goes, which would be a fatal error of libX11's
        if xvfb:
            stop_xvfb(xvfb)
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(data, ignore_errors=True)
    print(f"{len(names)} passed, 0 failed")


if __name__ == "__main__":
    main()
