#!/usr/bin/env python3
"""The studio beside the web page, in headless Chromium: how soon the crawl plays again after a
keystroke, and what the studio weighs.

    bench/studio_bench.py [--edits N] [--build build-web | --page FOLDER] [--report FILE]

Builds the page into the build folder (as ./dev.sh web does), or takes the one built in --page
FOLDER, serves it on 127.0.0.1 and opens studio.html in a 1280x720 window. After its first run
(the shipped opening from the crawl) has drawn, it makes N edits of the story, each one
character typed at its end a second after the last, and reports their medians:
  - keystroke to crawl: from the keystroke (the editor's input event) to the first frame of the
    run it started, on the canvas (goal: 200 ms), and its two parts: the pause the editor waits
    for the typing to stop, and the run's start (a fresh instance of the program's module on the
    wasm compiled once, the studio's files written into it, to its first frame);
  - the studio's weight, its files gzipped (-9) as bench/web_bench.py weighs the page's: its own
    (studio.html, studio.js) and the shipped opening it starts from (studio-data/), fetched when
    it opens; the tools' module (quorvane-studio.js, .wasm), fetched at the first picture or
    font; and the player's program and check that it runs, which a visitor of the player has
    fetched already.
  - how near the page's fitting (the browser's resampling) comes to quorvane-pcx's (libvips'
    Lanczos): a 1000x700 picture of gradients and fine stripes made into the title by each, with
    --fit crop and with pad; the mean difference of their pixels' colours, and the share of
    pixels within 16 levels in each of red, green and blue (both are quantised, each by
    libimagequant, so the two differ a little even where the fitting is the same).
With --report FILE (docs/performance.md) it also writes them as a table between the lines
<!-- studio_bench --> and <!-- /studio_bench --> of FILE, headed by the commit and the machine.
Needs emscripten and Chromium; dev.sh installs them.
"""

import argparse
import base64
import gzip
import json
import subprocess
import tempfile
import os
import pathlib
import statistics
import sys
import time

import report

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))
from harness.chromium import Browser  # noqa: E402
from harness.common import Failure  # noqa: E402
from harness.page_server import Server, build_page  # noqa: E402
from harness.pictures import pcx_rgb, png_of  # noqa: E402

WINDOW = (1280, 720)
GOAL_MS = 200
# The studio's files as it fetches them: when it opens, at the first picture or font, and those
# it shares with the player.
WEIGHTS = (
    ("the studio itself, fetched when it opens", ("studio.html", "studio.js", "studio-data/FONTS/basic9.fnt",
                                                  "studio-data/misc/stryline", "studio-data/graphics/title.pcx")),
    ("the tools' module, fetched at the first picture or font", ("quorvane-studio.js", "quorvane-studio.wasm")),
    ("the player's program and check, which it runs", ("quorvane.js", "quorvane.wasm", "quorvane.data",
                                                       "quorvane-check.js", "quorvane-check.wasm")),
)


def weights(folder):
    """(what, bytes, bytes gzipped) of each group of WEIGHTS."""
    out = []
    for what, names in WEIGHTS:
        data = [(folder / name).read_bytes() for name in names]
        out.append((what, sum(len(d) for d in data), sum(len(gzip.compress(d, 9)) for d in data)))
    return out


def wait_for(browser, expression, what, seconds=30):
    deadline = time.monotonic() + seconds
    while not browser.evaluate(expression):
        if time.monotonic() > deadline:
            raise Failure(f"{what} within {seconds} s")
        time.sleep(0.01)


def one_edit(browser):
    """Types one character at the story's end; the times of what followed, in ms."""
    runs = browser.evaluate("studioPage.runs")
    browser.evaluate("(() => { const a = document.getElementById('story'); a.focus();"
                     " a.setSelectionRange(a.value.length, a.value.length); return true; })()")
    browser.page("Input.insertText", {"text": "x"})
    wait_for(browser, f"studioPage.runs > {runs} && studioPage.moments['first-frame'] !== undefined",
             "the edit's run drew no frame")
    times = browser.evaluate("({edited: studioPage.editedAt, told: studioPage.toldAt, started: studioPage.startedAt,"
                             " drawn: studioPage.moments['first-frame'].at})")
    return {"crawl_ms": times["drawn"] - times["edited"], "pause_ms": times["told"] - times["edited"],
            "start_ms": times["drawn"] - times["started"]}


