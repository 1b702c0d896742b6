#!/usr/bin/env python3
"""js-dos, DOSBox built for WebAssembly, set up as the page's anchor: a page that plays RETRACE.COM in it.

    bench/jsdos_page.py

installed() gives the folders of js-dos's player and of its emulators (the js-dos and emulators
packages of the npm registry, at the versions pinned below), fetching them with `npm pack` on
first use into a cache folder outside the repository ($XDG_CACHE_HOME/quorvane/, ~/.cache/quorvane/
when it is not set): only the two packages' tarballs, checked against the digests pinned here and
unpacked, no script of theirs run and nothing else installed (js-dos's player is one script with
its libraries built in). write_page() makes the folder a page is served from: an index.html of the
opening's layout (its own style, taken from the opening's page) whose #screen box holds js-dos's
player, the bundle (a zip: RETRACE.COM and .jsdos/dosbox.conf, whose autoexec runs it and then
says so), and links to the two packages' folders. Run as a script, it only fetches them.
"""

import base64
import hashlib
import io
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

import retrace_com

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))
from harness.common import Failure  # noqa: E402

# The packages, each at the version pinned and with its tarball's digest (npm's "integrity").
# js-dos 8.4.1 carries emulators 8.4.1 inside it too; the emulators package's own files are served.
PACKAGES = {
    "js-dos": ("8.4.1", "sha512-rnFHQ/XFfodmmOFABNW7rql5K/qQTfKoCgkEJTKatLLIrB80mhUVZxxkwA7MbXLCRp54kbrhkhJLbPOxkLIktg=="),
    "emulators": ("8.4.1", "sha512-IeuVaXpbUTefnVaYQ7HQYVijCODey/vpvDLx4Rvgau4vo+5TX/Y9zjHiiFJPxzQplCs/+IUkjj0cM2u8gfe0rA=="),
}
# What each package must hold for the page.
NEEDED = {"js-dos": ("js-dos.js", "js-dos.css"), "emulators": ("emulators.js", "wdosbox.js", "wdosbox.wasm")}
VERSION = PACKAGES["js-dos"][0]

# The line the bundle's autoexec prints when RETRACE.COM has ended.
ENDED = "quorvane-bench: the retrace loop ended"

PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>js-dos anchor</title>
<link rel="stylesheet" href="js-dos/js-dos.css"><script src="js-dos/js-dos.js"></script>
STYLE</head>
<body><div id="screen"></div>
<script>
'use strict';
// jsdosLoop.started: the moment the loop set mode 13h (320x200); jsdosLoop.ended: the
// milliseconds from then until the autoexec said it had ended.
window.jsdosLoop = {};
let began = null, ended = null;
jsdosLoop.started = new Promise((done) => { began = done; });
jsdosLoop.ended = new Promise((done) => { ended = done; });
let from = null;
Dos(document.getElementById('screen'), {
  url: 'retrace.jsdos', pathPrefix: 'emulators/', autoStart: true, kiosk: true, noCursor: true,
  renderBackend: 'canvas', renderAspect: 'Fit', imageRendering: 'pixelated', volume: 0,
  onEvent: (event, ci) => {
    if (event !== 'ci-ready') return;
    ci.events().onFrameSize((width, height) => {
      if (from === null && width === 320 && height === 200) { from = performance.now(); began(from); }
    });
    ci.events().onStdout((text) => {
      if (from !== null && text.includes(ENDED)) ended(performance.now() - from);
    });
  },
});
</script></body></html>
"""


def cache_folder():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return pathlib.Path(base) / "quorvane" / f"js-dos-{VERSION}"


def integrity(data):
    return "sha512-" + base64.b64encode(hashlib.sha512(data).digest()).decode()


def package_dist(folder, name):
    return folder / name / "package" / "dist"


def complete(folder):
    return all((package_dist(folder, name) / f).is_file() for name, files in NEEDED.items() for f in files)


def npm_error(text):
    """The line of npm's errors that says what went wrong (its error's own, else the first)."""
    lines = [line.removeprefix("npm error").strip() for line in text.splitlines() if line.startswith("npm error")]
    lines = [line for line in lines if line and not line.startswith("at ")]
    return next((line for line in lines if "Error" in line), lines[0] if lines else text.strip()[-300:])


def unpack(data, folder):
    """Unpacks a tarball's folders and files into `folder` (its links and devices left out: npm's
    tarballs have none); a path that would lead out of it is refused."""
    with tarfile.open(fileobj=io.BytesIO(data)) as archive:
        for member in archive.getmembers():
            path = pathlib.PurePosixPath(member.name)
            if path.is_absolute() or ".." in path.parts:
                raise Failure(f"a package's tarball holds {member.name!r}, which leads out of its folder")
            if member.isdir():
                (folder / path).mkdir(parents=True, exist_ok=True)
            elif member.isfile():
                (folder / path).parent.mkdir(parents=True, exist_ok=True)
                (folder / path).write_bytes(archive.extractfile(member).read())


def fetch(folder):
    """Packs the pinned packages with npm into `folder`, each checked and unpacked in its own
    subfolder; the tarballs are removed after."""
    npm = shutil.which("npm")
    if not npm:
        raise Failure("npm is missing: js-dos comes from the npm registry (./dev.sh bench installs npm)")
    specs = [f"{name}@{version}" for name, (version, _) in PACKAGES.items()]
    try:
        done = subprocess.run([npm, "pack", *specs, "--json", "--pack-destination", str(folder)], cwd=folder,
                              capture_output=True, text=True, timeout=600)
    except subprocess.TimeoutExpired:
        raise Failure(f"npm pack {' '.join(specs)} took over 10 minutes: is the npm registry reachable?") from None
    if done.returncode != 0:
        raise Failure(f"npm could not fetch {' '.join(specs)} (is the npm registry reachable?): "
                      f"{npm_error(done.stderr)}")
    for packed in json.loads(done.stdout):
        name = packed["name"]
        tarball = folder / packed["filename"]
        data = tarball.read_bytes()
        if integrity(data) != PACKAGES[name][1]:
            raise Failure(f"npm's {packed['filename']} is not the tarball pinned in {__file__}: "
                          f"its digest is {integrity(data)}")
        unpack(data, folder / name)
        tarball.unlink()


def installed():
    """The folders of js-dos's player and of the emulators' files, fetched on first use."""
    folder = cache_folder()
    if not complete(folder):
        folder.parent.mkdir(parents=True, exist_ok=True)
        print(f"jsdos_page: fetching js-dos {VERSION} and its emulators with npm into {folder}", flush=True)
        temp = pathlib.Path(tempfile.mkdtemp(prefix=f".{folder.name}-", dir=folder.parent))
        try:
            fetch(temp)
            if not complete(temp):
                raise Failure(f"js-dos {VERSION}'s packages lack one of the files the page needs: {NEEDED}")
            shutil.rmtree(folder, ignore_errors=True)
            os.replace(temp, folder)
        finally:
            shutil.rmtree(temp, ignore_errors=True)
    return package_dist(folder, "js-dos"), package_dist(folder, "emulators")


def bundle(retraces):
    """A js-dos bundle: RETRACE.COM, and DOSBox's settings whose autoexec runs it and says so."""
    autoexec = f"@echo off\nmount c .\nc:\nRETRACE.COM\necho {ENDED}\n"
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr(".jsdos/dosbox.conf", retrace_com.DOSBOX_CONF + autoexec)
        archive.writestr("RETRACE.COM", retrace_com.program(retraces))
    return data.getvalue()


def write_page(folder, style, retraces=retrace_com.OPENING_RETRACES):
    """Makes `folder` the js-dos page: index.html with the opening's `style`, the bundle, and
    the packages' folders linked."""
    player, emulators = installed()
    (folder / "index.html").write_text(PAGE.replace("ENDED", json.dumps(ENDED)).replace("STYLE", style))
    (folder / "retrace.jsdos").write_bytes(bundle(retraces))
    (folder / "js-dos").symlink_to(player, target_is_directory=True)
    (folder / "emulators").symlink_to(emulators, target_is_directory=True)


if __name__ == "__main__":
    try:
        print(f"jsdos_page: js-dos {VERSION} in {installed()[0]}")
    except Failure as e:
        sys.exit(f"jsdos_page: {e}")
