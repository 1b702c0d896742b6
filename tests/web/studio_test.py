#!/usr/bin/env python3
"""The studio beside the web player (studio.html), in headless Chromium and Firefox.

    studio_test.py SCENARIO SOURCE_DIR WEB_BUILD_DIR REFERENCE_EXE

Plays one SCENARIO of SCENARIOS below on the studio built in WEB_BUILD_DIR (with the page, by
web_test.py's build step, the CTest fixture web_page), served on 127.0.0.1, through the page's
drivers (tests/harness), against the headless desktop run of the same data (REFERENCE_EXE,
tests/web/studio_reference.cpp: a digest of each new screen from a scene to the key wait):
  TypedStory (and in Firefox): a story typed into the editor plays from the crawl, each picture
    on the studio's screen a screen of the headless run of the same files, in its order, up to
    the title's key wait; the check's finding of a byte the font lacks stands beside its line,
    in quorvane-check's words (QUORVANE_CHECK, the native tool), and the byte is marked;
  DownloadedZip (and in Firefox): the zip the studio downloads unpacks (Python's zipfile, which
    checks every entry's CRC) to the opening's files, laid out as the shipped data, and the
    desktop's headless run of the unpacked folder shows the studio's frames;
  ShareLinkPlays (and in Firefox): the studio's share link, opened in the player, plays the studio's opening;
    a link too large for a fragment says to publish the zip instead, and makes no link;
  TitleFromPng (and in Firefox): a 320x200 PNG chosen in the picture pane gives, byte for byte,
    the PCX quorvane-pcx topcx --title gives for it (QUORVANE_PCX, the native tool), and the
    title then plays from it;
  FontFromBdf (and in Firefox): a BDF font chosen in the font pane is compiled as quorvane-font compiles it
    (QUORVANE_FONT), its specimen shown, and the crawl plays with it; a broken BDF is refused
    in the tool's words in the font's pane;
  FittedPicture: a picture of another size padded: its bars colour 0 in the PCX, black in the
    preview; a rising mask fitted as it is, its light pixels in the colours that rise last;
  OpenedZip (and in Firefox): a player's zip opens in the studio (the player's zip reader and names' rules), the
    shipped files kept for what it lacks; a broken one is refused in words and changes nothing;
  PictureRefused: a file that is no picture is refused in words in the picture's pane;
  ControlsByKeyboard: every control of the studio has a name for screen readers and Tab
    reaches each of them;
and that nothing was left uncaught in the page.
Needs Chromium, Firefox and python3-websockets (dev.sh installs them); fails, never skips.
"""

import base64
import io
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness.chromium import Browser  # noqa: E402
from harness.common import check  # noqa: E402
from harness.firefox import Firefox, need_websockets  # noqa: E402
from harness.page_server import Server  # noqa: E402
from harness.pictures import pcx_pixels, png_of  # noqa: E402
from harness.zips import zip_of  # noqa: E402
from harness import scenarios  # noqa: E402
from web_test import data_folder, wait_for  # noqa: E402

OPENING = ("FONTS/basic9.fnt", "misc/stryline", "graphics/title.pcx")
# A story typed as a modder types one: its second line holds an e acute, which the shipped
# font has no glyph for.
TYPED = "A lamp on the rock.\nThe s\u00e9a calls.\n\n"
# As the studio keeps it: with the line ends of the story it replaced, the shipped one's CR LF.
TYPED_BYTES = TYPED.replace("\n", "\r\n").encode("latin-1")


def type_story(browser, text):
    """Selects the editor's whole text and types `text` over it, key by key in Firefox (Enter
    for a line end), as one insertion in Chromium."""
    browser.evaluate("(() => { const a = document.getElementById('story'); a.focus(); a.select(); return true; })()")
    if isinstance(browser, Firefox):
        actions = []
        for c in text:
            value = "\ue007" if c == "\n" else c
            actions += [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]
        browser.call("input.performActions", {"context": browser.context,
                                              "actions": [{"type": "key", "id": "keyboard", "actions": actions}]})
    else:
        browser.page("Input.insertText", {"text": text})