def test_picture(x, y):
    """A picture with what resampling changes: smooth gradients, and stripes finer than the screen's pixels."""
    if 300 <= y < 400 and (x // 3) % 2:
        return (250, 250, 240)
    return (x * 255 // 999, y * 255 // 699, (x + y) * 255 // 1698)


def fitted_near(browser, tool, work):
    """{fit: (mean difference, share within 16 levels)} of the studio's title and the tool's."""
    picture = png_of(1000, 700, test_picture)
    (work / "picture.png").write_bytes(picture)
    out = {}
    for fit in ("crop", "pad"):
        done = subprocess.run([tool, "topcx", "--title", "--fit", fit, str(work / "picture.png"), str(work / f"{fit}.pcx")],
                              capture_output=True, text=True, timeout=120)
        if done.returncode != 0:
            raise Failure(f"quorvane-pcx refused the picture: {done.stderr}")
        before = browser.evaluate("studioPage.files.get('graphics/title.pcx').length + ':' + studioPage.pictureCount")
        encoded = base64.b64encode(picture).decode()
        browser.evaluate(
            f"document.querySelector('input[name=fit][value={fit}]').click(),"
            " (() => { const bytes = Uint8Array.from(atob(" + json.dumps(encoded) + "), (c) => c.charCodeAt(0));"
            " const transfer = new DataTransfer(); transfer.items.add(new File([bytes], 'picture.png'));"
            " const input = document.getElementById('picture-file'); input.files = transfer.files;"
            " input.dispatchEvent(new Event('change', {bubbles: true})); return true; })()")
        wait_for(browser, "studioPage.files.get('graphics/title.pcx').length + ':' + studioPage.pictureCount !== "
                 + json.dumps(before), "the studio made no title of the picture", 60)
        mine = base64.b64decode(browser.evaluate("btoa(String.fromCharCode(...studioPage.files.get('graphics/title.pcx')))"))
        a, b = pcx_rgb(mine), pcx_rgb((work / f"{fit}.pcx").read_bytes())
        differences = [sum(abs(p - q) for p, q in zip(x, y)) / 3 for x, y in zip(a, b)]
        within = sum(1 for x, y in zip(a, b) if all(abs(p - q) <= 16 for p, q in zip(x, y))) / len(a)
        out[fit] = (statistics.mean(differences), within)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--edits", type=int, default=9, help="edits of the story measured (default 9)")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--build", default="build-web", help="the web build's folder, built first (default build-web)")
    where.add_argument("--page", default=None, help="the folder of a page already built, measured as it is")
    parser.add_argument("--pcx", default=str(ROOT / "build" / "tools" / "pcx" / "quorvane-pcx"),
                        help="the native quorvane-pcx whose fitting the page's is compared with")
    parser.add_argument("--report", type=pathlib.Path, default=None,
                        help="write the medians as a table between this Markdown file's markers")
    args = parser.parse_args()
    commit = report.commit_measured()
    folder = pathlib.Path(args.page).resolve() if args.page else build_page(ROOT, pathlib.Path(args.build).resolve())
    sizes = weights(folder)
    server = Server(folder)
    browser = Browser(*WINDOW)
    try:
        browser.navigate(server.url + "studio.html")
        wait_for(browser, "studioPage.moments['first-frame'] !== undefined", "the studio's first run drew no frame")
        edits = []
        for _ in range(args.edits):
            time.sleep(1)
            edits.append(one_edit(browser))
        with tempfile.TemporaryDirectory(prefix="quorvane-studio-bench-") as work:
            near = fitted_near(browser, args.pcx, pathlib.Path(work))
    finally:
        browser.close()
        server.close()

    def median(key):
        return statistics.median(e[key] for e in edits)

    print(f"studio_bench: {args.edits} edits of the story in headless Chromium ({os.cpu_count()} cores here)")
    each = ", ".join(f"{e['crawl_ms']:.0f}" for e in edits)
    print(f"  keystroke to crawl: median {median('crawl_ms'):.0f} ms (edits: {each}; goal {GOAL_MS} ms): "
          f"the typing's pause {median('pause_ms'):.0f} ms, the run's start to its first frame "
          f"{median('start_ms'):.0f} ms")
    for what, raw, packed in sizes:
        print(f"  {what}: {raw / 1024:.1f} KB, gzipped {packed / 1024:.1f} KB")
    for fit, (mean, within) in near.items():
        print(f"  --fit {fit}: the page's title and quorvane-pcx's differ by {mean:.1f} levels of 255 on average; "
              f"{within * 100:.1f}% of their pixels are within 16 levels")
    if args.report:
        rows = [["keystroke to the crawl's first frame", f"{median('crawl_ms'):.0f} ms", f"{GOAL_MS} ms"],
                ["of which the typing's pause", f"{median('pause_ms'):.0f} ms", ""],
                ["of which the run's start", f"{median('start_ms'):.0f} ms", ""]]
        rows += [[f"{what}, gzipped", f"{packed / 1024:.1f} KB", ""] for what, _, packed in sizes]
        rows += [[f"--fit {fit}: the page's title against quorvane-pcx's", f"{mean:.1f} levels of 255 apart on average, "
                  f"{within * 100:.1f}% of pixels within 16", ""] for fit, (mean, within) in near.items()]
        report.replace_section(args.report, "studio_bench", report.section(
            commit, f"Medians of {args.edits} edits (`bench/studio_bench.py --edits {args.edits}`).",
            ["studio.html in headless Chromium", "measured", "goal"], rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
