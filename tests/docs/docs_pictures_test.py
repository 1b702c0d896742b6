#!/usr/bin/python3
"""Each picture under docs/ is the program's output it says it is, pixel for pixel.

    docs_pictures_test.py QUORVANE_EXECUTABLE

  - every picture of docs/make_pictures.py's FRAMES is that frame of a whole headless run on the
    shipped data (README.md names the frames),
  - docs/crt.png is the window's crt screenshot as docs/make_crt_shot.py takes it now (on a
    virtual X server: needs Xvfb, xdotool and xdpyinfo),
  - docs/web.png shows the title frame at the key wait in the page's 4:3 box: the pixel at the
    middle of each emulated pixel is that pixel's colour.
Regenerate them with `/usr/bin/python3 docs/make_pictures.py` after a change that is meant.
"""

import pathlib
import sys
import tempfile

from PIL import Image

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "docs"))
import make_crt_shot  # noqa: E402
import make_pictures  # noqa: E402


def rgb(path):
    return Image.open(path).convert("RGB")


def differences(picture, expected):
    """A line saying how picture differs from expected, or None when their pixels are equal."""
    if picture.size != expected.size:
        return f"is {picture.size[0]}x{picture.size[1]}, not {expected.size[0]}x{expected.size[1]}"
    pixels = list(zip(picture.getdata(), expected.getdata()))
    wrong = [i for i, (a, b) in enumerate(pixels) if a != b]
    if not wrong:
        return None
    x, y = wrong[0] % picture.size[0], wrong[0] // picture.size[0]
    return f"differs in {len(wrong)} pixels, the first at ({x}, {y}): {pixels[wrong[0]][0]} for {pixels[wrong[0]][1]}"


def web_differences(shot, frame):
    """How the largest 4:3 box of the screenshot differs from frame at its pixels' middles."""
    width, height = shot.size
    box_w, box_h = min(width, height * 4 // 3), min(height, width * 3 // 4)
    left, top = (width - box_w) // 2, (height - box_h) // 2
    wrong = []
    for y in range(frame.size[1]):
        for x in range(frame.size[0]):
            at = (left + int((x + 0.5) * box_w / frame.size[0]), top + int((y + 0.5) * box_h / frame.size[1]))
            if shot.getpixel(at) != frame.getpixel((x, y)):
                wrong.append(((x, y), shot.getpixel(at), frame.getpixel((x, y))))
    if not wrong:
        return None
    return f"differs from the frame in {len(wrong)} pixels' middles, the first {wrong[0]}"


def main():
    exe = pathlib.Path(sys.argv[1]).resolve()
    failures = []
    with tempfile.TemporaryDirectory(prefix="quorvane-docs-test-") as temp:
        frames = pathlib.Path(temp) / "frames"
        make_pictures.run_frames(exe, frames)
        for picture, number in make_pictures.FRAMES.items():
            problem = differences(rgb(make_pictures.DOCS / picture), rgb(frames / make_pictures.frame_name(number)))
            if problem:
                failures.append(f"docs/{picture} is said to be frame {number}, but {problem}")
        problem = web_differences(rgb(make_pictures.DOCS / "web.png"),
                                  rgb(frames / make_pictures.frame_name(make_pictures.WEB_FRAME)))
        if problem:
            failures.append(f"docs/web.png {problem}")
        shot = pathlib.Path(temp) / "crt.png"
        make_crt_shot.take(exe, shot)
        problem = differences(rgb(make_pictures.DOCS / "crt.png"), rgb(shot))
        if problem:
            failures.append(f"docs/crt.png is not the window's crt screenshot: it {problem}")
    for failure in failures:
        print(f"FAIL: {failure}")
    if failures:
        print("Make the pictures again with /usr/bin/python3 docs/make_pictures.py")
        return 1
    print("every picture under docs/ is the output it is said to be")
    return 0


if __name__ == "__main__":
    sys.exit(main())
