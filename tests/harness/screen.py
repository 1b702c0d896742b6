"""The X server's screen and the program's window on it, as the window's tests check them: a
screenshot of the root window, the text screen and the 4:3 picture in it, keys pressed and held,
and F12's screenshots at the key wait (in the window that a test finds on X or in Weston)."""

import contextlib
import os
import re
import shutil
import subprocess
import tempfile
import time

from harness.xserver import SCREEN_H, SCREEN_W, Failure, Program, find_window, need, press_key, run


class Retry(Exception):
    pass


def screenshot(env):
    shot = subprocess.run([need("import"), "-window", "root", "-depth", "8", "rgb:-"], env=env,
                          capture_output=True, timeout=20)
    if shot.returncode != 0 or len(shot.stdout) != SCREEN_W * SCREEN_H * 3:
        raise Failure(f"screenshot failed: {shot.stderr.decode(errors='replace')}")
    return shot.stdout


def pixel(shot, x, y):
    i = (y * SCREEN_W + x) * 3
    return shot[i], shot[i + 1], shot[i + 2]


def picture_rect(w, h):
    """The 4:3 picture inside the window, as the program lays it out."""
    if w * 3 <= h * 4:
        pw, ph = w, w * 3 // 4
    else:
        pw, ph = h * 4 // 3, h
    return (w - pw) // 2, (h - ph) // 2, pw, ph