def files_of(browser):
    """The opening's files as the studio holds them: {name: bytes}."""
    got = browser.evaluate("Object.fromEntries(studioPage.entries().map(([n, b]) => [n, btoa(String.fromCharCode(...b))]))")
    return {name: base64.b64decode(data) for name, data in got.items()}


def reference_frames(run, folder, scene):
    out = run.temp / f"frames-{scene}-{folder.name}.txt"
    done = subprocess.run([str(run.reference_exe), str(folder), scene, str(out)], capture_output=True, text=True,
                          timeout=60)
    check(done.returncode == 0, f"the headless run of {folder} ended with status {done.returncode}: {done.stderr}")
    return [line.split()[1] for line in out.read_text().splitlines()]


def run_to_key_wait(browser, run_number, seconds=60):
    """Waits for run `run_number` (or a later one) to come to its key wait; its frames."""
    wait_for(browser, f"studioPage.runs >= {run_number} && studioPage.state === 'key-wait'",
             f"run {run_number} never came to its key wait: {browser.evaluate('studioPage.state')}", seconds)
    return browser.evaluate("studioPage.frames.slice()")


def same_frames(seen, expected, what):
    """The studio's pictures are the headless run's new screens in order: all of them, but
    for ones a late wait went past (a busy machine may meet a later retrace), never a picture
    of its own; and the last, at the key wait, the same."""
    at = 0
    for n, digest in enumerate(seen):
        while at < len(expected) and expected[at] != digest:
            at += 1
        check(at < len(expected), f"{what}: picture {n} of the studio's ({digest}) is none of the headless run's "
                                  f"new screens in order ({len(seen)} pictures, {len(expected)} screens)")
        at += 1
    check(seen and seen[-1] == expected[-1], f"{what}: the studio's last picture is not the headless run's at its key wait")
    check(len(seen) >= 0.9 * len(expected), f"{what}: {len(seen)} pictures of the headless run's {len(expected)}")


class Run:
    def __init__(self, source, folder, reference_exe, temp):
        self.source, self.folder, self.reference_exe, self.temp = source, folder, reference_exe, temp
        self.server = Server(folder)
        self.browser = None
        self.shipped = {name: (source / "data" / name).read_bytes() for name in OPENING}

    def studio(self, kind=Browser):
        """The studio open in a browser of `kind`, its first run (the shipped opening) begun."""
        self.browser = kind()
        self.browser.navigate(self.server.url + "studio.html?frames")
        wait_for(self.browser, "studioPage.runs === 1 && studioPage.moments['first-frame'] !== undefined",
                 "the studio's first run never drew a frame", 30)
        return self.browser

    def close(self):
        if self.browser:
            self.browser.close()
        self.server.close()


def native(variable, what):
    tool = os.environ.get(variable)
    check(tool and os.access(tool, os.X_OK), f"{variable} names no {what} to compare with: {tool!r}")
    return tool


def typed_story(run, kind):
    browser = run.studio(kind)
    runs = browser.evaluate("studioPage.runs")
    type_story(browser, TYPED)
    seen = run_to_key_wait(browser, runs + 1)
    files = files_of(browser)
    check(files["misc/stryline"] == TYPED_BYTES, f"the studio holds the story {files['misc/stryline']!r}")
    folder = data_folder(run.temp / "typed", files)
    same_frames(seen, reference_frames(run, folder, "crawl"), "the typed story")
    # The check's words of line 2, beside it, as quorvane-check prints them.
    out = subprocess.run([native("QUORVANE_CHECK", "quorvane-check"), str(folder)], capture_output=True, text=True,
                         timeout=60).stdout
    prefix = str(folder) + "/"
    expected = [line.removeprefix(prefix) for line in out.splitlines() if line.startswith(prefix + "misc/stryline:2: ")]
    check(expected, f"quorvane-check finds nothing on line 2:\n{out}")
    wait_for(browser, "studioPage.checked && studioPage.checked.some((l) => l.startsWith('misc/stryline:2: '))",
             "the studio's check never found line 2's byte")
    rows = browser.evaluate("Array.from(document.getElementById('story-backdrop').children, (row) =>"
                            " [row.className, (row.querySelector('.said') || {}).textContent || '',"
                            " Array.from(row.querySelectorAll('mark'), (m) => m.textContent).join('')])")
    listed = browser.evaluate("Array.from(document.querySelectorAll('#story-findings button'), (b) => b.textContent)")
    check(all(line in listed for line in expected), f"the story's findings are {listed}, not quorvane-check's {expected}")
    words = [line.split(": ", 1)[1] for line in expected]
    check(rows[1][0] == "problem" and all(w in rows[1][1] for w in words) and rows[1][2] == "\u00e9",
          f"line 2 of the editor shows {rows[1]}, not quorvane-check's {words} and its e acute marked")
    check(rows[0] == ["", "", ""], f"line 1, which has no finding, shows {rows[0]}")
    return browser, seen, files


