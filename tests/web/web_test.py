#!/usr/bin/env python3
"""The opening in a web page, played in headless Chromium and headless Firefox.

    web_test.py build SOURCE_DIR WEB_BUILD_DIR [CMAKE_OPTION]...
    web_test.py SCENARIO SOURCE_DIR WEB_BUILD_DIR REFERENCE_EXE
    web_test.py SOURCE_DIR WEB_BUILD_DIR REFERENCE_EXE [CMAKE_OPTION]...

The first builds the page with emscripten (the web preset, into WEB_BUILD_DIR, with the CMake
options given, e.g. -DQUORVANE_WERROR=ON); the second plays one SCENARIO of SCENARIOS below on
the page built there (each is a CTest test of its own, the build their fixture); the third
builds the page and plays them all. Each serves the page on 127.0.0.1 from a free port, plays it
in a headless browser (Chromium over the DevTools protocol, Firefox over WebDriver BiDi) and
checks it against the headless run (REFERENCE_EXE, tests/web/web_reference.cpp, on the same data):
  0. PageWeight: the page's five files gzipped together are within PAGE_BUDGET_KB;
  1. ShippedData: the retraces waited for before the key wait are the headless run's, and
     the canvas there is its screen pixel for pixel; a key ends the run with status 0 after the
     64 waits of the fade, on the final text screen; the program slept and was resumed only for
     the frames drawn (and a few more), not once a retrace; the run's wall time is within 0.5% of
     its last retrace's number / 70.086 Hz;
  2. DroppedData: a dropped folder with an empty story (nothing given to screen readers):
     hidden behind another tab twice (a while, then a moment), the clock pauses (the run skips
     no retraces for either time); the same checks at its key wait, which a tap during the
     banner has not answered, and where Tab and Enter work the Fullscreen button and neither
     answers the key wait; a tap on the canvas ends the run with status 0 after the fade; "Play
     again" plays the dropped data again, where F10 in the key wait shows the crt way at the
     window's size as the scaler draws it natively, and F10 again the sharp canvas;
  3. (DroppedData) a dropped zip without graphics/title.pcx, made by Info-ZIP's zip (an extra
     field in every local header): the message on the page's text screen as the headless run
     shows it, status 1, and the page says so;
  4. (DroppedData) a drop that holds no data folder (a zip with extra fields of Python's): the
     page says so, and the run goes on;
  5. RefusedDrops: zips that lie about their sizes, are too large unpacked, are broken, or hold
     names that clash or control bytes: each refused with a line that says why (its names
     quoted with control bytes escaped), over the middle of the screen, and the run goes on;
  5a. CheckedDropsAndLinks: the check in the page: a clean drop says "your opening: 3 files, 0
     problems", its panel closed; a zip linked with ?data=URL from another site that allows it
     plays, its broken story's findings in the opened panel; a link to nothing, to a site
     that does not allow it, to a redirect loop, or to an address not http(s), says why and
     plays nothing; the summary counts the opening's files (not a README beside them) and a
     line "and N more like it" as N problems, as quorvane-check does (QUORVANE_CHECK, the
     native tool); a drop made while the one before is still checked shows its findings alone;
  5b. LatestDataPlays: a zip that takes seconds to read, dropped before a small one, and a link
     whose server answers after the player dropped a zip, are left: only the latest plays; the
     page says what it reads or fetches meanwhile;
  5c. TapsBeforeTheKeyWait: taps all through a run answer nothing before the key wait;
  5d. FragmentLink: a link carrying a zip in its fragment (#data=BASE64URL) plays it as a drop
     does, the key wait's screen the headless run's, in Chromium and in Firefox;
  5e. RefusedFragments: fragments in standard base64, cut within a byte, whose zip is cut, or
     longer than a link may be, each refused with why and nothing played, in both browsers;
  5f. FragmentChanged: with ?data= beside it the fragment plays and the link is not fetched; a
     new fragment plays, a broken new one is refused and the run goes on;
  5g. StudioLink: the bar's "Studio" link, a link for screen readers, is reached by Tab in the
     key wait and followed by Enter; nothing of the studio was fetched before;
  6. OpenedAsFile: opened as a file:// address, the page says, over the middle of the screen,
     that it must be served over HTTP, and how, to a visitor and to a developer;
  and, in 1, through Chromium's accessibility tree: the screen at the shipped data's key wait is
  put in words; each line of the story with words was given, once and in order, to a polite
  live region as its crawl began; Tab reaches "Play again" at the end, where Enter plays again,
  with the live region emptied of the run before's lines;
  7. Firefox: in Firefox ESR (WebDriver BiDi over --remote-debugging-port, python3-websockets),
     the checks of 1 again;
and that nothing was left uncaught in the page, in either browser.
Needs emscripten, Chromium, Firefox and python3-websockets (dev.sh installs them); fails, never
skips, without them.
"""

import base64
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness.chromium import Browser, chromium_path  # noqa: E402
from harness.common import RETRACE_HZ, Failure, check  # noqa: E402
from harness.firefox import Firefox, firefox_path, need_websockets  # noqa: E402
from harness.page_server import PAGE_BUDGET_KB, Server, build_page, page_weight  # noqa: E402
from harness.zips import deflated, raw_zip, zip_by_info_zip, zip_of  # noqa: E402
from harness import scenarios  # noqa: E402

FADE_WAITS = 64
HIDDEN_SECONDS = 1.5  # the first time the page is hidden; then for AGAIN_HIDDEN_SECONDS
AGAIN_HIDDEN_SECONDS = 0.5


