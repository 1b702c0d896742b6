#!/usr/bin/python3
"""Makes docs/crt.png, the title screen in the window's crt way, for README.md.

    /usr/bin/python3 docs/make_crt_shot.py QUORVANE_EXECUTABLE [--out docs/crt.png]

Runs the program with the shipped data in a 1280x960 window with --scaling crt on a virtual X
server of its own (as tests/harness/xserver.py starts it), saves the picture as the window
shows it with Shift+F12 at the key wait, and keeps a 640x400 piece of it pixel for pixel (at
1280x960 every emulated row is 4.8 window rows, two scanlines; a page that shrank the whole
picture would blur the lines away). Needs Xvfb, xdpyinfo, xdotool and Pillow.
"""

import argparse
import os
import pathlib
import sys
import tempfile

from PIL import Image

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))
from harness import xserver as xvfb  # noqa: E402

PIECE = (0, 280, 640, 680)  # the title's left half, in the 1280x960 picture


def take(exe, out):
    """Saves the crt screenshot's piece of a run of exe as out (a PNG)."""
    server, display = xvfb.start_xvfb()
    try:
        with tempfile.TemporaryDirectory(prefix="quorvane-crt-shot-") as home:
            env = xvfb.program_env(display, home)
            env["XDG_PICTURES_DIR"] = home
            program = xvfb.Program(os.path.abspath(exe), env,
                                   ["--data", str(ROOT / "data"), "--window", "1280x960", "--scaling", "crt"],
                                   cwd=home)
            try:
                program.wait_for_line("key wait at", 120)
                window_id = xvfb.find_window(env)[0]
                xvfb.press_key(env, window_id, "shift+F12")
                line = program.wait_for_line("screenshot saved as", 20)
                shot = Image.open(line.split("screenshot saved as ", 1)[1]).convert("RGB")
                if shot.size != (1280, 960):
                    sys.exit(f"make_crt_shot: the window's picture is {shot.size}, not 1280x960")
                shot.crop(PIECE).save(out, optimize=True)
                xvfb.press_key(env, window_id)
                program.finish(30)
            finally:
                program.kill()
    finally:
        xvfb.stop_xvfb(server)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("exe")
    parser.add_argument("--out", type=pathlib.Path, default=ROOT / "docs" / "crt.png")
    args = parser.parse_args()
    take(args.exe, args.out)
    print(f"make_crt_shot: wrote {args.out}")


if __name__ == "__main__":
    main()
