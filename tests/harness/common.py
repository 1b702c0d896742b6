"""What every test script and benchmark shares: its failure, the programs it needs, and the
machine's retrace rate."""

import shutil
import sys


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