def scenario_typed_story(run, kind=Browser):
    browser, seen, _ = typed_story(run, kind)
    check(not browser.exceptions, f"the studio raised {browser.exceptions}")
    return f"a typed story played from the crawl as the headless run does ({len(seen)} pictures), its finding beside line 2"


def scenario_downloaded_zip(run, kind=Browser):
    browser, seen, files = typed_story(run, kind)
    browser.evaluate("document.getElementById('download').click(), true")
    wait_for(browser, "studioPage.lastZip !== undefined", "the download made no zip")
    zip_bytes = base64.b64decode(browser.evaluate("btoa(String.fromCharCode(...studioPage.lastZip))"))
    with zipfile.ZipFile(io.BytesIO(zip_bytes)) as archive:
        bad = archive.testzip()
        check(bad is None, f"the zip's entry {bad} does not unpack to its checksum")
        check(archive.namelist() == list(OPENING), f"the zip holds {archive.namelist()}, not {list(OPENING)}")
        archive.extractall(run.temp / "unzipped")
    unzipped = run.temp / "unzipped"
    check(all((unzipped / name).read_bytes() == files[name] for name in OPENING),
          "the unpacked zip's files are not the studio's")
    same_frames(seen, reference_frames(run, unzipped, "crawl"), "the downloaded zip on the desktop")
    said = browser.evaluate("document.getElementById('keep-messages').textContent")
    check("opening.zip" in said, f"after the download the studio says {said!r}")
    check(not browser.exceptions, f"the studio raised {browser.exceptions}")
    return f"the downloaded zip ({len(zip_bytes)} bytes) unpacks to the studio's files and plays its frames headless"


def scenario_share_link_plays(run, kind=Browser):
    browser = run.studio(kind)
    runs = browser.evaluate("studioPage.runs")
    type_story(browser, TYPED)
    wait_for(browser, f"studioPage.runs > {runs}", "the typed story started no run")
    files = files_of(browser)
    browser.evaluate("document.getElementById('make-link').click(), true")
    wait_for(browser, "document.getElementById('share-link').value !== ''", "the studio made no link")
    link = browser.evaluate("document.getElementById('share-link').value")
    check(link.startswith(run.server.url + "index.html#data="), f"the share link is {link[:80]!r}")
    browser.navigate("about:blank")
    browser.navigate(link)
    browser.when("first-frame", timeout=30)
    played = browser.evaluate("pcPage.dropped && Object.fromEntries(pcPage.dropped.map(([n, b]) =>"
                              " [n, btoa(String.fromCharCode(...b))]))")
    check(played and {n: base64.b64decode(d) for n, d in played.items()} == files,
          f"the player plays {sorted(played or {})}, not the studio's opening")
    # An opening too large for a link: the studio says to publish its zip, and gives no link.
    browser.navigate(run.server.url + "studio.html")
    wait_for(browser, "studioPage.runs === 1", "the studio did not start again")
    noise = base64.b64encode(os.urandom(200 * 1024)).decode()
    browser.evaluate(f"studioPage.files.set('misc/stryline', Uint8Array.from(atob({json.dumps(noise)}), (c) => c.charCodeAt(0))),"
                     " document.getElementById('make-link').click(), true")
    wait_for(browser, "document.getElementById('keep-messages').textContent !== ''", "a large opening: nothing said")
    said = browser.evaluate("document.getElementById('keep-messages').textContent")
    check("?data=" in said and browser.evaluate("document.getElementById('share-link').value") == "",
          f"a large opening: the studio says {said!r}")
    check(not browser.exceptions, f"the page raised {browser.exceptions}")
    return f"the share link ({len(link)} characters) plays the studio's opening in the player; a large one says to publish"


