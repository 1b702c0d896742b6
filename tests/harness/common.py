"""What every test script and benchmark shares: its failure, the programs it needs, and the
machine's retrace rate."""

import shutil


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