def check_text(shot, window, lines):
    """The text screen as the window shows it at the nearest way of scaling: `lines` from the top
    row, each in grey of one colour, with the cursor at the start of the next row; nothing else
    lit, black bars around the 4:3 picture."""
    _, wx, wy, ww, wh = window
    px, py, pw, ph = picture_rect(ww, wh)
    lit = []  # (text column, scan line, colour) of every lit pixel in the window
    for y in range(wh):
        row = shot[((wy + y) * SCREEN_W + wx) * 3:((wy + y) * SCREEN_W + wx + ww) * 3]
        for x in range(ww):
            colour = row[x * 3:x * 3 + 3]
            if colour == b"\0\0\0":
                continue
            if not (px <= x < px + pw and py <= y < py + ph):
                raise Failure(f"lit pixel at ({x}, {y}) of the window, outside the 4:3 picture")
            # The text pixel it shows: the one under its centre, as the scaler samples.
            source_x = (2 * (x - px) + 1) * 720 // (2 * pw)
            source_y = (2 * (y - py) + 1) * 400 // (2 * ph)
            lit.append((source_x // 9, source_y, tuple(colour)))
    if not lit:
        raise Retry("the window is black")
    cursor_row = len(lines)
    for column, line, colour in lit:
        row = line // 16
        in_text = row < len(lines) and column < len(lines[row])
        in_cursor = column == 0 and line in (cursor_row * 16 + 13, cursor_row * 16 + 14)
        if not (in_text or in_cursor):
            raise Failure(f"lit pixel in text column {column}, scan line {line}")
        if not colour[0] == colour[1] == colour[2]:
            raise Failure(f"lit pixel in text column {column} is not grey: {colour}")
    # Sharp pixels: text and cursor are the one DAC colour 07h, with no blended edges.
    colours = {colour for _, _, colour in lit}
    if len(colours) != 1:
        raise Failure(f"the text has {len(colours)} colours, not one: blurred?")
    # Every character shows, and the blanks between the words stay dark.
    for row, text in enumerate(lines):
        for column, ch in enumerate(text):
            shown = any(c == column and line // 16 == row for c, line, _ in lit)
            if (ch != " ") != shown:
                raise Failure(f"text row {row}, column {column} ({ch!r}) is {'lit' if shown else 'dark'}")


def png_chunks(path):
    """The chunks of a PNG file: (type, data) in order."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure(f"{path} is not a PNG file")
    chunks, at = [], 8
    while at + 8 <= len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        chunks.append((data[at + 4:at + 8], data[at + 8:at + 8 + length]))
        at += 12 + length
    return chunks


def png_rgb(path, env):
    shown = subprocess.run([need("convert"), path, "-depth", "8", "rgb:-"], env=env, capture_output=True,
                           timeout=20)
    if shown.returncode != 0:
        raise Failure(f"ImageMagick cannot read {path}: {shown.stderr.decode(errors='replace')}")
    return shown.stdout


@contextlib.contextmanager
def held_key(env, window_id, key):
    """`key` held down in the window while the block runs (the X server repeats it meanwhile)."""
    run([need("xdotool"), "windowfocus", window_id], env)
    run([need("xdotool"), "keydown", "--clearmodifiers", key], env)
    try:
        yield
    finally:
        run([need("xdotool"), "keyup", key], env)


def hold_key(env, window_id, key, seconds):
    """`key` held down for `seconds` in the window."""
    with held_key(env, window_id, key):
        time.sleep(seconds)


def window_name(env, window_id):
    return run([need("xdotool"), "getwindowname", window_id], env).stdout.strip()


class XWindow:
    """The program's window on the X server: its place (id, x, y, width, height), its keys and its
    title."""

    def __init__(self, env, program):
        self.env = env
        self.geometry = find_window(env)

    def press(self, key="space"):
        press_key(self.env, self.geometry[0], key)

    def hold(self, key, seconds):
        hold_key(self.env, self.geometry[0], key, seconds)

    def title(self):
        return window_name(self.env, self.geometry[0])


def scenario_screenshot(exe, env, data, window_of=XWindow):
    """F12 and Shift+F12 at the key wait, in the window that `window_of(env, program)` finds."""
    home = env["HOME"]
    os.makedirs(os.path.join(home, ".config"), exist_ok=True)
    with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as f:
        f.write('XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_PICTURES_DIR="$HOME/Pictures"\n')
    pictures = os.path.join(home, "Pictures", "Quorvane")
    named = re.compile(re.escape(pictures + "/quorvane-") + r"\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d(-\d+)?(-window)?\.png$")
    with tempfile.TemporaryDirectory() as work:
        frames = os.path.join(work, "frames")
        program = Program(exe, env, ["--data", data, "--frames", frames], cwd=work)
        try:
            program.wait_for_line("key wait at", 300)
            shown_in = window_of(env, program)
            window = shown_in.geometry
            shots = []
            for number, key in enumerate(("F12", "F12", "shift+F12"), 1):
                shown_in.press(key)
                line = program.wait_for_line("screenshot saved as", 20, nth=number)
                file = line.split("screenshot saved as ", 1)[1]
                if not line.startswith("quorvane: screenshot saved as ") or not named.match(file):
                    raise Failure(f"{key} said {line!r}, not a dated name in {pictures}")
                if file.endswith("-window.png") != (key == "shift+F12") or file in shots:
                    raise Failure(f"{key} saved {file} after {shots}")
                title = shown_in.title()
                if title != f"Quorvane: screenshot saved as {file}":
                    raise Failure(f"after {key} the window's title is {title!r}")
                shots.append(file)
            # Held down while it repeats, F12 saves one screenshot.
            shown_in.hold("F12", 1.5)
            program.wait_for_line("screenshot saved as", 20, nth=4)
            time.sleep(1)  # for any that a repeat would save
            saved = sorted(os.listdir(pictures))
            if len(saved) != 4:
                raise Failure(f"after F12 held for 1.5 s the pictures folder holds {saved}, not one more than {shots}")
            shown = screenshot(env)  # the key wait: the window's picture stays as it is
            if program.proc.poll() is not None:
                raise Failure("F12 ended the key wait")
            shown_in.press()
            status, _ = program.finish(30)
            if status != 0:
                raise Failure(f"status {status}, expected 0; stderr: {program.err_lines}")
        finally:
            program.kill()
        if sorted(os.listdir(work)) != ["frames"]:
            raise Failure(f"a screenshot in the current directory: {os.listdir(work)}")
        # The last frame before the key wait: the closing fade's 64 frames come after it.
        names = sorted(os.listdir(frames))
        if len(names) < 65:
            raise Failure(f"only {len(names)} frames in {frames}")
        last = os.path.join(frames, names[-65])
        for shot in shots[:2]:
            chunks = dict(png_chunks(shot))
            header = chunks[b"IHDR"]
            width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
            if (width, height, header[8], header[9]) != (320, 200, 8, 3):
                raise Failure(f"{shot} is {width}x{height}, depth {header[8]}, colour type {header[9]}; "
                              "expected an 8-bit palette PNG of 320x200")
            if chunks[b"PLTE"] != dict(png_chunks(last))[b"PLTE"]:
                raise Failure(f"{shot} has another palette than the last frame {last}")
            if png_rgb(shot, env) != png_rgb(last, env):
                raise Failure(f"{shot} shows another picture than the last frame {last}")
        # Shift+F12: the picture as the window shows it (sharp, 4:3 at the window's size).
        _, wx, wy, ww, wh = window
        px, py, pw, ph = picture_rect(ww, wh)
        header = dict(png_chunks(shots[2]))[b"IHDR"]
        size = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
        if size != (pw, ph):
            raise Failure(f"{shots[2]} is {size[0]}x{size[1]}, the window's picture {pw}x{ph}")
        on_screen = b"".join(shown[((wy + py + y) * SCREEN_W + wx + px) * 3:((wy + py + y) * SCREEN_W + wx + px + pw) * 3]
                             for y in range(ph))
        if png_rgb(shots[2], env) != on_screen:
            raise Failure(f"{shots[2]} is not the picture on the screen")


NO_TITLE_MESSAGE = ["loadpcxpix();", "Error: Could not open graphics\\title.pcx for read"]


def no_title_data(data):
    """A copy of the data folder `data` without its title picture; the caller removes it."""
    broken = tempfile.mkdtemp(prefix="quorvane-no-title-")
    shutil.copytree(data, broken, dirs_exist_ok=True)
    os.remove(os.path.join(broken, "graphics", "title.pcx"))
    return broken