def choose_file(browser, input_id, name, data):
    """Chooses a file in the file input `input_id`, as the file dialog does."""
    encoded = base64.b64encode(data).decode()
    browser.evaluate(
        "(() => { const bytes = Uint8Array.from(atob(" + json.dumps(encoded) + "), (c) => c.charCodeAt(0));"
        " const transfer = new DataTransfer(); transfer.items.add(new File([bytes], " + json.dumps(name) + "));"
        f" const input = document.getElementById({json.dumps(input_id)}); input.files = transfer.files;"
        " input.dispatchEvent(new Event('change', {bubbles: true})); return true; })()")


def pane_said(browser, box):
    return browser.evaluate(f"document.getElementById({json.dumps(box)}).textContent")


def scenario_picture_refused(run):
    browser = run.studio()
    choose_file(browser, "picture-file", "holiday.jpg", b"this is no picture at all\n" * 10)
    wait_for(browser, "document.getElementById('picture-messages').textContent.includes('error')",
             "a file that is no picture: nothing said in the picture's pane")
    said = pane_said(browser, "picture-messages")
    check("holiday.jpg is not a picture this browser can read" in said, f"the picture's pane says {said!r}")
    check(files_of(browser)["graphics/title.pcx"] == run.shipped["graphics/title.pcx"],
          "a refused picture changed the title")
    check(not browser.exceptions, f"the studio raised {browser.exceptions}")
    return "a file that is no picture is refused in words in the picture's pane"


def scenario_controls_by_keyboard(run):
    browser = run.studio()
    controls = browser.evaluate(
        "Array.from(document.querySelectorAll('button[id], input, textarea, canvas[tabindex]'), (e) => e.id || e.value)")
    nodes = browser.accessible_nodes()
    roles = ("button", "textbox", "radio", "canvas", "generic")
    unnamed = [(role, name) for role, name, focusable in nodes if focusable and role in roles and not name]
    check(not unnamed, f"controls without a name for screen readers: {unnamed}")
    reached = []
    browser.evaluate("document.activeElement.blur(), true")
    for _ in range(3 * len(controls)):
        browser.press("Tab", "Tab", 9)
        focused = browser.evaluate("document.activeElement.id || document.activeElement.value || ''")
        if focused and focused not in reached:
            reached.append(focused)
    # The radio group is one stop, as a group of radios is; the arrow keys move within it.
    missed = [c for c in controls if c not in reached and c not in ("pad", "stretch")]
    check(not missed, f"Tab never reaches {missed} (it reaches {reached})")
    # Enter on the focused "Play from the title" plays the title.
    runs = browser.evaluate("studioPage.runs")
    browser.evaluate("document.getElementById('play-title').focus(), true")
    browser.press("Enter", "Enter", 13)
    check(browser.evaluate(f"studioPage.runs === {runs + 1} && studioPage.scene === 'title'"),
          "Enter on 'Play from the title' played nothing")
    browser.evaluate("studioPage.when('key-wait')", timeout=30)
    browser.evaluate("document.getElementById('screen').focus(), true")
    browser.press("Enter", "Enter", 13)
    browser.evaluate("studioPage.when('end')", timeout=30)
    check(not browser.exceptions, f"the studio raised {browser.exceptions}")
    return f"Tab reaches each of the studio's {len(controls)} controls, each named; Enter plays and answers the key wait"


def canvas_rgb(browser, canvas_id):
    value = browser.evaluate(
        f"(() => {{ const c = document.getElementById({json.dumps(canvas_id)});"
        " const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; let s = '';"
        " for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);"
        " return btoa(s); })()")
    return base64.b64decode(value)


