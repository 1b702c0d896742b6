#!/usr/bin/env python3
"""bench/web_bench.py's table and its refusal of a folder that is not a page, without a browser:
  - for each mix of --floor, --jsdos and --against, every row of the table has a cell under each
    heading, the column of points above the floor is there only with the floor, each row's
    points above the floor are its points less the floor's, and each build of the page is
    weighed as its own files are;
  - a --page or --against folder without the page's files ends the script with one line naming
    the option, the folder and the file, not a traceback, before any browser starts.

    web_bench_report_test.py SOURCE_DIR
"""

import itertools
import os
import pathlib
import subprocess
import sys
import tempfile
import types

sys.path.insert(0, os.path.join(sys.argv[1], "bench"))
import web_bench  # noqa: E402
from harness.page_server import PAGE_FILES  # noqa: E402

ARGS = types.SimpleNamespace(runs=3, blank=10)
SIZES = {"index.html": (0, 1024), "quorvane.wasm": (0, 80 * 1024)}  # 81.0 KB gzipped
AGAINST_SIZES = {"index.html": (0, 1024), "quorvane.wasm": (0, 82 * 1024)}  # 83.0 KB


def run(playing, blank=0.002):
    """A run's figures as one_run and anchor_run give them (the ones the table reads)."""
    return {"playing_cpu": playing, "blank_cpu": blank, "program_cpu": 0.005, "resumes_before_key": 496,
            "rows_put": 31261, "waiting_cpu": 0.001, "first_frame_ms": 50, "drawn": 561, "threads": {}}


def table(text):
    """The Markdown table of a report's text: {first cell: {heading: cell}}, and the problems of
    its rows' widths."""
    lines = [[cell.strip() for cell in line.strip().strip("|").split("|")] for line in text.splitlines()
             if line.startswith("|")]
    header, rows = lines[0], lines[2:]
    problems = [f"row {row[0]!r} has {len(row)} cells for {len(header)} headings" for row in rows
                if len(row) != len(header)]
    return {row[0]: dict(zip(header, row)) for row in rows}, problems


def check_table(floor, jsdos, against):
    measured = web_bench.Measured(
        [run(0.046), run(0.045), run(0.048)], floors=[run(0.034)] * 3 if floor else [],
        jsdos=[run(0.91)] * 3 if jsdos else [], floor_moments=479 if floor else 0,
        againsts=[run(0.052)] * 3 if against else [], against_name="1b53f56",
        against_sizes=AGAINST_SIZES if against else None)
    rows, problems = table(web_bench.report_text(ARGS, "abc1234", SIZES, measured))
    want = {"the opening": ("4.4", "81.0 KB")}
    if against:
        want["the opening at 1b53f56, in turns with it"] = ("5.0", "83.0 KB")
    if jsdos:
        want[f"js-dos {web_bench.jsdos_page.VERSION} (DOSBox in WebAssembly): a bare loop of 1778 retraces"] = \
            ("90.8", "")
    for name, (points, size) in want.items():
        row = rows.get(name)
        if row is None:
            problems.append(f"no row {name!r}")
            continue
        if row["points above the blank page"] != points or row["five files gzipped"] != size:
            problems.append(f"{name!r}: {row['points above the blank page']} points, {row['five files gzipped']!r}; "
                            f"want {points}, {size!r}")
        over = row.get("points above the floor")
        if floor and over != f"{float(points) - 3.2:.1f}":
            problems.append(f"{name!r}: {over} points above the floor; want its {points} less the floor's 3.2")
        if not floor and over is not None:
            problems.append(f"{name!r} has points above a floor that was not measured")
    if floor and rows.get("goal", {}).get("points above the floor") != "0.5":
        problems.append("the goal row has no 0.5 points above the floor")
    return [f"--floor {floor}, --jsdos {jsdos}, --against {against}: {p}" for p in problems]


def check_not_a_page(source):
    problems = []
    with tempfile.TemporaryDirectory() as temp:
        page, empty = pathlib.Path(temp, "page"), pathlib.Path(temp, "empty")
        page.mkdir()
        empty.mkdir()
        for name in PAGE_FILES:
            (page / name).write_bytes(b"x")
        for option, argv in (("--page", ["--page", str(empty)]),
                             ("--against", ["--page", str(page), "--against", str(empty)])):
            done = subprocess.run([sys.executable, os.path.join(source, "bench", "web_bench.py"), *argv],
                                  capture_output=True, text=True, timeout=20)
            want = f"web_bench: {option} {empty}: index.html: No such file or directory"
            if done.returncode != 1 or done.stderr.strip() != want:
                problems.append(f"{option} of no page: status {done.returncode}, said {done.stderr.strip()!r}; "
                                f"want 1 and {want!r}")
    return problems


def main():
    problems = []
    for floor, jsdos, against in itertools.product((False, True), repeat=3):
        problems += check_table(floor, jsdos, against)
    problems += check_not_a_page(sys.argv[1])
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
