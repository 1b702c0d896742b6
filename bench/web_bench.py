#!/usr/bin/env python3
"""Plays whole runs of the opening in the web page in headless Chromium and reports the figures.

    bench/web_bench.py [--runs N] [--build build-web | --page FOLDER] [--hold SECONDS] [--screenshot FILE]

Builds the page into the build folder (as ./dev.sh web does), or takes the page already built in
--page FOLDER (a copy changed by hand, to try a way of drawing), serves it on 127.0.0.1 and, for
each run, loads the page afresh in a 1280x720 window, holds the key wait for --hold seconds,
presses a key and waits for the end. It reports:
  - the time from navigation to the first frame on the canvas (goal: 150 ms),
  - the sizes of the page's five files (index.html, page.js, quorvane.js, quorvane.wasm,
    quorvane.data) gzipped (the budget the page's test holds, and the goal of 100 KB together),
  - the clock: the run's time against its last retrace's number / 70.086, and how late the
    waits woke on average,
  - the CPU of all the browser's processes (user + system, from /proc) per second of wall time
    while the opening plays and while it waits for the key (goal: 0.5%), each against the same
    browser showing a blank page (about:blank, which does nothing) for --blank seconds right
    after the run (goal: the opening at most 5 points above it),
  - the wakes: the frames drawn, the times the backend slept until a retrace's deadline and the
    times the page resumed the program.
Needs emscripten and Chromium; dev.sh installs them.
"""

import argparse
import base64
import os
import pathlib
import statistics
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))
from web_test import (PAGE_BUDGET_KB, RETRACE_HZ, Browser, Failure, Server, build_page,  # noqa: E402
                      page_weight)

WINDOW = (1280, 720)  # a common browser window: the 4:3 picture 960x720 between black bars


def process_tree(root):
    """The pid `root` and all its descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            fields = pathlib.Path(f"/proc/{entry}/stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def cpu_seconds(root):
    """User + system CPU time so far of `root` and each of its descendants, by pid."""
    times = {}
    for pid in process_tree(root):
        try:
            fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        times[pid] = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    return times


def cpu_since(before):
    """CPU seconds spent since `before` (cpu_seconds) by the processes that are still there."""
    after = cpu_seconds(next(iter(before)))
    return sum(after[pid] - before[pid] for pid in after if pid in before)


def cpu_share(pid, seconds):
    before, started = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return cpu_since(before) / (time.monotonic() - started)


def one_run(browser, url, hold, blank, screenshot=None):
    browser.navigate(url)
    browser.when("first-frame")
    playing_cpu, playing_from = cpu_seconds(browser.proc.pid), time.monotonic()
    waited = browser.when("key-wait", timeout=90)
    playing = cpu_since(playing_cpu) / (time.monotonic() - playing_from)
    waiting = cpu_share(browser.proc.pid, hold)
    if screenshot:
        shot = browser.page("Page.captureScreenshot", {"format": "png"})
        pathlib.Path(screenshot).write_bytes(base64.b64decode(shot["data"]))
    browser.press()
    end = browser.when("end", timeout=30)
    if end["status"] != 0:
        raise Failure(f"the run ended with status {end['status']}")
    moments = browser.evaluate("pcPage.moments")
    browser.navigate("about:blank")
    time.sleep(0.5)
    idle = cpu_share(browser.proc.pid, blank)
    first = moments["first-frame"]["at"]
    wall = (end["at"] - moments["start"]["at"]) / 1000
    return {"first_frame_ms": first, "wall_s": wall, "clock_s": end["retrace"] / RETRACE_HZ,
            "late_ms": end["lateMs"] / max(1, end["waits"]), "late_waits": end["late"],
            "playing_cpu": playing, "waiting_cpu": waiting, "blank_cpu": idle, "drawn": end["drawn"],
            "sleeps": end["sleeps"], "resumes": end["resumes"],
            "waits_before_key": waited["waits"]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--build", default=str(ROOT / "build-web"))
    parser.add_argument("--page", help="a folder with the page already built, served as it is")
    parser.add_argument("--hold", type=float, default=5.0, help="seconds to hold the key wait")
    parser.add_argument("--blank", type=float, default=10.0,
                        help="seconds to measure the blank page after each run")
    parser.add_argument("--screenshot", help="save the page at the first run's key wait as this PNG")
    args = parser.parse_args()
    folder = pathlib.Path(args.page).resolve() if args.page else build_page(ROOT, pathlib.Path(args.build).resolve())

    sizes = page_weight(folder)
    server = Server(folder)
    browser = Browser(*WINDOW)
    try:
        runs = [one_run(browser, server.url, args.hold, args.blank, args.screenshot if i == 0 else None)
                for i in range(args.runs)]
    finally:
        browser.close()
        server.close()

    def median(key):
        return statistics.median(r[key] for r in runs)

    print(f"web_bench: {args.runs} runs of the opening in headless Chromium "
          f"({os.cpu_count()} cores here)")
    for name, (raw, packed) in sizes.items():
        print(f"  {name:14} {raw / 1024:7.1f} KB, gzipped {packed / 1024:6.1f} KB")
    total = sum(p for _, p in sizes.values()) / 1024
    print(f"  gzipped together {total:.1f} KB (budget {PAGE_BUDGET_KB} KB, goal 90 KB)")
    each = ", ".join(f"{r['first_frame_ms']:.0f}" for r in runs)
    print(f"  navigation to first frame: median {median('first_frame_ms'):.0f} ms "
          f"(runs: {each}; goal 150 ms)")
    print(f"  clock: median {median('wall_s'):.3f} s for {median('clock_s'):.3f} s of retraces "
          f"({(median('wall_s') / median('clock_s') - 1) * 100:+.3f}%); waits woke "
          f"{median('late_ms'):.2f} ms late on average; {median('late_waits'):.0f} waits met a later "
          f"retrace (the one after the key wait)")
    print(f"  frames drawn: {median('drawn'):.0f}; retraces waited before the key wait: "
          f"{median('waits_before_key'):.0f}; the backend slept {median('sleeps'):.0f} times, the "
          f"page resumed the program {median('resumes'):.0f} times")
    above = statistics.median(r["playing_cpu"] - r["blank_cpu"] for r in runs)
    print(f"  browser CPU while playing: median {median('playing_cpu') * 100:.1f}% of one core, "
          f"{above * 100:.1f} points above the blank page after it (goal 5)")
    print(f"  browser CPU in the key wait: median {median('waiting_cpu') * 100:.2f}% of one core "
          f"(goal 0.5%); on the blank page {median('blank_cpu') * 100:.2f}%")
    return 0


if __name__ == "__main__":
    sys.exit(main())