def made_titles(browser):
    return browser.evaluate("studioPage.pictureCount || 0")


def title_made(browser, before):
    """Waits for the picture's pane to make a title after `before` (made_titles) were made."""
    wait_for(browser, f"document.getElementById('picture-messages').textContent.includes('error') ||"
             f" (studioPage.pictureCount || 0) > {before}", "the picture made no title", 30)
    said = pane_said(browser, "picture-messages")
    check("error" not in said, f"the picture's pane says {said!r}")


def scenario_title_from_png(run, kind=Browser):
    browser = run.studio(kind)
    # A gradient with a lettered band in white, so that the title's colours (157-175 held, 255
    # raised) have pixels to act on.
    picture = png_of(320, 200, lambda x, y: (255, 255, 255) if 90 <= y < 110 and x % 7 < 4
                     else (x * 255 // 319, y * 255 // 199, (x ^ y) & 255))
    (run.temp / "picture.png").write_bytes(picture)
    tool = native("QUORVANE_PCX", "quorvane-pcx")
    done = subprocess.run([tool, "topcx", "--title", str(run.temp / "picture.png"), str(run.temp / "tool.pcx")],
                          capture_output=True, text=True, timeout=60)
    check(done.returncode == 0, f"quorvane-pcx refused the picture: {done.stderr}")
    before = made_titles(browser)
    choose_file(browser, "picture-file", "picture.png", picture)
    title_made(browser, before)
    made = files_of(browser)["graphics/title.pcx"]
    expected = (run.temp / "tool.pcx").read_bytes()
    check(made == expected, f"the studio's PCX ({len(made)} bytes) is not quorvane-pcx's ({len(expected)} bytes)")
    # Played from the title, the studio shows the headless run's screens of the same files; its
    # preview is the title's screen at the key wait.
    runs = browser.evaluate("studioPage.runs")
    browser.evaluate("document.getElementById('play-title').click(), true")
    seen = run_to_key_wait(browser, runs + 1)
    folder = data_folder(run.temp / "titled", dict(run.shipped, **{"graphics/title.pcx": made}))
    same_frames(seen, reference_frames(run, folder, "title"), "the title from the PNG")
    check(canvas_rgb(browser, "title-preview") == canvas_rgb(browser, "screen"),
          "the title's preview differs from the screen at the title's key wait")
    check(not browser.exceptions, f"the studio raised {browser.exceptions}")
    return f"a 320x200 PNG gave quorvane-pcx's PCX byte for byte ({len(made)} bytes), which played from the title"


def scenario_fitted_picture(run):
    browser = run.studio()
    # A wide picture padded: bars above and below, colour 0 in the PCX, black in the preview.
    picture = png_of(400, 150, lambda x, y: (200, 120 + y % 100, 40 + x % 200))
    before = made_titles(browser)
    browser.evaluate("document.querySelector('input[name=fit][value=pad]').click(), true")
    choose_file(browser, "picture-file", "wide.png", picture)
    title_made(browser, before)
    pcx = files_of(browser)["graphics/title.pcx"]
    pixels = pcx_pixels(pcx)
    # 400x150 fitted whole into 320x240 is 320x120, squeezed to 100 rows: rows 50 to 149.
    check(all(p == 0 for p in pixels[:50 * 320] + pixels[150 * 320:]), "the padded picture's bars are not colour 0")
    check(all(p != 0 for p in pixels[50 * 320:150 * 320]), "the padded picture has colour 0 inside its box")
    preview = canvas_rgb(browser, "title-preview")
    check(preview[:3 * 320 * 50] == bytes(3 * 320 * 50), "the preview's top bar is not black")
    # A rising mask, fitted as the picture is: its light band (the picture's rows 60 to 89, the
    # screen's 90 to 109) rises last, in entries 157-175, and nothing else does.
    before = made_titles(browser)
    choose_file(browser, "rising-file", "mask.png", png_of(400, 150, lambda x, y: (255,) * 3 if 60 <= y < 90 else (0,) * 3))
    title_made(browser, before)
    pixels = pcx_pixels(files_of(browser)["graphics/title.pcx"])
    rising = [y for y in range(200) if any(157 <= p <= 175 for p in pixels[y * 320:(y + 1) * 320])]
    check(all(157 <= p <= 175 for p in pixels[92 * 320:108 * 320]) and rising and 89 <= rising[0] and rising[-1] <= 110,
          f"the mask's band rises in rows {rising[:3]}...{rising[-3:]}, not 90 to 109")
    check(not browser.exceptions, f"the studio raised {browser.exceptions}")
    return "a 400x150 picture padded: bars of colour 0 around the box of rows 50-149; a mask's band rises last"


def without_lower_case(bdf):
    """A BDF font's text without the glyphs of codes 97 to 122, its count of glyphs told so."""
    head, rest = bdf.split("STARTCHAR", 1)
    glyphs = ["STARTCHAR" + g for g in ("STARTCHAR" + rest).split("STARTCHAR")[1:]]
    tail = glyphs[-1].split("ENDCHAR\n", 1)
    glyphs[-1], end = tail[0] + "ENDCHAR\n", tail[1]
    kept = [g for g in glyphs if not 97 <= int(g.split("ENCODING ", 1)[1].split()[0]) <= 122]
    head = "\n".join(f"CHARS {len(kept)}" if line.startswith("CHARS ") else line for line in head.split("\n"))
    return (head + "".join(kept) + end).encode("latin-1")


def scenario_font_from_bdf(run, kind=Browser):
    browser = run.studio(kind)
    # The shipped font's source without its lower-case letters: a font that is not the shipped one.
    bdf = without_lower_case((run.source / "data-src" / "fonts" / "6x9.bdf").read_text("latin-1"))
    tool = native("QUORVANE_FONT", "quorvane-font")
    (run.temp / "font.bdf").write_bytes(bdf)
    done = subprocess.run([tool, "compile", str(run.temp / "font.bdf"), str(run.temp / "tool.fnt")],
                          capture_output=True, text=True, timeout=60)
    check(done.returncode == 0, f"quorvane-font refused the font: {done.stderr}")
    runs = browser.evaluate("studioPage.runs")
    choose_file(browser, "font-file", "font.bdf", bdf)
    wait_for(browser, f"studioPage.runs > {runs} || document.getElementById('font-messages').textContent.includes('error')",
             "the font played no crawl", 30)
    fnt = (run.temp / "tool.fnt").read_bytes()
    check(fnt != run.shipped["FONTS/basic9.fnt"], "the font without lower case compiles to the shipped one")
    check(files_of(browser)["FONTS/basic9.fnt"] == fnt, "the studio's font is not quorvane-font's")
    # The editor marks the story's lower-case letters as bytes the font has no glyph for.
    wait_for(browser, "document.querySelectorAll('#story-backdrop mark').length > 100",
             "the editor marks no letter the new font lacks")
    wait_for(browser, "document.getElementById('specimen').naturalWidth > 0", "no specimen of the font shown")
    # A broken font: refused in the tool's words, in the font's pane; the font before kept.
    broken = b"STARTFONT 2.1\nFONT broken\n"
    (run.temp / "broken.bdf").write_bytes(broken)
    done = subprocess.run([tool, "compile", str(run.temp / "broken.bdf"), str(run.temp / "broken.fnt")],
                          capture_output=True, text=True, timeout=60)
    words = done.stderr.strip().split(": ", 1)[1].replace(str(run.temp / "broken.bdf"), "")
    check(done.returncode != 0 and words, f"quorvane-font took the broken font: {done.stderr}")
    choose_file(browser, "font-file", "broken.bdf", broken)
    wait_for(browser, "document.getElementById('font-messages').textContent.includes('error')",
             "a broken font: nothing said in the font's pane")
    said = pane_said(browser, "font-messages")
    check(words in said, f"a broken font: the pane says {said!r}, not quorvane-font's {words!r}")
    check(files_of(browser)["FONTS/basic9.fnt"] == (run.temp / "tool.fnt").read_bytes(),
          "a broken font changed the font")
    check(not browser.exceptions, f"the studio raised {browser.exceptions}")
    return "a BDF font compiled as quorvane-font compiles it, its specimen shown; a broken one refused in its words"


def scenario_opened_zip(run, kind=Browser):
    browser = run.studio(kind)
    # A player's zip of one folder holding a story alone: opened with the shipped font and title.
    story = b"Opened from a zip.\n\n"
    runs = browser.evaluate("studioPage.runs")
    choose_file(browser, "opening-file", "mod.zip", zip_of({"mod/MISC/STRYLINE": story}))
    wait_for(browser, f"studioPage.runs > {runs}", "the opened zip played nothing")
    files = files_of(browser)
    check(files == dict(run.shipped, **{"misc/stryline": story}), "the opened zip's story is not the studio's")
    check(browser.evaluate("document.getElementById('story').value") == story.decode(),
          "the editor does not show the opened story")
    said = pane_said(browser, "keep-messages")
    check("the shipped FONTS/basic9.fnt, graphics/title.pcx kept" in said, f"after opening the studio says {said!r}")
    # A broken zip is refused in words, with the player's reason, and changes nothing.
    runs = browser.evaluate("studioPage.runs")
    whole = zip_of({"misc/stryline": b"cut short\n"})
    choose_file(browser, "opening-file", "broken.zip", whole[:20] + whole[-22:])
    wait_for(browser, "document.getElementById('keep-messages').textContent.includes('Nothing opened')",
             "a broken zip: nothing said")
    said = pane_said(browser, "keep-messages")
    check("broken.zip is not a zip file this page can read" in said, f"a broken zip: the studio says {said!r}")
    check(browser.evaluate("studioPage.runs") == runs and files_of(browser) == files, "a broken zip changed the opening")
    check(not browser.exceptions, f"the studio raised {browser.exceptions}")
    return "a player's zip opens in the studio, the shipped files kept for what it lacks; a broken one is refused"


def in_firefox(scenario):
    return lambda run: scenario(run, Firefox)


# Each is a CTest test of its own (tests/CMakeLists.txt), on the page that web_test.py's build made.
SCENARIOS = {
    "TypedStory": scenario_typed_story,
    "TypedStoryFirefox": in_firefox(scenario_typed_story),
    "DownloadedZip": scenario_downloaded_zip,
    "DownloadedZipFirefox": in_firefox(scenario_downloaded_zip),
    "ShareLinkPlays": scenario_share_link_plays,
    "ShareLinkPlaysFirefox": in_firefox(scenario_share_link_plays),
    "TitleFromPng": scenario_title_from_png,
    "TitleFromPngFirefox": in_firefox(scenario_title_from_png),
    "FittedPicture": scenario_fitted_picture,
    "FontFromBdf": scenario_font_from_bdf,
    "FontFromBdfFirefox": in_firefox(scenario_font_from_bdf),
    "OpenedZip": scenario_opened_zip,
    "OpenedZipFirefox": in_firefox(scenario_opened_zip),
    "PictureRefused": scenario_picture_refused,
    "ControlsByKeyboard": scenario_controls_by_keyboard,
}


def main():
    args = sys.argv[1:]
    if len(args) != 4 or args[0] not in SCENARIOS:
        sys.exit(__doc__)
    name = args[0]
    source, build, reference_exe = (pathlib.Path(a).resolve() for a in args[1:])
    if not (build / "studio.html").is_file():
        print(f"FAILED: no studio in {build}: build the page first (web_test.py build SOURCE_DIR {build})",
              file=sys.stderr)
        return 1
    def make_run(temp):
        if name.endswith("Firefox"):
            need_websockets()
        return Run(source, build, reference_exe, temp)

    with tempfile.TemporaryDirectory(prefix="quorvane-studio-") as temp:
        return 0 if scenarios.play("studio", name, SCENARIOS[name], lambda: make_run(pathlib.Path(temp))) else 1


if __name__ == "__main__":
    sys.exit(main())
