"""What every test script and benchmark shares: its failure, the programs it needs, and the
machine's retrace rate."""

import os
import shutil
import signal
import sys
import time


RETRACE_HZ = 70.086


class Failure(Exception):
    pass


def need(tool, why=None):
    """The path of the program `tool`; a failure saying so, and `why` it is needed, where it is
    not installed."""
    path = shutil.which(tool)
    if not path:
        reason = f"{why}; " if why else ""
        raise Failure(f"{tool} is not installed ({reason}dev.sh installs it)")
    return path


def check(condition, message):
    if not condition:
        raise Failure(message)


def server_main(doc, start_server, stop_server, started):
    """The command line of a script that keeps servers for a set of tests, as a CTest fixture
    does: `start-server STATE_FILE` starts them and says "`started` on DISPLAY",
    `stop-server STATE_FILE` stops them; anything else prints `doc`."""
    if len(sys.argv) != 3 or sys.argv[1] not in ("start-server", "stop-server"):
        sys.exit(doc)
    try:
        if sys.argv[1] == "start-server":
            print(f"{started} on {start_server(sys.argv[2])}")
        else:
            stop_server(sys.argv[2])
    except Failure as why:
        print(f"FAILED: {why}")
        sys.exit(1)


def kept_process(state, program, argument):
    """(process id, word) of the process that the file `state` names as "PID WORD", or None
    where there is no file, or its process is gone or is no `program` run with `argument`."""
    try:
        with open(state) as f:
            pid, word = f.read().split()
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            command = f.read().split(b"\0")
        with open(f"/proc/{pid}/stat") as f:
            gone = f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except (OSError, ValueError):
        return None
    if gone or not command[0].endswith(program) or argument not in command:
        return None
    return int(pid), word


def stop_kept_process(kept):
    """Stops the process that `kept()` finds, if any (SIGTERM, SIGKILL after 10 s), and returns
    what `kept()` said of it first."""
    found = kept()
    if found:
        os.kill(found[0], signal.SIGTERM)
        deadline = time.monotonic() + 10
        while kept() and time.monotonic() < deadline:
            time.sleep(0.05)
        if kept():
            os.kill(found[0], signal.SIGKILL)
    return found
