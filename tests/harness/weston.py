"""Weston for the window's tests: on its X11 backend inside Xvfb (or headless), on a socket of
the tests' own. Run as a script, it keeps one Xvfb with Weston in it for a set of tests, as a
CTest fixture does:

    weston.py start-server STATE_FILE   starts Xvfb and Weston, writes their process ids there
    weston.py stop-server STATE_FILE    stops them and removes the files
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

if __name__ == "__main__":  # run as a script: the folder that holds harness/ on the path
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import xserver  # noqa: E402
from harness.common import kept_process, server_main, stop_kept_process  # noqa: E402
from harness.xserver import Failure, need, run  # noqa: E402


SOCKET = "quorvane-test"


OUTPUT = (1024, 768)          # Weston's output, its window at the top left of the X screen


# No panel: it would lie over the windows' title bars at the top of the output.
WESTON_INI = "[shell]\npanel-position=none\n"


def start_weston(env, backend, detached=False):
    """Weston on `backend` (x11, headless) at env's DISPLAY and XDG_RUNTIME_DIR, once its socket
    is there (and, on X11, its window). A `detached` Weston has a session of its own, and
    outlives this process."""
    runtime = env["XDG_RUNTIME_DIR"]
    config = os.path.join(runtime, "weston.ini")
    with open(config, "w") as f:
        f.write(WESTON_INI)
    log_path = os.path.join(runtime, f"weston-{backend}.log")
    with open(log_path, "w") as log:
        weston = subprocess.Popen([need("weston"), f"--config={config}", f"--backend={backend}-backend.so",
                                   f"--socket={SOCKET}", "--idle-time=0", f"--width={OUTPUT[0]}",
                                   f"--height={OUTPUT[1]}", "--debug"],
                                  env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                  start_new_session=detached)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and weston.poll() is None:
        if accepts(os.path.join(runtime, SOCKET)):
            if backend != "x11" or weston_window(env):
                return weston
        time.sleep(0.05)
    stop(weston)
    with open(log_path) as f:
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


def weston_state(state):
    return state + ".weston"


def shared_weston(state):
    """(process id, runtime folder) of the shared Weston that `state` names, or None where there
    is no file, or its process is gone or is no Weston."""
    return kept_process(weston_state(state), b"weston", f"--socket={SOCKET}".encode())


def start_server(state):
    """Starts Xvfb and Weston in it for scenarios that share them, as `state` and its .weston
    file say; those that an earlier set of tests left behind are stopped first."""
    stop_server(state)
    display = xserver.start_server(state)
    runtime = tempfile.mkdtemp(prefix="quorvane-wayland-runtime-")  # mode 0700, as libwayland wants
    env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=runtime)
    weston = start_weston(env, "x11", detached=True)
    # The scenarios begin once Weston's shell is up (its background in the scene graph) and
    # Weston's window has the X server's keyboard focus.
    env = dict(env, WAYLAND_DISPLAY=SOCKET)
    deadline = time.monotonic() + 20
    while "background for output" not in run([need("weston-debug"), "scene-graph"], env).stdout:
        if time.monotonic() > deadline:
            stop(weston)
            raise Failure("Weston's shell did not start within 20 s")
        time.sleep(0.05)
    run([need("xdotool"), "windowfocus", "--sync", weston_window(env)], env)
    with open(weston_state(state) + ".part", "w") as f:
        f.write(f"{weston.pid} {runtime}\n")
    os.replace(weston_state(state) + ".part", weston_state(state))
    return display


def stop_server(state):
    weston = stop_kept_process(lambda: shared_weston(state))
    if weston:
        shutil.rmtree(weston[1], ignore_errors=True)
    try:
        os.remove(weston_state(state))
    except FileNotFoundError:
        pass
    xserver.stop_server(state)


def main():
    server_main(__doc__, start_server, stop_server, "Weston in Xvfb")


if __name__ == "__main__":
    main()
