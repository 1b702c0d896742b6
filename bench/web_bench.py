#!/usr/bin/env python3
"""Plays whole runs of the opening in the web page in headless Chromium and reports the figures.

    bench/web_bench.py [--runs N] [--build build-web | --page FOLDER] [--hold SECONDS] [--settle SECONDS]
                       [--screenshot FILE] [--profile N] [--floor] [--jsdos]
                       [--against FOLDER [--against-name NAME]] [--report FILE]

Builds the page into the build folder (as ./dev.sh web does), or takes the page already built in
--page FOLDER (a copy changed by hand, to try a way of drawing), serves it on 127.0.0.1, starts
the browser and leaves it on a blank page for --settle seconds (a new browser's own start-up work,
a few points of a core for its first half minute, is not the page's), then, for each run, loads the page afresh in a 1280x720 window, holds the key wait for --hold seconds,
presses a key and waits for the end. It reports:
  - the time from navigation to the first frame on the canvas (goal: 100 ms),
  - the sizes of the page's five files (index.html, page.js, quorvane.js, quorvane.wasm,
    quorvane.data) gzipped (the budget the page's test holds, and the goal of 90 KB together),
  - the clock: the run's time against its last retrace's number / 70.086, and how late the
    waits woke on average,
  - the CPU of all the browser's processes (user + system, from /proc) per second of wall time
    while the opening plays and while it waits for the key (goal: 0.5%), each against the same
    browser showing a blank page (about:blank, which does nothing) for --blank seconds right
    after the run (goal: the opening at most 5 points above it),
  - the wakes: the frames drawn, the times the backend slept until a retrace's deadline and the
    times the page resumed the program, and the canvas's puts before the key wait (putImageData
    calls, each of the rows that changed) with the rows they put and the resumes until then,
  - where the CPU while playing goes: the program's own time after the page's resumes (the page
    times each until the program sleeps again: its work, and its putting the frame on the
    canvas), each kind of Chromium's processes (the browser, the page's renderer, the GPU process
    that composites, its utilities) and their busiest threads,
  - with --profile N, after the measured runs, one more run under the DevTools protocol's sampling
    profiler while it plays, not measured: the N functions of the page's thread with the most
    time of their own (the page's scripts, the program's functions by name when the page was
    linked with --profiling-funcs, the browser's own work as "(program)"),
  - with --floor, the least this browser takes to show the run's frames at their moments: one
    run before the measured ones records the moment and the canvas's size of each put before the
    key wait; then a page of the same layout that does nothing but put one row of its canvas at
    each of those moments is measured as the opening is, beside the blank page after it, once
    after each run of the opening (the two taken in turns, so that the machine's load falls on
    both alike). The opening's points above the blank page less the floor's are what its program,
    its whole pictures and its waking cost beyond showing a change at all,
  - with --jsdos, what DOSBox built for WebAssembly takes to pace the same retraces: js-dos's
    player (bench/jsdos_page.py fetches it with npm on first use, into a cache folder outside the
    repository) plays RETRACE.COM (bench/retrace_com.py: a bare loop of the opening's 1778
    retraces in mode 13h that draws nothing, as window_bench.py --dosbox runs in Debian's DOSBox)
    in a page of the opening's layout, measured from the loop's setting mode 13h to its end,
    beside the blank page after it, once after each run of the opening (and of the floor),
  - with --against FOLDER, another build of the page (the commit before a change, say) played in
    turns with this one, each first every other time (ABBA), and measured as it is: the change's
    cost or gain from the same session, beside it.
Each anchor's run (the floor's, js-dos's) is measured as the opening's: the browser's CPU, beside
the blank page after it, by kind of process and by thread.
With --report FILE (docs/performance.md) it also writes its medians as a table between the lines
<!-- web_bench --> and <!-- /web_bench --> of FILE, headed by the commit and the machine.
Needs emscripten and Chromium, and npm for --jsdos; ./dev.sh bench installs them.
"""

import argparse
import base64
import contextlib
import dataclasses
import io
import json
import os
import pathlib
import re
import statistics
import sys
import tempfile
import time

import jsdos_page
import report
import retrace_com

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))
from harness.chromium import Browser  # noqa: E402
from harness.common import RETRACE_HZ, Failure  # noqa: E402
from harness.page_server import PAGE_BUDGET_KB, Server, build_page, page_weight  # noqa: E402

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


