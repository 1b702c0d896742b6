#!/usr/bin/python3
"""Makes every picture under docs/ from the program's own output.

    /usr/bin/python3 docs/make_pictures.py [--build build] [--page build-web] [--only NAME,...]

  - the frames README.md shows (FRAMES below: each picture is the frame of that number of
    `quorvane --headless --frames`, its PNG as the program wrote it),
  - basic9.png, the specimen sheet of our font, as tools/font/basic9.cmake makes it,
  - crt.png, the window's own screenshot in the crt way (docs/make_crt_shot.py),
  - web.png, the page at the key wait in headless Chromium, 1280x720 (the page built in --page
    FOLDER, build-web/ by default: `./dev.sh web`).
--only names some of them: frames, basic9, crt, web. The test tests/docs/docs_pictures_test.py checks
that each picture is the frame or the screenshot this says it is.
"""

import argparse
import base64
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
DOCS = ROOT / "docs"

# Each picture of the frames, by the number of the frame of a whole headless run it is.
FRAMES = {
    "opening/banner.png": 0,       # the banner in text mode
    "opening/crawl.png": 700,      # the story crawling
    "opening/unrolling.png": 1560,  # the title's first rows unrolled
    "opening/rising.png": 1670,    # the lettering's colours rising
    "title.png": 1713,             # the finished title screen, at the key wait
}
# The page's screenshot: the browser window's size, and the frame it shows at the key wait.
WEB_WINDOW = (1280, 720)
WEB_FRAME = FRAMES["title.png"]


def frame_name(number):
    return f"{number:06d}.png"


def run_frames(exe, folder):
    """A whole headless run on the shipped data, its frames written into folder."""
    subprocess.run([str(exe), "--headless", "--data", str(ROOT / "data"), "--frames", str(folder)],
                   check=True, stdout=subprocess.DEVNULL)


def make_frames(build):
    with tempfile.TemporaryDirectory(prefix="quorvane-pictures-") as temp:
        run_frames(build / "SOURCE" / "quorvane", pathlib.Path(temp))
        for picture, number in FRAMES.items():
            shutil.copyfile(pathlib.Path(temp) / frame_name(number), DOCS / picture)


def make_basic9(build):
    with tempfile.TemporaryDirectory(prefix="quorvane-pictures-") as temp:
        subprocess.run(["cmake", f"-DTOOL={build / 'tools' / 'font' / 'quorvane-font'}",
                        f"-DBDF={ROOT / 'data-src' / 'fonts' / '6x9.bdf'}",
                        f"-DFNT={pathlib.Path(temp) / 'basic9.fnt'}", f"-DPNG={DOCS / 'basic9.png'}",
                        "-P", str(ROOT / "tools" / "font" / "basic9.cmake")], check=True)


def make_crt(build):
    sys.path.insert(0, str(DOCS))
    import make_crt_shot
    make_crt_shot.take(build / "SOURCE" / "quorvane", DOCS / "crt.png")


def make_web(page):
    sys.path.insert(0, str(ROOT / "tests"))
    from harness.chromium import Browser
    from harness.page_server import Server
    server = Server(page)
    browser = Browser(*WEB_WINDOW)
    try:
        browser.navigate(server.url)
        browser.when("key-wait", timeout=90)
        shot = browser.page("Page.captureScreenshot", {"format": "png"})
        (DOCS / "web.png").write_bytes(base64.b64decode(shot["data"]))
        browser.press()
        browser.when("end", timeout=30)
    finally:
        browser.close()
        server.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=pathlib.Path, default=ROOT / "build")
    parser.add_argument("--page", type=pathlib.Path, default=ROOT / "build-web")
    parser.add_argument("--only", default="frames,basic9,crt,web")
    args = parser.parse_args()
    makers = {"frames": lambda: make_frames(args.build.resolve()),
              "basic9": lambda: make_basic9(args.build.resolve()),
              "crt": lambda: make_crt(args.build.resolve()),
              "web": lambda: make_web(args.page.resolve())}
    for name in args.only.split(","):
        if name not in makers:
            sys.exit(f"make_pictures: --only names {name!r}, not one of {', '.join(makers)}")
        makers[name]()
        print(f"make_pictures: made {name}")


if __name__ == "__main__":
    main()
