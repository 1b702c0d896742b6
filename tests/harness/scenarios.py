"""One scenario of a page's tests played on a run of its own, as every page script plays them."""

import sys

from harness.common import Failure


def play(label, name, scenario, make_run):
    """Plays `scenario` on the run `make_run()` makes, and closes the run.

    Prints "LABEL: NAME: what it showed", or why it failed with the page's last console lines;
    True when it passed. A failure while the run is made fails the scenario the same way."""
    run = None
    try:
        run = make_run()
        print(f"{label}: {name}: {scenario(run)}")
        return True
    except Failure as failure:
        if run and run.browser:
            print("page console:", *run.browser.console[-20:], sep="\n  ", file=sys.stderr)
        print(f"FAILED: {name}: {failure}", file=sys.stderr)
        return False
    finally:
        if run:
            run.close()
