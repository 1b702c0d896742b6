"""What the tests of the program in its window share: a virtual X server (Xvfb) on a free display,
the program run on it with its diagnostics, and the opening's moments.

Imported by the window's tests and by the scripts that run the program on Xvfb
(bench/window_bench.py, docs/make_crt_shot.py). Run as a script, it keeps one X server for a
set of tests, as a CTest fixture does:

    xserver.py start-server STATE_FILE   starts Xvfb, writes its process id and display there
    xserver.py stop-server STATE_FILE    stops it and removes the file
"""

import ctypes
import ctypes.util
import fcntl
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time

if __name__ == "__main__":  # run as a script: the folder that holds harness/ on the path
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness.common import (RETRACE_HZ, Failure, kept_process, need, server_main,  # noqa: E402,F401
                            stop_kept_process)

BANNER = "Quorvane  - engine version Pre-Alpha .01"
SHORT_STORY = b"The first line of a short story,\r\nits second line,\r\nand its last.\r\n"
SCREEN_W, SCREEN_H = 1280, 1024
CLOCK_SLACK_S = 0.1   # the program's clock against its retraces: one retrace late at most, and more
RUN_SLACK_S = 1.0     # the run as this script sees it (start-up and exit) against its retraces
FADE_S = 64 / 70.086                  # the banner's fade
CRAWL_S = 3 * 9 * 6 / 70.086          # three lines of a 9-pixel font, six frames a pixel row
TITLE_S = 3 * 64 / 70.086             # the title screen's three movements


def _read_display_number(fd, timeout):
    """The display number Xvfb writes to its -displayfd: digits, then a line feed in a write of
    its own. The pipe stays open until the line feed has come, for a server whose second write
    finds the pipe closed gives up ("Cannot write display number")."""
    deadline = time.monotonic() + timeout
    text = b""
    while not text.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        ready, _, _ = select.select([fd], [], [], max(0.0, remaining))
        if not ready:
            return None
        chunk = os.read(fd, 32)
        if not chunk:  # the server ended before it had a display
            return None
        text += chunk
    return text.decode().strip()


def _accepts_clients(display, xvfb, timeout):
    """Whether the server on `display` completes a client's connection within `timeout`."""
    deadline = time.monotonic() + timeout
    while xvfb.poll() is None and time.monotonic() < deadline:
        try:
            if run([need("xdpyinfo"), "-display", display], None, timeout=10).returncode == 0:
                return True
        except subprocess.TimeoutExpired:
            pass
        time.sleep(0.05)
    return False


def start_xvfb(attempts=5, size=(SCREEN_W, SCREEN_H), detached=False, options=(), wrapper=()):
    """Starts Xvfb on a free display of its own choosing (-displayfd: it skips the displays of
    every other X server on this machine) and returns (process, ":N") once the server accepts a
    client's connection. A server that ends or does not answer (one started at the same moment
    elsewhere may have taken its number) is stopped and another one started. A `detached` server
    has a session of its own, and outlives this process. `options` go to Xvfb as well; `wrapper`
    is a command that runs Xvfb (["unshare", "--ipc"], say)."""
    tried = []
    for _ in range(attempts):
        read_end, write_end = os.pipe()
        log = tempfile.TemporaryFile()
        xvfb = subprocess.Popen(
            [*wrapper, need("Xvfb"), "-displayfd", str(write_end), "-screen", "0", f"{size[0]}x{size[1]}x24",
             "-nolisten", "tcp", "-noreset", *options],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log,
            start_new_session=detached)
        os.close(write_end)
        try:
            number = _read_display_number(read_end, 20)
        finally:
            os.close(read_end)
        if number and _accepts_clients(":" + number, xvfb, 20):
            log.close()
            return xvfb, ":" + number
        stop_xvfb(xvfb)
        log.seek(0)
        errors = [line for line in log.read().decode(errors="replace").splitlines()
                  if line.strip() and "server already running" not in line
                  and "SocketCreateListener() failed" not in line]
        log.close()
        tried.append(f"display :{number} did not accept a connection" if number
                     else "it gave no display number")
        tried[-1] += f" ({' / '.join(errors[-3:]) or 'no message'})"
    raise Failure(f"Xvfb did not start in {attempts} tries: {'; '.join(tried)}")