def process_kind(pid):
    """Chromium's kind of process `pid`: its --type (renderer, gpu-process, ...; a utility by its
    service), or "browser"."""
    try:
        # A child writes its arguments over its command line, spaces between them.
        args = pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace").split()
    except OSError:
        return "gone"
    options = dict(a[2:].split("=", 1) for a in args if a.startswith("--") and "=" in a)
    if "type" not in options:
        return "browser"
    if options["type"] == "utility" and "utility-sub-type" in options:
        return options["utility-sub-type"].rsplit(".", 1)[-1]
    return options["type"]


def thread_seconds(root):
    """User + system CPU time so far of the threads of `root` and its descendants, summed by the
    kind of process and the thread's name (its number left off: a pool's threads are one)."""
    times = {}
    for pid in process_tree(root):
        kind = process_kind(pid)
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            try:
                text = pathlib.Path(f"/proc/{pid}/task/{tid}/stat").read_text()
            except OSError:
                continue
            name = text[text.index("(") + 1:text.rindex(")")].rstrip("0123456789")
            fields = text.rsplit(")", 1)[1].split()
            key = (kind, name)
            times[key] = times.get(key, 0) + (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    return times


def shares(before, after, seconds):
    """What each key of `after` spent since `before`, as a share of one core over `seconds`."""
    return {key: (after[key] - before.get(key, 0)) / seconds for key in after}


def cpu_share(pid, seconds):
    before, started = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return cpu_since(before) / (time.monotonic() - started)


def one_run(browser, url, hold, blank, screenshot=None):
    browser.navigate(url)
    first = browser.when("first-frame")
    playing_cpu, playing_threads = cpu_seconds(browser.proc.pid), thread_seconds(browser.proc.pid)
    playing_from = time.monotonic()
    waited = browser.when("key-wait", timeout=90)
    playing_s = time.monotonic() - playing_from
    playing = cpu_since(playing_cpu) / playing_s
    threads = shares(playing_threads, thread_seconds(browser.proc.pid), playing_s)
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
    wall = (end["at"] - moments["start"]["at"]) / 1000
    resumed = waited["resumes"] - first["resumes"]
    return {"first_frame_ms": first["at"], "wall_s": wall, "clock_s": end["retrace"] / RETRACE_HZ,
            "late_ms": end["lateMs"] / max(1, end["waits"]), "late_waits": end["late"],
            "playing_cpu": playing, "waiting_cpu": waiting, "blank_cpu": idle, "drawn": end["drawn"],
            "sleeps": end["sleeps"], "resumes": end["resumes"],
            "waits_before_key": waited["waits"], "threads": threads,
            "program_cpu": (waited["runMs"] - first["runMs"]) / 1000 / playing_s,
            "program_ms": (waited["runMs"] - first["runMs"]) / max(1, resumed),
            "puts": waited["puts"], "rows_put": waited["rowsPut"], "resumes_before_key": resumed}


# Put into every document before its scripts while the floor's moments are recorded: the moment
# (performance.now()) and the canvas's size of each putImageData.
RECORD_PUTS = """
(() => {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  window.benchPuts = [];
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    window.benchPuts.push([performance.now(), this.canvas.width, this.canvas.height]);
    return put.apply(this, args);
  };
})();
"""

# The floor: the page's canvas in its box, with the page's own style (STYLE, taken from its
# index.html), which puts one row (a new one each time, of a colour of its own) at each of the
# recorded moments, `moments.json` ([[ms after the first, width, height], ...]), and then says
# so in `floorDone`.
FLOOR_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>floor</title>
STYLE</head>
<body><div id="screen"><canvas id="canvas" width="720" height="400"></canvas></div>
<script>
'use strict';
const canvas = document.getElementById('canvas');
const context = canvas.getContext('2d', {alpha: false, desynchronized: true});
window.floorDone = new Promise((done) => {
  fetch('moments.json').then((r) => r.json()).then((moments) => {
    let image = null, next = 0;
    const start = performance.now();
    const step = () => {
      const [, width, height] = moments[next];
      if (canvas.width !== width || canvas.height !== height || !image) {
        canvas.width = width;
        canvas.height = height;
        image = context.createImageData(width, height);
      }
      const row = next % height, from = row * width * 4;
      image.data.fill(next & 255, from, from + width * 4);
      context.putImageData(image, 0, 0, 0, row, width, 1);
      next += 1;
      if (next === moments.length) { done(performance.now() - start); return; }
      setTimeout(step, Math.max(0, start + moments[next][0] - performance.now()));
    };
    step();
  });
});
</script></body></html>
"""


def record_moments(browser, url):
    """Plays one run, not measured, recording each put's moment and canvas size before the key
    wait; returns them as [[ms after the first put, width, height], ...]."""
    script = browser.page("Page.addScriptToEvaluateOnNewDocument", {"source": RECORD_PUTS})["identifier"]
    try:
        browser.navigate(url)
        browser.when("key-wait", timeout=90)
        puts = browser.evaluate("window.benchPuts")
        browser.press()
        browser.when("end", timeout=30)
    finally:
        browser.page("Page.removeScriptToEvaluateOnNewDocument", {"identifier": script})
    if not puts:
        raise Failure("the canvas took no put before the key wait: there are no moments for the floor")
    return [[at - puts[0][0], width, height] for at, width, height in puts]


def anchor_run(browser, url, blank, done, begun=None):
    """One run of an anchor's page: the browser's CPU (and its threads', as one_run's) from the
    page's load (or from the moment its promise `begun` settles) until its promise `done` settles,
    with the value `done` gave, and the blank page's after it."""
    browser.navigate(url)
    if begun:
        browser.evaluate(begun, timeout=90)
    before, threads, started = cpu_seconds(browser.proc.pid), thread_seconds(browser.proc.pid), time.monotonic()
    value = browser.evaluate(done, timeout=90)
    seconds = time.monotonic() - started
    playing = cpu_since(before) / seconds
    threads = shares(threads, thread_seconds(browser.proc.pid), seconds)
    browser.navigate("about:blank")
    time.sleep(0.5)
    return {"playing_cpu": playing, "blank_cpu": cpu_share(browser.proc.pid, blank), "value": value,
            "threads": threads}


def jsdos_run(browser, url, blank):
    """One run of RETRACE.COM in js-dos, from its setting mode 13h until its end."""
    run = anchor_run(browser, url, blank, "jsdosLoop.ended", begun="jsdosLoop.started")
    # An emulator that did not pace the retraces ends far too early; its own clock may run a
    # little fast of the page's.
    due = retrace_com.OPENING_RETRACES / RETRACE_HZ
    if run["value"] / 1000 < 0.98 * due:
        raise Failure(f"js-dos ran the loop of {retrace_com.OPENING_RETRACES} retraces in "
                      f"{run['value'] / 1000:.2f} s, not the {due:.2f} s they take at {RETRACE_HZ} Hz")
    return run


def profile_run(browser, url, top):
    """Plays one run under the sampling profiler; prints the `top` functions by their own time."""
    browser.page("Profiler.enable")
    browser.page("Profiler.setSamplingInterval", {"interval": 100})  # microseconds
    browser.navigate(url)
    browser.when("first-frame")
    browser.page("Profiler.start")
    browser.when("key-wait", timeout=90)
    profile = browser.page("Profiler.stop")["profile"]
    browser.page("Profiler.disable")
    names = {node["id"]: node["callFrame"]["functionName"] or "(anonymous)" for node in profile["nodes"]}
    own = {}
    for node, micros in zip(profile["samples"], profile["timeDeltas"]):
        own[names[node]] = own.get(names[node], 0) + micros
    span = sum(own.values())
    print(f"  profiled while playing ({span / 1e6:.1f} s), the page's thread by function, its own time:")
    for name, micros in sorted(own.items(), key=lambda kv: -kv[1])[:top]:
        print(f"    {micros / 1000:8.1f} ms  {name[:110]}")


def above_blank(runs):
    """The runs' median share of a core above the blank page after each, and each run's points
    (as a line)."""
    return (statistics.median(r["playing_cpu"] - r["blank_cpu"] for r in runs),
            ", ".join(f"{(r['playing_cpu'] - r['blank_cpu']) * 100:.1f}" for r in runs))


def print_threads(what, runs, count=8):
    """Prints the medians over `runs` of the browser's CPU by kind of process, and of its `count`
    busiest threads."""
    keys = {key for r in runs for key in r["threads"]}
    kinds = {kind: statistics.median(sum(v for k, v in r["threads"].items() if k[0] == kind) for r in runs)
             for kind in {k[0] for k in keys}}
    print(f"  {what} by process: " + ", ".join(
        f"{kind} {share * 100:.2f}%" for kind, share in sorted(kinds.items(), key=lambda kv: -kv[1]) if share >= 0.0005))
    threads = {key: statistics.median(r["threads"].get(key, 0) for r in runs) for key in keys}
    busiest = sorted(threads.items(), key=lambda kv: -kv[1])[:count]
    print("  its busiest threads: " + ", ".join(f"{kind} {name} {share * 100:.2f}%" for (kind, name), share in busiest))


def weigh(folder, option):
    """page_weight of the page in `folder`, or the end of the script with a line saying which of
    its files `option`'s folder lacks."""
    try:
        return page_weight(folder)
    except OSError as e:
        sys.exit(f"web_bench: {option} {folder}: {e.filename and pathlib.Path(e.filename).name}: {e.strerror}")


def page_style(folder):
    """The page's own style (its index.html's <style> element), for the anchors' pages."""
    style = re.search(r"<style>.*?</style>", (folder / "index.html").read_text(), re.S)
    if not style:
        raise Failure(f"{folder / 'index.html'} has no style for the anchors' pages")
    return style.group(0)


def anchor_folder(stack, name):
    """A temporary folder for an anchor's page, removed when `stack` closes."""
    return pathlib.Path(stack.enter_context(tempfile.TemporaryDirectory(prefix=f"quorvane-{name}-")))


def served_url(stack, folder):
    """Serves `folder` until `stack` closes; its address."""
    server = Server(folder)
    stack.callback(server.close)
    return server.url


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--build", default=str(ROOT / "build-web"))
    parser.add_argument("--page", help="a folder with the page already built, served as it is")
    parser.add_argument("--hold", type=float, default=5.0, help="seconds to hold the key wait")
    parser.add_argument("--blank", type=float, default=10.0,
                        help="seconds to measure the blank page after each run")
    parser.add_argument("--settle", type=float, default=30.0,
                        help="seconds the new browser is left on a blank page before the first run")
    parser.add_argument("--profile", type=int, metavar="N",
                        help="after the runs, profile one more and show its N busiest functions")
    parser.add_argument("--floor", action="store_true",
                        help="after each run, measure a page that only puts a canvas row at each of the run's moments")
    parser.add_argument("--jsdos", action="store_true",
                        help="after each run, measure js-dos (DOSBox in WebAssembly) pacing as many retraces")
    parser.add_argument("--against", metavar="FOLDER",
                        help="another build of the page (a commit before a change, say), played in turns with this one")
    parser.add_argument("--against-name", help="what the --against page is, in the report (default: its folder's name)")
    parser.add_argument("--screenshot", help="save the page at the first run's key wait as this PNG")
    parser.add_argument("--report", type=pathlib.Path, default=None,
                        help="write the medians as a table between this Markdown file's markers")
    args = parser.parse_args()
    commit = report.commit_measured()
    folder = pathlib.Path(args.page).resolve() if args.page else build_page(ROOT, pathlib.Path(args.build).resolve())
    against = pathlib.Path(args.against).resolve() if args.against else None
    against_name = args.against_name or (against.name if against else None)

    sizes = weigh(folder, "--page")
    against_sizes = weigh(against, "--against") if against else None
    style = page_style(folder) if args.floor or args.jsdos else None
    if args.jsdos:
        try:  # before the browser starts: npm's fetching it on first use may fail
            jsdos_page.installed()
        except Failure as e:
            sys.exit(f"web_bench: {e}")
    with contextlib.ExitStack() as pages:
        server_url = served_url(pages, folder)
        against_url = served_url(pages, against) if against else None
        browser = Browser(*WINDOW)
        pages.callback(browser.close)
        time.sleep(args.settle)
        with contextlib.ExitStack() as anchors:
            floor_url = jsdos_url = None
            if args.floor:
                moments = record_moments(browser, server_url)
                floor_folder = anchor_folder(anchors, "floor")
                (floor_folder / "index.html").write_text(FLOOR_PAGE.replace("STYLE", style))
                (floor_folder / "moments.json").write_text(json.dumps(moments))
                floor_url = served_url(anchors, floor_folder)
            if args.jsdos:
                jsdos_folder = anchor_folder(anchors, "jsdos")
                jsdos_page.write_page(jsdos_folder, style)
                jsdos_url = served_url(anchors, jsdos_folder)
            runs, againsts, floors, jsdos = [], [], [], []
            for i in range(args.runs):
                # The two builds of the page in turns, each first every other time (ABBA); then
                # the anchors.
                played = [(runs, server_url, args.screenshot if i == 0 else None)]
                if against_url:
                    played.append((againsts, against_url, None))
                for taken, url, screenshot in played[::-1] if i % 2 else played:
                    taken.append(one_run(browser, url, args.hold, args.blank, screenshot))
                if floor_url:
                    floors.append(anchor_run(browser, floor_url, args.blank, "floorDone"))
                if jsdos_url:
                    jsdos.append(jsdos_run(browser, jsdos_url, args.blank))
        if args.profile:
            profiled = io.StringIO()
            with contextlib.redirect_stdout(profiled):
                profile_run(browser, server_url, args.profile)

    def median(key, items=runs):
        return statistics.median(r[key] for r in items)

    print(f"web_bench: {args.runs} runs of the opening in headless Chromium "
          f"({os.cpu_count()} cores here, {len(os.sched_getaffinity(0))} of them this run's)")
    for name, (raw, packed) in sizes.items():
        print(f"  {name:14} {raw / 1024:7.1f} KB, gzipped {packed / 1024:6.1f} KB")
    print(f"  gzipped together {gzipped_kb(sizes):.1f} KB (budget {PAGE_BUDGET_KB} KB, goal 90 KB)")
    each = ", ".join(f"{r['first_frame_ms']:.0f}" for r in runs)
    print(f"  navigation to first frame: median {median('first_frame_ms'):.0f} ms "
          f"(runs: {each}; goal 100 ms)")
    print(f"  clock: median {median('wall_s'):.3f} s for {median('clock_s'):.3f} s of retraces "
          f"({(median('wall_s') / median('clock_s') - 1) * 100:+.3f}%); waits woke "
          f"{median('late_ms'):.2f} ms late on average; {median('late_waits'):.0f} waits met a later "
          f"retrace (the one after the key wait)")
    print(f"  frames drawn: {median('drawn'):.0f}; retraces waited before the key wait: "
          f"{median('waits_before_key'):.0f}; the backend slept {median('sleeps'):.0f} times, the "
          f"page resumed the program {median('resumes'):.0f} times")
    above, each = above_blank(runs)
    print(f"  browser CPU while playing: median {median('playing_cpu') * 100:.1f}% of one core, "
          f"{above * 100:.1f} points above the blank page after it (runs: {each}; goal 5)")
    print(f"  the canvas before the key wait: {median('puts'):.0f} puts of changed rows, {median('rows_put'):.0f} rows "
          f"together, after {median('resumes_before_key'):.0f} resumes of the program")
    print(f"  the program after the page's resumes: median {median('program_cpu') * 100:.2f}% of one core, "
          f"{median('program_ms'):.3f} ms a resume")
    print_threads("browser CPU while playing", runs)
    print(f"  browser CPU in the key wait: median {median('waiting_cpu') * 100:.2f}% of one core "
          f"(goal 0.5%); on the blank page {median('blank_cpu') * 100:.2f}%")
    floor = above_blank(floors)[0] if floors else None

    def over_floor(points):
        return f", {(points - floor) * 100:.1f} points above the floor" if floors else ""

    if againsts:
        points, each = above_blank(againsts)
        print(f"  {against_name}, played in turns with it: median {median('playing_cpu', againsts) * 100:.1f}% of one "
              f"core, {points * 100:.1f} points above the blank page (runs: {each}){over_floor(points)}; the program "
              f"{median('program_cpu', againsts) * 100:.2f}% of one core, {median('program_ms', againsts):.3f} ms a "
              f"resume; {median('puts', againsts):.0f} puts, {median('rows_put', againsts):.0f} rows, "
              f"{median('resumes_before_key', againsts):.0f} resumes before the key wait")
        print_threads(f"{against_name}'s browser CPU", againsts)
    if floors:
        each = above_blank(floors)[1]
        print(f"  the floor, a page that only puts one canvas row at each of the run's {len(moments)} "
              f"moments: median {median('playing_cpu', floors) * 100:.1f}% of one core, "
              f"{floor * 100:.1f} points above the blank page after it (runs: {each}); the opening "
              f"{(above - floor) * 100:.1f} points above the floor")
        print_threads("the floor's browser CPU", floors)
    if jsdos:
        loop, each = above_blank(jsdos)
        print(f"  js-dos {jsdos_page.VERSION}, a bare loop of {retrace_com.OPENING_RETRACES} retraces: median "
              f"{median('playing_cpu', jsdos) * 100:.1f}% of one core, {loop * 100:.1f} "
              f"points above the blank page after it (runs: {each}), the loop "
              f"{median('value', jsdos) / 1000:.2f} s"
              + (f"; the opening {above / loop:.2f}x its points" if loop > 0 else ""))
        print_threads("js-dos's browser CPU", jsdos, 4)
    if args.profile:
        print(profiled.getvalue(), end="")
    if args.report:
        measured = Measured(runs, floors, jsdos, len(moments) if floors else 0, againsts, against_name, against_sizes)
        report.replace_section(args.report, "web_bench", report_text(args, commit, sizes, measured))
    return 0


def gzipped_kb(sizes):
    """The page's five files gzipped together (page_weight's sizes), in KB."""
    return sum(packed for _, packed in sizes.values()) / 1024


@dataclasses.dataclass
class Measured:
    """The runs of a session: the opening's, its anchors' (the floor's, of `floor_moments` puts
    of a row, each a wake of its own; js-dos's) and the other build's played in turns with it."""
    runs: list
    floors: list = dataclasses.field(default_factory=list)
    jsdos: list = dataclasses.field(default_factory=list)
    floor_moments: int = 0
    againsts: list = dataclasses.field(default_factory=list)
    against_name: str = None
    against_sizes: dict = None


# The report's columns: a key of each row's cells, and its heading.
COLUMNS = [("cpu", "CPU of one core while playing"), ("above", "points above the blank page"),
           ("floor", "points above the floor"), ("program", "the program after the resumes"),
           ("resumes", "resumes before the key wait"), ("rows", "rows put before it"),
           ("wait", "CPU in the key wait"), ("first", "first frame"), ("size", "five files gzipped")]


def report_text(args, commit, sizes, measured):
    """The medians as docs/performance.md shows them: the opening (and the other build played in
    turns with it), the blank page, the floor, js-dos and the goals; the column of points above
    the floor only when the floor was measured."""
    m = measured

    def median(items, key):
        return statistics.median(r[key] for r in items)

    def cpu(items):
        points = above_blank(items)[0] * 100
        cells = {"cpu": f"{median(items, 'playing_cpu') * 100:.1f}%", "above": f"{points:.1f}"}
        if m.floors:
            cells["floor"] = f"{points - above_blank(m.floors)[0] * 100:.1f}"
        return cells

    def played(items, size):
        return {**cpu(items), "program": f"{median(items, 'program_cpu') * 100:.2f}%",
                "resumes": f"{median(items, 'resumes_before_key'):.0f}", "rows": f"{median(items, 'rows_put'):.0f}",
                "wait": f"{median(items, 'waiting_cpu') * 100:.2f}%",
                "first": f"{median(items, 'first_frame_ms'):.0f} ms", "size": size}

    rows = [("the opening", played(m.runs, f"{gzipped_kb(sizes):.1f} KB"))]
    if m.againsts:
        rows.append((f"the opening at {m.against_name}, in turns with it",
                     played(m.againsts, f"{gzipped_kb(m.against_sizes):.1f} KB" if m.against_sizes else "")))
    rows.append(("the blank page after each run", {"cpu": f"{median(m.runs, 'blank_cpu') * 100:.1f}%", "above": "0"}))
    if m.floors:
        rows.append(("the floor: one canvas row put at each of the opening's moments",
                     {**cpu(m.floors), "floor": "0", "resumes": f"{m.floor_moments}", "rows": f"{m.floor_moments}"}))
    if m.jsdos:
        rows.append((f"js-dos {jsdos_page.VERSION} (DOSBox in WebAssembly): a bare loop of "
                     f"{retrace_com.OPENING_RETRACES} retraces", cpu(m.jsdos)))
    rows.append(("goal", {"above": "5", "floor": "0.5", "wait": "0.5%", "first": "100 ms", "size": "90 KB"}))
    columns = [(key, heading) for key, heading in COLUMNS if key != "floor" or m.floors]
    options = ((" --floor" if m.floors else "") + (" --jsdos" if m.jsdos else "")
               + (" --against FOLDER" if m.againsts else ""))
    turns = ", each row's taken in turns with the others'" if options else ""
    return report.section(
        commit, f"Medians of {args.runs} runs (`bench/web_bench.py --runs {args.runs}{options}`)"
        f"{turns}; a row's points are its CPU less that of the blank page (about:blank) "
        f"shown for {args.blank:g} s after it in the same browser; {median(m.runs, 'drawn'):.0f} frames drawn.",
        ["headless Chromium", *(heading for _, heading in columns)],
        [[name, *(cells.get(key, "") for key, _ in columns)] for name, cells in rows])


if __name__ == "__main__":
    sys.exit(main())