def read_ppm(path):
    data = path.read_bytes()
    fields = data.split(maxsplit=4)
    if fields[0] != b"P6" or fields[3] != b"255":
        raise Failure(f"{path} is not a binary 8-bit PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, fields[4][: width * height * 3]


class Reference:
    """The headless run on a data folder: its key wait, its end and its status."""

    def __init__(self, exe, data_dir, out_dir):
        out_dir.mkdir(parents=True, exist_ok=True)
        done = subprocess.run([str(exe), str(data_dir), str(out_dir)], capture_output=True,
                              text=True, timeout=60)
        self.status = done.returncode
        self.stdout = done.stdout
        values = dict(line.split(" ", 1) for line in (out_dir / "run.txt").read_text().splitlines())
        self.keywait_waits = int(values["keywait_waits"])
        self.final_waits = int(values["final_waits"])
        self.cursor = tuple(int(v) for v in values["cursor"].split())
        self.keywait = read_ppm(out_dir / "keywait.ppm") if self.keywait_waits >= 0 else None
        self.keywait_crt = read_ppm(out_dir / "keywait_crt.ppm") if self.keywait_waits >= 0 else None
        self.final = read_ppm(out_dir / "final.ppm")


def wait_for(browser, expression, failure, seconds=10):
    deadline = time.monotonic() + seconds
    while not browser.evaluate(expression):
        check(time.monotonic() < deadline, failure)
        time.sleep(0.05)


def differing_pixels(seen, expected, cursor=None):
    """The pixels that differ (leaving out the text cursor's lines when `cursor` is given)."""
    (w1, h1, a), (w2, h2, b) = seen, expected
    if (w1, h1) != (w2, h2):
        raise Failure(f"the canvas is {w1}x{h1}, the headless screen {w2}x{h2}")
    masked = set()
    if cursor is not None:
        row, col = cursor
        for y in (row * 16 + 13, row * 16 + 14):
            masked.update(y * w1 + col * 9 + x for x in range(9))
    return sum(1 for i in range(w1 * h1) if i not in masked and a[i * 3: i * 3 + 3] != b[i * 3: i * 3 + 3])


def data_folder(root, files):
    for name, data in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    return root


def play_shipped_data(browser, url, reference, at_key_wait=None):
    browser.navigate(url)
    start = browser.when("start")
    waited = browser.when("key-wait", timeout=90)
    check(waited["waits"] == reference.keywait_waits,
          f"the page waited for {waited['waits']} retraces before the key wait, "
          f"the headless run {reference.keywait_waits}")
    bad = differing_pixels(browser.canvas(), reference.keywait)
    check(bad == 0, f"the canvas at the key wait differs from the headless run's screen in {bad} pixels")
    if at_key_wait:
        at_key_wait()
    browser.press()
    end = browser.when("end", timeout=30)
    check(end["status"] == 0, f"the run ended with status {end['status']}")
    check(end["waits"] - waited["waits"] == FADE_WAITS,
          f"{end['waits'] - waited['waits']} waits after the key, not the fade's {FADE_WAITS}")
    bad = differing_pixels(browser.canvas(), reference.final, reference.cursor)
    check(bad == 0, f"the final screen differs from the headless run's in {bad} pixels")
    check(browser.evaluate("!document.getElementById('again').hidden"), "no 'Play again' at the end")
    check(browser.evaluate("!document.querySelector('script[src$=\"quorvane-check.js\"]')"),
          "the shipped data's run fetched the check, which only dropped data needs")
    # The program sleeps only until retraces with a new screen (a key wait's catching up with the
    # clock, the key and the end's aside): not once a retrace.
    check(end["sleeps"] <= end["drawn"] + 2 and end["resumes"] <= end["drawn"] + 4,
          f"the page slept {end['sleeps']:.0f} times and resumed {end['resumes']:.0f} times for "
          f"{end['drawn']:.0f} frames drawn in {end['waits']:.0f} waits")
    wall = (end["at"] - start["at"]) / 1000
    clock = end["retrace"] / RETRACE_HZ
    check(abs(wall - clock) <= 0.005 * clock,
          f"the run took {wall:.3f} s for {end['retrace']:.0f} retraces ({clock:.3f} s at 70.086 Hz)")
    return wall, clock, waited, end


# Records, from the start of every page loaded after it, each line the page puts in its live
# region of the program's text, with performance.now() then.
HEAR_THE_STORY = """
window.storyHeard = [];
new MutationObserver((records) => {
  for (const record of records)
    for (const node of record.addedNodes)
      if (record.target.id === 'story') window.storyHeard.push([node.textContent, performance.now()]);
}).observe(document, {childList: true, subtree: true});
"""


def crawl_starts(story):
    """The lines of `story` (bytes, as the game reads it in DOS text) that have words, each with
    the number of crawl lines before it (a line is read in pieces of 79 characters)."""
    text = story.split(b"\x1a")[0].replace(b"\r", b"").decode("latin-1")
    lines, before = [], 0
    for line in text.splitlines(keepends=True):
        words = "".join(" " if ord(c) < 32 or 127 <= ord(c) < 160 else c for c in line).strip()
        if words:
            lines.append((words, before))
        before += -(-len(line) // 79)
    return lines


def story_in_words(browser, story, start):
    """The story's lines are given to screen readers as they begin to crawl: in the page's polite
    live region, each line with words once and in order, each as the screen first changes after
    the program took it up (one step of 6 retraces for each of the 9 pixel rows of a crawl line,
    after the banner's fade of 64)."""
    label = browser.evaluate("document.getElementById('story').getAttribute('aria-label')")
    region = browser.live_region(label)
    expected = crawl_starts(story)
    check(region is not None, f"no live region {label!r} in the accessibility tree")
    role, live, lines = region
    check(live == "polite", f"the story's region is {live!r}, not polite")
    check(lines == [words for words, _ in expected],
          f"the story's region holds {lines}, not the story's lines {[w for w, _ in expected]}")
    heard = browser.evaluate("window.storyHeard")
    check([text for text, _ in heard] == lines, f"lines were added to the region as {heard}")
    worst = 0
    for (words, before), (_, at) in zip(expected, heard):
        due = start["at"] + (FADE_WAITS + 54 * before + 1) / RETRACE_HZ * 1000
        worst = max(worst, abs(at - due))
        check(abs(at - due) <= 100, f"{words!r} was given {at - due:+.0f} ms from its crawl's start")
    return worst


def key_wait_in_words(browser):
    """At the key wait the screen, to a screen reader, is what the page says it shows there."""
    said = browser.evaluate("document.querySelector('script[data-key-wait-text]').dataset.keyWaitText")
    check(bool(said), "the page has no words for the screen at the key wait")
    names = [name for role, name, _ in browser.accessible_nodes() if name and said in name]
    check(names, f"no node of the accessibility tree says {said!r}")


def keyboard_reaches_the_buttons(browser):
    """At the end "Play again" is a button of the accessibility tree that takes the focus: Tab
    brings the focus there, and Enter plays again."""
    buttons = {name: focusable for role, name, focusable in browser.accessible_nodes() if role == "button"}
    check(buttons.get("Play again") is True, f"the accessibility tree's buttons are {buttons}")
    for _ in range(4):
        if browser.evaluate("document.activeElement.id") == "again":
            break
        browser.press("Tab", "Tab", 9)
    focused = browser.evaluate("document.activeElement.id || document.activeElement.tagName")
    check(focused == "again", f"Tab does not reach 'Play again': the focus is on {focused}")
    runs = browser.evaluate("pcPage.runs")
    browser.press("Enter", "Enter", 13)
    check(browser.evaluate("pcPage.runs") == runs + 1, "Enter on 'Play again' started no run")
    # The new run's live region begins empty: the run before's lines are not read again as its.
    left = browser.evaluate("document.getElementById('story').childElementCount")
    check(left == 0, f"after 'Play again' the live region still holds {left} lines of the run before")


def buttons_take_their_keys(browser):
    """In a run's key wait Tab moves the focus to the Fullscreen button and Enter there toggles
    fullscreen; neither answers the key wait."""
    check(not browser.evaluate("document.getElementById('fullscreen').hidden"),
          "no Fullscreen button in this browser")
    for _ in range(4):
        if browser.evaluate("document.activeElement.id") == "fullscreen":
            break
        browser.press("Tab", "Tab", 9)
    focused = browser.evaluate("document.activeElement.id || document.activeElement.tagName")
    check(focused == "fullscreen", f"in the key wait Tab does not reach Fullscreen: the focus is on {focused}")
    for fullscreen in (True, False):
        browser.press("Enter", "Enter", 13)
        shown = browser.evaluate("new Promise((resolve) => setTimeout(() => resolve(document.fullscreenElement !== null), 300))")
        check(shown == fullscreen, f"Enter on the focused Fullscreen button left fullscreen {'off' if fullscreen else 'on'}")
    check(browser.evaluate("pcPage.state") == "key-wait", "Tab or Enter on a button answered the key wait")
    browser.evaluate("document.activeElement.blur()")


def play_dropped(browser, url, short, references, temp):
    # A folder that holds the data in one folder of its own, names in other cases: found as
    # --data finds them.
    data_folder(temp / "drop" / "mine", {name.upper(): data for name, data in short.items()})
    runs = browser.evaluate("pcPage.runs")
    browser.drop_folder(temp / "drop")
    check(browser.evaluate("pcPage.runs") == runs + 1,
          f"dropping a folder started no run: {browser.evaluate('document.getElementById(`status`).textContent')!r}")
    for attempt in ("tap", "play again"):
        if attempt == "tap":
            # Hidden for a while during the banner: the clock pauses, so the run skips no
            # retraces for that time and takes that much longer.
            browser.when("first-frame")
            browser.tap_canvas()  # during play: answers nothing, not even the key wait to come
            browser.hide_for(HIDDEN_SECONDS)
            browser.hide_for(AGAIN_HIDDEN_SECONDS)
        waited = browser.when("key-wait", timeout=30)
        reference = references["short"]
        check(waited["waits"] == reference.keywait_waits,
              f"{attempt}: the dropped data waited for {waited['waits']} retraces before the key wait, "
              f"the headless run {reference.keywait_waits}")
        if attempt == "tap":
            start = browser.evaluate("pcPage.moments.start")
            took = (waited["at"] - start["at"]) / 1000
            # A busy machine may make a wait meet the next retrace, but not skip the hidden time.
            skipped = waited["retrace"] - waited["waits"]
            hidden = HIDDEN_SECONDS + AGAIN_HIDDEN_SECONDS
            check(skipped < HIDDEN_SECONDS * RETRACE_HZ / 4,
                  f"after {HIDDEN_SECONDS} s and {AGAIN_HIDDEN_SECONDS} s hidden the clock jumped: retrace "
                  f"{waited['retrace']:.0f} at the key wait after {waited['waits']:.0f} waits")
            check(took >= hidden + waited["retrace"] / RETRACE_HZ - 0.05,
                  f"the run reached the key wait after {took:.3f} s, hidden for {hidden} s")
        bad = differing_pixels(browser.canvas(), reference.keywait)
        check(bad == 0, f"{attempt}: the canvas at the key wait differs in {bad} pixels")
        said = browser.evaluate("Array.from(document.getElementById('story').children, (p) => p.textContent)")
        check(said == [], f"{attempt}: an empty story, yet the page gave screen readers {said}")
        if attempt == "tap":
            time.sleep(0.5)
            check(browser.evaluate("pcPage.state === 'key-wait' && !pcPage.moments.end"),
                  "the tap during the banner answered the key wait")
            buttons_take_their_keys(browser)
            browser.tap_canvas()
        else:
            # F10 in the key wait: the crt way, drawn at once at the box's size (the whole of a
            # 1024x768 view) as the scaler draws it natively; F10 again: back to the mode's size.
            browser.page("Emulation.setDeviceMetricsOverride",
                         {"width": 1024, "height": 768, "deviceScaleFactor": 1, "mobile": False})
            browser.press("F10", "F10", 121)
            wait_for(browser, "document.getElementById('canvas').width === 1024", "the canvas never became 1024 wide")
            bad = differing_pixels(browser.canvas(), reference.keywait_crt)
            check(bad == 0, f"the crt picture at the key wait differs from the scaler's in {bad} pixels")
            check(browser.evaluate("pcPage.scaling") == "crt", "F10 did not change the page's scaling to crt")
            browser.press("F10", "F10", 121)
            wait_for(browser, "document.getElementById('canvas').width !== 1024", "F10 again kept the crt picture")
            bad = differing_pixels(browser.canvas(), reference.keywait)
            check(bad == 0, f"back in the sharp way the canvas at the key wait differs in {bad} pixels")
            browser.press("Enter", "Enter", 13)
        end = browser.when("end", timeout=30)
        check(end["status"] == 0 and end["waits"] - waited["waits"] == FADE_WAITS,
              f"{attempt}: the run ended with status {end['status']} after {end['waits'] - waited['waits']} waits")
        if attempt == "tap":
            runs = browser.evaluate("pcPage.runs")
            browser.evaluate("document.getElementById('again').click()")
            check(browser.evaluate("pcPage.runs") == runs + 1, "'Play again' started no run")



def dropped_zip_without_title(browser, short, references, temp):
    # A zip file that lacks the title picture, made by zip as a player would make it.
    missing = {name: data for name, data in short.items() if not name.startswith("graphics/")}
    missing["graphics/readme.txt"] = b"no title here\n"
    browser.drop_zip(zip_by_info_zip(data_folder(temp / "zipped", missing), temp))
    end = browser.when("end", timeout=30)
    reference = references["missing"]
    check(reference.status == 1, f"the headless run without a title ended with status {reference.status}")
    check(end["status"] == 1, f"without a title picture the page's run ended with status {end['status']}")
    bad = differing_pixels(browser.canvas(), reference.final, reference.cursor)
    check(bad == 0, f"the error's text screen differs from the headless run's in {bad} pixels")
    said = browser.evaluate("document.getElementById('status').textContent")
    check("ended with status 1" in said, f"the page says {said!r}, not that the program ended with status 1")


def drop_without_data(browser, url):
    # Nothing to play: the page says so and what runs goes on. The run is the shipped data's, which
    # lasts to its key wait: the data without a title would end by itself within seconds.
    browser.navigate(url)
    browser.when("first-frame", timeout=30)
    runs = browser.evaluate("pcPage.runs")
    # Python's zipfile writes no extra field unless asked: here an Info-ZIP timestamp (UT, 9 bytes).
    browser.drop_zip(zip_of({"notes/readme.txt": b"hello\n"}, extra=b"UT\x05\x00\x03\x00\x00\x00\x00"))
    said = browser.evaluate("document.getElementById('status').textContent")
    check("holds none of the folders FONTS, misc, graphics" in said, f"a drop without data: the page says {said!r}")
    check(browser.evaluate("pcPage.runs") == runs and still_playing(browser),
          "a drop without data stopped the run")


def said_on_page(browser):
    return browser.evaluate("document.getElementById('status').textContent")


def wrong_where_the_eye_is(browser, what):
    """What went wrong is over the middle of the screen, in letters of 16 pixels or more, in a
    live region (role status) that screen readers announce."""
    place = browser.evaluate(
        "(() => { const s = document.getElementById('status'), r = s.getBoundingClientRect();"
        " const c = document.getElementById('canvas').getBoundingClientRect();"
        " return {wrong: s.classList.contains('wrong'), role: s.getAttribute('role'),"
        " size: parseFloat(getComputedStyle(s).fontSize), width: r.width,"
        " dx: r.x + r.width / 2 - (c.x + c.width / 2), dy: r.y + r.height / 2 - (c.y + c.height / 2)}; })()")
    check(place["wrong"] and place["role"] == "status" and place["size"] >= 16 and place["width"] > 0
          and abs(place["dx"]) <= 2 and abs(place["dy"]) <= 2,
          f"{what}: the page's line is not over the middle of the screen, large and announced: {place}")


def still_playing(browser):
    """The run a refused drop must leave alone: still crawling, or, on a slow machine where the
    drops took long, come to its key wait."""
    return browser.evaluate("pcPage.state") in ("running", "key-wait")


def refused_drops(browser, url, short):
    honest = [(name.encode(), deflated(data), 8, len(data), 0) for name, data in short.items()]
    others = [e for e in honest if e[0] != b"misc/stryline"]
    story = [e for e in honest if e[0] == b"misc/stryline"]
    big = b"\n" * (80 << 20)
    cases = [
        ("an entry that unpacks to more than it says",
         others + [(b"misc/stryline", deflated(big), 8, 100, 0)],
         "misc/stryline unpacks to more than the 100 bytes it says"),
        ("an entry stored as more than it says",
         others + [(b"misc/stryline", b"x" * 1000, 0, 100, 0)],
         "misc/stryline is stored as 1000 bytes, not the 100 it says"),
        ("an honest entry over the limit",
         others + [(b"misc/stryline", deflated(big[:65 << 20]), 8, 65 << 20, 0)],
         "mydata.zip unpacks to more than 64 MB"),
        ("broken deflate data", others + [(b"misc/stryline", b"\xff" * 16, 8, 10, 0)],
         "the packed data of misc/stryline is broken"),
        ("a directory cut short", others + [(b"misc/stryline", b"", 0, 0, 0, 500)],
         "a broken central directory"),
        ("control bytes in a name", others + [(b"misc/a\x1b[31mb\x00c\xff", b"", 0, 0, 1)],
         "misc/a\\x1b[31mb\\x00c\\u{FFFD} is encrypted"),
        ("a name twice", honest + story,
         "the names misc/stryline and misc/stryline clash: they name the same file"),
        ("a name of no file", honest + [(b".", b"", 0, 0, 0)], "the name . names no file"),
        ("a file where a folder must be", honest + [(b"misc", b"", 0, 0, 0)],
         "the names misc and misc/stryline clash: one is a file, the other needs a folder of that name"),
    ]
    # The run the drops must leave alone: the shipped data's, which crawls and then waits for a
    # key however long the drops take. (The dropped run before, without a title picture, ends by
    # itself within seconds, on a busy machine while the large drops are still being read.)
    browser.navigate(url)
    browser.when("first-frame", timeout=30)
    failures = []
    for what, entries, why in cases:
        try:
            runs = browser.evaluate("pcPage.runs")
            browser.drop_zip(raw_zip(entries))
            said = browser.evaluate("document.getElementById('status').textContent")
            if not (why in said and said.startswith("Nothing to play: ")):
                failures.append(f"{what}: the page says {said!r}, not {why!r}")
            if not said.isprintable():
                failures.append(f"{what}: the page's line holds control characters: {said!r}")
            stopped = browser.evaluate("pcPage.runs") != runs or not still_playing(browser)
        except Failure as failure:
            failures.append(f"{what}: {failure}")
            stopped = True
        if stopped:
            failures.append(f"{what}: the drop stopped the run")
            browser.navigate(url)  # a fresh page for the next case
            browser.when("first-frame", timeout=30)
    check(not failures, "refused drops:\n  " + "\n  ".join(failures))
    wrong_where_the_eye_is(browser, "a refused drop")


def check_panel(browser):
    """The check's summary on its button, whether its panel is open, and the panel's lines."""
    return browser.evaluate("(() => { const b = document.getElementById('check');"
                            " const p = document.getElementById('findings');"
                            " return [b.hidden ? null : b.textContent, !p.hidden,"
                            " Array.from(p.children, (li) => li.textContent)]; })()")


def checked_drops_and_links(browser, url, short, temp):
    """The check in the page: a clean drop says so on the button, its panel closed; a drop that
    will not play as meant opens the panel with quorvane-check's lines, and counts the problems as
    it does. ?data=URL plays a zip
    from another site that allows it, with the check; one that cannot be had says why."""
    browser.drop_zip(zip_of(short))
    browser.when("first-frame", timeout=30)
    wait_for(browser, "pcPage.check && pcPage.check.done", "the check of a clean drop never ended", 30)
    summary, shown, lines = check_panel(browser)
    check(summary == "your opening: 3 files, 0 problems", f"a clean drop's check says {summary!r}")
    check(not shown and len(lines) == 4 and lines[0].startswith("FONTS/basic9.fnt: note: a font 9 pixels high"),
          f"a clean drop: panel open {shown}, lines {lines}")
    browser.evaluate("document.getElementById('check').click()")
    check(check_panel(browser)[1], "the check's button did not open its panel")
    browser.evaluate("document.getElementById('check').click()")
    check(not check_panel(browser)[1], "the check's button did not close its panel")

    # A line that stands for more ("and 2 more like it") counts them all, as quorvane-check does.
    browser.navigate(url)
    browser.drop_zip(zip_of(dict(short, **{"misc/stryline": b"x\tno end\n" * 12})))
    browser.when("first-frame", timeout=30)
    wait_for(browser, "pcPage.check && pcPage.check.done", "the check of a drop of many faults never ended", 30)
    summary, shown, lines = check_panel(browser)
    check(summary == "your opening: 3 files, 13 problems" and any(" and 2 more like it " in line for line in lines),
          f"a drop of 12 lines without glyphs: its check says {summary!r}, lines {lines}")

    broken = dict(short, **{"misc/stryline": b"x\tno end"})
    mods = data_folder(temp / "mods", {"mod.zip": zip_of(broken), "site/mod.zip": zip_of(broken)})

    def loop(handler):
        handler.send_response(302)
        handler.send_header("Location", "/loop.zip")
        handler.end_headers()

    elsewhere, closed = Server(mods, allow_others=True, routes={"/loop.zip": loop}), Server(mods / "site")
    try:
        browser.navigate(url + "?data=" + urllib.parse.quote(elsewhere.url + "mod.zip", safe=""))
        browser.when("first-frame", timeout=30)
        wait_for(browser, "pcPage.check && pcPage.check.done", "the check of a linked zip never ended", 30)
        summary, shown, lines = check_panel(browser)
        check(summary == "your opening: 3 files, 2 problems", f"a linked zip's check says {summary!r}")
        check(shown and any(line.startswith("misc/stryline:1: warning: the font has no glyph for tab (09) at column 2")
                            for line in lines),
              f"a linked zip with a broken story: panel open {shown}, lines {lines}")
        check(still_playing(browser), "the linked zip does not play")
        for address, why in ((elsewhere.url + "none.zip", "cannot be fetched (HTTP 404"),
                             (closed.url + "mod.zip", "another site must allow it"),
                             (elsewhere.url + "loop.zip", "cannot be fetched (its redirects never end)"),
                             ("javascript:alert(1)", "cannot be fetched (it is a javascript: address, not http(s))"),
                             ((temp / "mods" / "mod.zip").as_uri(), "it is a file: address, not http(s)")):
            browser.navigate(url + "?data=" + urllib.parse.quote(address, safe=""))
            browser.evaluate("new Promise((resolve) => { const poll = () => pcPage.lastDrop ?"
                             " pcPage.lastDrop.then(resolve) : setTimeout(poll, 20); poll(); })", timeout=60)
            said = browser.evaluate("document.getElementById('status').textContent")
            check(said.startswith("Nothing to play: ") and why in said, f"?data={address}: the page says {said!r}")
            check(browser.evaluate("pcPage.runs") == 0, f"?data={address} started a run")
    finally:
        elsewhere.close()
        closed.close()


def checked_counts(browser, short, temp):
    """The check's summary counts as quorvane-check does: the opening's files alone (not a README
    beside them), and a line "and N more like it" as N problems."""
    browser.drop_folder(data_folder(temp / "with-readme" / "mine", dict(short, **{"README.txt": b"read me\n"})).parent)
    wait_for(browser, "pcPage.check && pcPage.check.done", "the check of a folder with a README never ended", 30)
    summary = check_panel(browser)[0]
    check(summary.startswith("your opening: 3 files, "), f"a folder with a README beside its data: {summary!r}")

    # A story of many lines the font cannot draw: the check reports some, and "and N more like it".
    tabs = dict(short, **{"misc/stryline": b"a\tb\n" * 40})
    folder = data_folder(temp / "tabs", tabs)
    tool = os.environ.get("QUORVANE_CHECK")
    check(tool and os.access(tool, os.X_OK), f"QUORVANE_CHECK names no quorvane-check to compare with: {tool!r}")
    out = subprocess.run([tool, str(folder)], capture_output=True, text=True, timeout=60).stdout
    check(" more like it" in out, f"quorvane-check gave no 'more like it' line for 40 tabs:\n{out}")
    problems = int(out.strip().splitlines()[-1].rsplit(": ", 1)[1].split()[0])
    browser.drop_zip(zip_of(tabs))
    wait_for(browser, "pcPage.check && pcPage.check.done", "the check of a story of tabs never ended", 30)
    summary = check_panel(browser)[0]
    check(summary == f"your opening: 3 files, {problems} problems",
          f"quorvane-check counts {problems} problems, the page says {summary!r}")


def drop_while_checked(browser, folder, short):
    """A drop made while the one before it is still checked has only its own findings in the
    panel. The check's wasm is served half a second late, so that the first drop's check is
    still to come when the second drop, a stored zip read at once, starts its run."""
    def late_wasm(handler):
        time.sleep(0.5)
        data = (folder / "quorvane-check.wasm").read_bytes()
        handler.send_response(200)
        handler.send_header("Content-Type", "application/wasm")
        handler.send_header("Content-Length", str(len(data)))
        handler.end_headers()
        handler.wfile.write(data)

    server = Server(folder, routes={"/quorvane-check.wasm": late_wasm})
    try:
        browser.navigate(server.url)
        browser.when("first-frame", timeout=30)
        browser.drop_zip(zip_of(short))
        wait_for(browser, "pcPage.check && pcPage.check.done", "the check of a clean drop never ended", 30)
        clean = check_panel(browser)[2]
        stored = raw_zip([(name.encode(), data, 0, len(data), 0) for name, data in short.items()])
        broken = zip_of(dict(short, **{"misc/stryline": b"a\tb\n" * 40}))
        # The second drop is made as soon as the first has started its run.
        browser.evaluate(
            "(async () => { const drop = (text) => { const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));"
            " const transfer = new DataTransfer(); transfer.items.add(new File([bytes], 'my.zip'));"
            " document.getElementById('canvas').dispatchEvent(new DragEvent('drop', {bubbles: true, cancelable: true, dataTransfer: transfer}));"
            " return pcPage.lastDrop; };"
            f" await drop({json.dumps(base64.b64encode(broken).decode())}); const runs = pcPage.runs;"
            f" await drop({json.dumps(base64.b64encode(stored).decode())}); return pcPage.runs === runs + 1; }})()")
        wait_for(browser, "pcPage.check && pcPage.check.done", "the check of the second drop never ended", 30)
        time.sleep(1.5)  # for what the first's check would still add
        summary, shown, lines = check_panel(browser)
        check(summary == "your opening: 3 files, 0 problems" and lines == clean,
              f"a drop checked while the one before was: {summary!r}, lines {lines[:8]}, not {clean}")
    finally:
        server.close()


def latest_data_plays(browser, url, short, temp):
    """Only the latest drop or link starts a run: a zip that takes seconds to read (thousands of
    entries beside the opening), dropped before a small one, is left when it is read; so is a
    linked zip whose server answers after the player has dropped one. While either is read or
    fetched, the page says so."""
    browser.navigate(url)
    browser.when("first-frame", timeout=30)
    runs = browser.evaluate("pcPage.runs")
    slow = zip_of(dict(short, **{f"misc/more/{n}": b"" for n in range(6000)}))
    browser.drop_zip(slow, "slow.zip", wait=False)
    browser.evaluate("window.slow = window.dropped, true")
    check(said_on_page(browser) == "Reading what was dropped ...",
          f"while a large zip is read the page says {said_on_page(browser)!r}")
    browser.drop_zip(zip_of(short))
    check(browser.evaluate("pcPage.runs") == runs + 1 and browser.evaluate("pcPage.dropped.length") == 3,
          "the small zip dropped after the large one does not play")
    browser.evaluate("window.slow", timeout=120)
    check(browser.evaluate("pcPage.runs") == runs + 1 and browser.evaluate("pcPage.dropped.length") == 3,
          "the large zip dropped before the small one started a run once it was read")

    late = zip_of(dict(short, **{"misc/late": b"late\n"}))

    def answer_late(handler):
        time.sleep(3)
        handler.send_response(200)
        handler.send_header("Content-Type", "application/zip")
        handler.send_header("Content-Length", str(len(late)))
        handler.end_headers()
        handler.wfile.write(late)

    server = Server(temp, allow_others=True, routes={"/late.zip": answer_late})
    try:
        link = server.url + "late.zip"
        browser.navigate(url + "?data=" + urllib.parse.quote(link, safe=""))
        wait_for(browser, "pcPage.lastDrop !== null", "the page never began to fetch its link", 30)
        browser.evaluate("window.link = pcPage.lastDrop, true")
        check(said_on_page(browser) == f"Fetching {link} (given up after 60 s) ...",
              f"while the link's server is slow the page says {said_on_page(browser)!r}")
        browser.drop_zip(zip_of(short))
        check(browser.evaluate("pcPage.runs") == 1, "the drop made while a link was fetched does not play")
        browser.evaluate("window.link", timeout=60)
        check(browser.evaluate("pcPage.runs") == 1 and browser.evaluate("pcPage.dropped.length") == 3,
              "the linked zip that came after the player's drop started a run")
        check(still_playing(browser) and said_on_page(browser) == "",
              f"the late link stopped the drop's run, or said {said_on_page(browser)!r}")
    finally:
        server.close()


def taps_before_the_key_wait(browser, short):
    """Taps on the canvas all through a run, the title's fade and its end included, answer
    nothing before the key wait."""
    browser.drop_zip(zip_of(short))
    browser.evaluate("(() => { const canvas = document.getElementById('canvas'); const tap = () => {"
                     " if (pcPage.state !== 'running') return;"
                     " canvas.dispatchEvent(new PointerEvent('pointerdown', {bubbles: true, cancelable: true}));"
                     " setTimeout(tap, 1); }; tap(); return true; })()")
    browser.when("key-wait", timeout=30)
    time.sleep(0.5)
    check(browser.evaluate("pcPage.state === 'key-wait' && !pcPage.moments.end"),
          "taps before the key wait answered it")
    browser.tap_canvas()
    end = browser.when("end", timeout=30)
    check(end["status"] == 0, f"the tap in the key wait ended the run with status {end['status']}")


def fragment_of(data):
    """The address's fragment that carries the zip `data`: base64url, without padding."""
    return "#data=" + base64.urlsafe_b64encode(data).decode().rstrip("=")


def settled(browser):
    """Waits for what the address gave the page to be played or refused."""
    browser.evaluate("new Promise((resolve) => { const poll = () => pcPage.lastDrop ?"
                     " pcPage.lastDrop.then(resolve) : setTimeout(poll, 20); poll(); })", timeout=60)


def fragment_plays(browser, url, short, reference):
    """A link that carries the opening in its fragment plays it as a dropped zip plays: the key
    wait after the headless run's retraces, its screen pixel for pixel."""
    browser.navigate(url + fragment_of(zip_of(short)))
    waited = browser.when("key-wait", timeout=60)
    check(browser.evaluate("pcPage.dropped && pcPage.dropped.length") == 3,
          f"the fragment's zip was not played: the page says {said_on_page(browser)!r}")
    check(waited["waits"] == reference.keywait_waits,
          f"the fragment's data waited for {waited['waits']} retraces before the key wait, "
          f"the headless run {reference.keywait_waits}")
    bad = differing_pixels(browser.canvas(), reference.keywait)
    check(bad == 0, f"the fragment's run at the key wait differs from the headless run's screen in {bad} pixels")


def fragments_refused(browser, url, short):
    """A fragment that is not base64url, is cut, or carries more than a link may is refused
    with its reason, over the middle of the screen, and nothing plays."""
    carried = fragment_of(zip_of(short))
    cases = [
        ("standard base64", "#data=" + base64.b64encode(b"\xfb\xff" + zip_of(short)).decode(),
         "the link's data is not base64url (\"+\" at character 1)"),
        ("a zip cut short", carried[:-40],  # whole bytes, the directory's end cut off
         "the link's data is not a zip file this page can read (no end of its central directory)"),
        ("cut within a byte", carried[:len("#data=") + 4 * 1000 + 1],
         "the link's data is not base64url (4001 characters are no whole number of bytes)"),
        ("more than a link carries", "#data=" + "A" * 200000,
         "the link's data is more than the 128 KB a link may carry: publish the zip and link it with ?data="),
    ]
    failures = []
    for what, fragment, why in cases:
        browser.navigate("about:blank")
        browser.navigate(url + fragment)
        settled(browser)
        said = said_on_page(browser)
        if said != f"Nothing to play: {why}.":
            failures.append(f"{what}: the page says {said!r}, not {why!r}")
        if browser.evaluate("pcPage.runs") != 0:
            failures.append(f"{what}: a run was started")
    check(not failures, "refused fragments:\n  " + "\n  ".join(failures))
    wrong_where_the_eye_is(browser, "a refused fragment")


def fragment_changed(browser, url, short, temp):
    """A new fragment plays what it carries; a broken one is refused and leaves the run; a link
    that gives both ?data= and #data= plays the fragment and fetches nothing."""
    asked = []

    def record(handler):
        asked.append(handler.path)
        handler.send_response(404)
        handler.end_headers()

    server = Server(temp, allow_others=True, routes={"/mod.zip": record})
    try:
        link = urllib.parse.quote(server.url + "mod.zip", safe="")
        browser.navigate(url + "?data=" + link + fragment_of(zip_of(short)))
        browser.when("first-frame", timeout=30)
        check(browser.evaluate("pcPage.runs") == 1 and browser.evaluate("pcPage.dropped.length") == 3,
              f"with ?data= and #data= the fragment did not play: the page says {said_on_page(browser)!r}")
        check(asked == [], f"with the fragment given the page fetched its ?data= link: {asked}")
        other = dict(short, **{"misc/stryline": b"Another story\r\n"})
        browser.evaluate(f"location.hash = {json.dumps(fragment_of(zip_of(other)))}, true")
        wait_for(browser, "pcPage.runs === 2", "a new fragment started no run", 30)
        story = browser.evaluate("new TextDecoder().decode(pcPage.dropped.find(([n]) => n === 'misc/stryline')[1])")
        check(story == "Another story\r\n", f"the new fragment's run plays the story {story!r}")
        browser.evaluate("location.hash = '#data=not+base64url', true")
        wait_for(browser, "document.getElementById('status').textContent !== ''", "a broken new fragment said nothing", 30)
        said = said_on_page(browser)
        check(said == "Nothing to play: the link's data is not base64url (\"+\" at character 4).",
              f"a broken new fragment: the page says {said!r}")
        check(browser.evaluate("pcPage.runs") == 2 and still_playing(browser), "a broken new fragment stopped the run")
    finally:
        server.close()


def studio_link(browser, url):
    """The bar's link to the studio: a link for screen readers, reached by Tab while the run
    waits for a key, followed by Enter (which does not go to the run); nothing of the studio is
    fetched before."""
    browser.navigate(url)
    browser.when("key-wait", timeout=90)
    links = [(name, focusable) for role, name, focusable in browser.accessible_nodes() if role == "link"]
    check(links == [("Studio", True)], f"the accessibility tree's links are {links}")
    fetched = browser.evaluate("performance.getEntriesByType('resource').map((e) => e.name)"
                               ".concat(Array.from(document.querySelectorAll('link'), (l) => l.href))"
                               ".filter((name) => /studio/i.test(name))")
    check(fetched == [], f"the player fetched or announced the studio's files: {fetched}")
    for _ in range(6):
        if browser.evaluate("document.activeElement.id") == "studio":
            break
        browser.press("Tab", "Tab", 9)
    focused = browser.evaluate("document.activeElement.id || document.activeElement.tagName")
    check(focused == "studio", f"Tab does not reach the studio's link: the focus is on {focused}")
    with browser.lock:
        browser.events = [e for e in browser.events if e.get("method") != "Page.loadEventFired"]
    browser.press("Enter", "Enter", 13)
    try:
        browser.wait_event("Page.loadEventFired", timeout=30)
    except Failure:
        raise Failure("Enter on the focused studio's link led nowhere") from None
    where = browser.evaluate("location.pathname")
    check(where == "/studio.html", f"Enter on the studio's link led to {where!r}")


def opened_as_file(browser, folder):
    """Opened from the disk rather than served, the page says how to serve it."""
    browser.navigate((folder / "index.html").as_uri())
    said = browser.evaluate("new Promise((resolve) => { const poll = () => {"
                            " const text = document.getElementById('status').textContent;"
                            " if (text) resolve(text); else setTimeout(poll, 20); }; poll(); })")
    check("must be served over HTTP" in said and "published address" in said and "python3 -m http.server" in said
          and "./dev.sh serve" in said, f"opened as a file, the page says {said!r}")
    wrong_where_the_eye_is(browser, "opened as a file")


class Scenario:
    """What a scenario has at hand: the page's folder, a temporary folder, the headless runs it
    is checked against (made as they are asked for), a server of the page and a browser."""

    def __init__(self, source, folder, reference_exe, temp):
        self.source, self.folder, self.reference_exe, self.temp = source, folder, reference_exe, temp
        self.server = Server(folder)
        self.browser = None
        shipped = source / "data"
        font = (shipped / "FONTS/basic9.fnt").read_bytes()
        self.story = (shipped / "misc/stryline").read_bytes()
        title = (shipped / "graphics/title.pcx").read_bytes()
        self.short = {"FONTS/basic9.fnt": font, "misc/stryline": b"", "graphics/title.pcx": title}
        self.data = {"shipped": shipped,
                     "short": lambda: data_folder(temp / "short", self.short),
                     "missing": lambda: data_folder(temp / "missing", {
                         "FONTS/basic9.fnt": font, "misc/stryline": b"",
                         "graphics/readme.txt": b"no title here\n"})}
        self.made = {}

    def reference(self, name):
        if name not in self.made:
            data = self.data[name]
            self.made[name] = Reference(self.reference_exe, data if isinstance(data, pathlib.Path) else data(),
                                        self.temp / f"ref-{name}")
        return self.made[name]

    def references(self, *names):
        return {name: self.reference(name) for name in names}

    def open(self, kind):
        self.browser = kind()
        return self.browser

    def playing(self):
        """Chromium on the page, the shipped data's run past its first frame."""
        browser = self.open(Browser)
        browser.navigate(self.server.url)
        browser.when("first-frame", timeout=30)
        return browser

    def close(self):
        if self.browser:
            self.browser.close()
        self.server.close()


def nothing_uncaught(browser, where=""):
    check(not browser.exceptions, f"the page raised{where} {browser.exceptions}")


def scenario_page_weight(run):
    weight = sum(packed for _, packed in page_weight(run.folder).values())
    check(weight <= PAGE_BUDGET_KB * 1024,
          f"the page's five files are {weight / 1024:.1f} KB gzipped together, "
          f"over its budget of {PAGE_BUDGET_KB} KB")
    return f"the page's five files: {weight / 1024:.1f} KB gzipped together (budget {PAGE_BUDGET_KB} KB)"


def scenario_shipped_data(run):
    browser = run.open(Browser)
    wall, clock, waited, end = play_shipped_data(browser, run.server.url, run.reference("shipped"))
    nothing_uncaught(browser)
    return (f"the shipped data's run took {wall:.3f} s, {clock:.3f} s on the retrace clock; "
            f"key wait at retrace {waited['retrace']:.0f} after {waited['waits']:.0f} waits, "
            f"{end['late']:.0f} waits met a later retrace; {end['drawn']:.0f} frames drawn, "
            f"{end['resumes']:.0f} resumes")


def scenario_story_in_words(run):
    browser = run.open(Browser)
    browser.page("Page.addScriptToEvaluateOnNewDocument", {"source": HEAR_THE_STORY})
    worst = []

    def at_key_wait():
        key_wait_in_words(browser)
        worst.append(story_in_words(browser, run.story, browser.evaluate("pcPage.moments.start")))

    play_shipped_data(browser, run.server.url, run.reference("shipped"), at_key_wait)
    nothing_uncaught(browser)
    return (f"each story line given to screen readers within {worst[0]:.0f} ms of its crawl's start, "
            f"and the key wait's screen in words")


def scenario_play_again_by_keyboard(run):
    browser = run.open(Browser)
    play_shipped_data(browser, run.server.url, run.reference("shipped"))
    keyboard_reaches_the_buttons(browser)
    nothing_uncaught(browser)
    return "at the end Tab reaches 'Play again', Enter plays again with an empty live region"


def scenario_dropped_data(run):
    browser = run.playing()
    play_dropped(browser, run.server.url, run.short, run.references("short"), run.temp)
    nothing_uncaught(browser)
    return "a dropped folder plays, pauses behind another tab, ends by a tap and plays again; the crt way by F10"


def scenario_dropped_zip_without_title(run):
    browser = run.playing()
    dropped_zip_without_title(browser, run.short, run.references("missing"), run.temp)
    nothing_uncaught(browser)
    return "a dropped zip without the title picture ends with the program's error screen, status 1"


def scenario_drop_without_data(run):
    browser = run.open(Browser)
    drop_without_data(browser, run.server.url)
    nothing_uncaught(browser)
    return "a drop that holds no data says so, and the run goes on"


def scenario_refused_drops(run):
    browser = run.open(Browser)
    refused_drops(browser, run.server.url, run.short)
    nothing_uncaught(browser)
    return "drops the page cannot take are refused, each saying why, and the run goes on"


def scenario_checked_drops_and_links(run):
    browser = run.playing()
    checked_drops_and_links(browser, run.server.url, run.short, run.temp)
    nothing_uncaught(browser)
    return "dropped and linked data checked in the page; links that cannot be had say why"


def scenario_checked_counts(run):
    browser = run.playing()
    checked_counts(browser, run.short, run.temp)
    nothing_uncaught(browser)
    return "the check's problems and the opening's files counted as quorvane-check counts them"


def scenario_drop_while_checked(run):
    browser = run.playing()
    drop_while_checked(browser, run.folder, run.short)
    nothing_uncaught(browser)
    return "a second drop while the first is checked shows only its own findings"


def scenario_latest_data_plays(run):
    browser = run.open(Browser)
    latest_data_plays(browser, run.server.url, run.short, run.temp)
    nothing_uncaught(browser)
    return "only the latest drop or link plays; while one is read or fetched the page says so"


def scenario_taps_before_the_key_wait(run):
    browser = run.playing()
    taps_before_the_key_wait(browser, run.short)
    nothing_uncaught(browser)
    return "taps before the key wait answer nothing; one in it goes on"


def in_both_browsers(run, play):
    """`play(browser)` in Chromium, then in Firefox; what the page raised in either fails it."""
    for kind, where in ((Browser, ""), (Firefox, " in Firefox")):
        browser = run.open(kind)
        try:
            play(browser)
        except Failure as failure:
            raise Failure(f"{where.strip() or 'in Chromium'}: {failure}") from None
        nothing_uncaught(browser, where)
        browser.close()
        run.browser = None


def scenario_fragment_link(run):
    reference = run.reference("short")
    in_both_browsers(run, lambda browser: fragment_plays(browser, run.server.url, run.short, reference))
    return (f"a link carrying a zip of {len(fragment_of(zip_of(run.short)))} characters in its fragment "
            f"plays it as the headless run does, in Chromium and Firefox")


def scenario_refused_fragments(run):
    in_both_browsers(run, lambda browser: fragments_refused(browser, run.server.url, run.short))
    return "fragments not base64url, cut, or too long are refused with why, in Chromium and Firefox"


def scenario_fragment_changed(run):
    browser = run.open(Browser)
    fragment_changed(browser, run.server.url, run.short, run.temp)
    nothing_uncaught(browser)
    return "a new fragment plays, a broken one is refused; a fragment comes before ?data="


def scenario_studio_link(run):
    browser = run.open(Browser)
    studio_link(browser, run.server.url)
    nothing_uncaught(browser)
    return "the studio's link is reached by Tab, followed by Enter, and fetched nothing before"


def scenario_opened_as_file(run):
    opened_as_file(run.open(Browser), run.folder)
    return "opened as a file, the page says it must be served, and how"


def scenario_firefox(run):
    browser = run.open(Firefox)
    wall, clock, waited, end = play_shipped_data(browser, run.server.url, run.reference("shipped"))
    nothing_uncaught(browser, " in Firefox")
    return (f"in Firefox the run took {wall:.3f} s, {clock:.3f} s on the retrace clock; "
            f"{end['late']:.0f} waits met a later retrace; {end['drawn']:.0f} frames drawn, "
            f"{end['resumes']:.0f} resumes")


# Each is a CTest test of its own (tests/CMakeLists.txt), on the page that the build step made.
SCENARIOS = {
    "PageWeight": scenario_page_weight,
    "ShippedData": scenario_shipped_data,
    "StoryInWords": scenario_story_in_words,
    "PlayAgainByKeyboard": scenario_play_again_by_keyboard,
    "DroppedData": scenario_dropped_data,
    "DroppedZipWithoutTitle": scenario_dropped_zip_without_title,
    "DropWithoutData": scenario_drop_without_data,
    "RefusedDrops": scenario_refused_drops,
    "CheckedDropsAndLinks": scenario_checked_drops_and_links,
    "CheckedCounts": scenario_checked_counts,
    "DropWhileChecked": scenario_drop_while_checked,
    "LatestDataPlays": scenario_latest_data_plays,
    "TapsBeforeTheKeyWait": scenario_taps_before_the_key_wait,
    "FragmentLink": scenario_fragment_link,
    "RefusedFragments": scenario_refused_fragments,
    "FragmentChanged": scenario_fragment_changed,
    "StudioLink": scenario_studio_link,
    "OpenedAsFile": scenario_opened_as_file,
    "Firefox": scenario_firefox,
}


def main():
    args = sys.argv[1:]
    if len(args) >= 3 and args[0] == "build":
        # The page alone, for the scenarios to share.
        try:
            chromium_path()
            firefox_path()
            need_websockets()
            build_page(pathlib.Path(args[1]).resolve(), pathlib.Path(args[2]).resolve(), args[3:])
        except Failure as failure:
            print(f"FAILED: {failure}", file=sys.stderr)
            return 1
        print("web: the page is built")
        return 0
    names = list(SCENARIOS)
    if args and args[0] in SCENARIOS:
        names, args = [args[0]], args[1:]
        if len(args) != 3:
            sys.exit(__doc__)
    elif len(args) < 3:
        sys.exit(__doc__)
    source, build, reference_exe = (pathlib.Path(a).resolve() for a in args[:3])
    try:
        if len(names) > 1:
            chromium_path()
            firefox_path()
            need_websockets()
            build_page(source, build, args[3:])
        elif not (build / "index.html").is_file():
            raise Failure(f"no page in {build}: build it first (web_test.py build SOURCE_DIR {build})")
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    failed = 0
    for name in names:
        with tempfile.TemporaryDirectory(prefix="quorvane-web-") as temp:
            if not scenarios.play("web", name, SCENARIOS[name],
                                  lambda: Scenario(source, build, reference_exe, pathlib.Path(temp))):
                failed += 1
    if failed:
        return 1
    print("web: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