def program_env(display, home):
    """The environment of the program under test on `display`: its diagnostics on
    (QUORVANE_WINDOW_STATS=1), and `home` as its home folder, where its settings
    (~/.config/quorvane/quorvane.conf) and screenshots (~/Quorvane/, with no user-dirs.dirs) go,
    so that a test neither reads nor changes the user's own."""
    env = dict(os.environ, DISPLAY=display, QUORVANE_WINDOW_STATS="1", HOME=home,
               XDG_CONFIG_HOME=os.path.join(home, ".config"))
    for name in ("SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "XDG_PICTURES_DIR"):
        env.pop(name, None)
    return env


def stop_xvfb(xvfb):
    xvfb.terminate()
    try:
        xvfb.wait(10)
    except subprocess.TimeoutExpired:
        xvfb.kill()
        xvfb.wait()


class Program:
    """The program under test, its standard error read line by line as it comes."""

    def __init__(self, exe, env, args=(), cwd=None):
        self.proc = subprocess.Popen([exe, *args], env=env, stdin=subprocess.DEVNULL, cwd=cwd,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.err_lines = []
        self._buffer = b""

    def wait_for_line(self, text, timeout, nth=1):
        """The `nth` line of standard error that holds `text`, waited for up to `timeout` s."""
        deadline = time.monotonic() + timeout
        while True:
            found = [line for line in self.err_lines if text in line]
            if len(found) >= nth:
                return found[nth - 1]
            remaining = deadline - time.monotonic()
            if remaining <= 0 or self.proc.poll() is not None and not self._read(0):
                raise Failure(f"no '{text}' from the program within {timeout} s; "
                              f"stderr: {self.err_lines}")
            self._read(remaining)

    def _read(self, timeout):
        ready, _, _ = select.select([self.proc.stderr], [], [], min(timeout, 0.2))
        if not ready:
            return False
        chunk = os.read(self.proc.stderr.fileno(), 4096)
        if not chunk:
            return False
        self._buffer += chunk
        *lines, self._buffer = self._buffer.split(b"\n")
        self.err_lines += [line.decode(errors="replace") for line in lines]
        return True

    def finish(self, timeout):
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.communicate()
            raise Failure(f"the program did not end within {timeout} s")
        self.err_lines += err.decode(errors="replace").splitlines()
        return self.proc.returncode, out.decode(errors="replace")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.communicate()


def voluntary_switches(pid):
    """The voluntary context switches of the process `pid` so far, every thread's (from
    /proc/PID/task/*/status); None once it is gone."""
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return None
    total = 0
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/status") as status:
                total += next(int(line.split()[1]) for line in status if line.startswith("voluntary_ctxt_switches"))
        except (OSError, StopIteration):
            pass  # a thread that ended meanwhile
    return total


def short_story_data(data):
    """A copy of the data folder `data` whose story is three lines long; the caller removes it."""
    copy = tempfile.mkdtemp(prefix="quorvane-short-story-")
    shutil.copytree(data, copy, dirs_exist_ok=True)
    with open(os.path.join(copy, "misc", "stryline"), "wb") as f:
        f.write(SHORT_STORY)
    return copy


def run(args, env, timeout=20):
    return subprocess.run(args, env=env, capture_output=True, text=True, timeout=timeout)


def find_window(env):
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        found = run([need("xdotool"), "search", "--onlyvisible", "--name", "^Quorvane$"], env)
        ids = found.stdout.split()
        if ids:
            geometry = run([need("xdotool"), "getwindowgeometry", "--shell", ids[0]], env).stdout
            values = dict(line.split("=", 1) for line in geometry.split())
            return ids[0], int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])
        time.sleep(0.05)
    raise Failure("no visible window titled 'Quorvane' within 20 s")


def press_key(env, window_id, key="space"):
    run([need("xdotool"), "windowfocus", window_id], env)
    run([need("xdotool"), "key", "--clearmodifiers", key], env)


def set_child_subreaper():
    """Orphans of the program become our children, so that none can slip away unseen."""
    libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
    PR_SET_CHILD_SUBREAPER = 36
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise Failure(f"prctl(PR_SET_CHILD_SUBREAPER): {os.strerror(ctypes.get_errno())}")


def require_pillow():
    """Fails the test, naming what is missing, where Pillow (which reads the GIF) is not there."""
    try:
        import PIL  # noqa: F401
    except ImportError:
        print("FAILED: Pillow is not installed (dev.sh installs python3-pil)")
        sys.exit(1)


def gif_seconds(path):
    from PIL import Image
    with Image.open(path) as gif:
        total_ms = 0
        for index in range(gif.n_frames):
            gif.seek(index)
            gif.load()  # decodes every frame to its end
            total_ms += gif.info.get("duration", 0)
    return total_ms / 1000


class Run:
    """One run of the program in the window, on a pseudo-terminal of its own."""

    def __init__(self, exe, data, env, workdir):
        self.gif = os.path.join(workdir, "run.gif")
        self.master, slave = pty.openpty()
        self.termios_before = termios.tcgetattr(slave)
        self.slave = slave

        def controlling_terminal():  # runs in the child, after setsid
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen(
            [exe, "--data", data, "--gif", self.gif], env=env, cwd=workdir, stdin=slave,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True,
            preexec_fn=controlling_terminal)
        self.err = b""
        self.err_lines = []

    def _read_err(self, timeout):
        ready, _, _ = select.select([self.proc.stderr], [], [], timeout)
        if not ready:
            return False
        chunk = os.read(self.proc.stderr.fileno(), 4096)
        self.err += chunk
        self.err_lines = self.err.decode(errors="replace").splitlines()
        return bool(chunk)

    def wait_for_stat(self, text, timeout):
        """The Unix time in the program's statistics line holding `text`."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for line in self.err_lines:
                if text in line:
                    return float(line.rsplit(" ", 1)[1])
            if not self._read_err(0.1) and self.proc.poll() is not None:
                break
        raise Failure(f"no '{text}' from the program within {timeout} s; stderr: {self.err_lines}")

    def finish(self, timeout):
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise Failure(f"the program did not end within {timeout} s")
        self.err += err
        self.err_lines = self.err.decode(errors="replace").splitlines()
        return self.proc.returncode, out.decode(errors="replace")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.communicate()

    def close(self):
        self.kill()
        os.close(self.master)
        os.close(self.slave)


def _shared_server(state):
    """(process id, display) of the shared server that the file `state` names, or None where
    there is no file, or its process is gone or is no X server of ours."""
    return kept_process(state, b"Xvfb", b"-displayfd")


def start_server(state):
    """Starts an X server for tests that share it, writing its process id and display into the
    file `state`. One that an earlier set of tests left behind (cut off before its end) is
    stopped first."""
    stop_server(state)
    xvfb, display = start_xvfb(detached=True)
    with open(state + ".part", "w") as f:
        f.write(f"{xvfb.pid} {display}\n")
    os.replace(state + ".part", state)
    return display


def stop_server(state):
    """Stops the X server that the file `state` names, if it still runs, and removes the file."""
    stop_kept_process(lambda: _shared_server(state))
    try:
        os.remove(state)
    except FileNotFoundError:
        pass


def shared_display(state):
    """The display of the shared X server that the file `state` names."""
    server = _shared_server(state)
    if not server:
        raise Failure(f"no X server runs as {state} says: start one with 'tests/harness/xserver.py "
                      f"start-server {state}' (CTest does so for the tests that need it)")
    return server[1]


def saying(scenario, line):
    """`scenario`, saying `line` when it has passed."""
    def checked(exe, env, data):
        scenario(exe, env, data)
        return line
    return checked


def main():
    server_main(__doc__, start_server, stop_server, "Xvfb")


if __name__ == "__main__":
    main()
