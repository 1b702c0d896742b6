#!/usr/bin/env python3
"""Sets the run's videos beside the ffmpeg program's, made from the same frames at the same times.

    bench/video_ratio.py [build/SOURCE/quorvane]

The run's frames (--frames: one PNG a retrace, a repeated picture the same file again) give each
new picture and the retrace it shows at (the key wait's hold, which the frames do not show, is
read from our MP4: times() checks it is whole holds). They are scaled to 640x480 as the sharp
scaling does (sharp()) and kept losslessly (x264 at qp 0, in RGB) at those times. The ffmpeg
program encodes them at the common settings ours started from (H.264: x264 veryfast, crf 23, no
B-frames, a key frame at least every 300; VP9: realtime, cpu-used 8, crf 36), each at its time;
ours adds five reference frames to H.264 and screen content's tools to VP9. Both videos, decoded
to RGB, are measured against the scaled frames with ffmpeg's psnr filter at each retrace (so
each encoder's conversion to YUV counts in its figure). Our time is the whole headless run
writing the video; ffmpeg's, the encoding of the scaled frames.

Needs the ffmpeg program (dev.sh's benchmark packages) and Pillow.
"""

import hashlib
import os
import re
import subprocess
import sys
import tempfile
import time

from PIL import Image

TICKS = 70086          # the videos' time base: 1/70086 s
RETRACE = 1000         # ticks a retrace
HOLD = 2 * TICKS       # a key wait's hold
WIDTH, HEIGHT = 640, 480
# Each frame at its retrace, whatever rounding the container's clock did.
ON_RETRACE = f"settb=1/{TICKS},setpts=round(PTS/{RETRACE})*{RETRACE}"
THREADS = "4"          # as the encoder's cap
FFMPEG = {
    "mp4": ["-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "veryfast", "-crf", "23", "-bf", "0", "-g", "300",
            "-video_track_timescale", str(TICKS)],
    "webm": ["-pix_fmt", "yuv420p", "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-crf", "36",
             "-b:v", "0", "-row-mt", "1", "-g", "300"],
}


def run(command):
    return subprocess.run(command, check=True, capture_output=True, text=True)


def pictures(frames):
    """Each new picture's file and the retrace it starts at; the run's end in retraces."""
    names = sorted(n for n in os.listdir(frames) if re.fullmatch(r"\d{6}\.png", n))
    if not names:
        raise SystemExit(f"no frames in {frames}")
    out, last = [], None
    for retrace, name in enumerate(names):
        digest = hashlib.sha256(open(os.path.join(frames, name), "rb").read()).digest()
        if digest != last:
            out.append((os.path.join(frames, name), retrace))
        last = digest
    return out, len(names)


def packets(video):
    """Each frame's time and length in the video, in ticks."""
    out = run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "packet=pts,duration",
               "-of", "csv=p=0", video]).stdout
    return [tuple(int(x) for x in line.split(",")[:2]) for line in out.split()]


def times(shown, end, video):
    """Each picture's time in ticks, and the end: its retrace's, later by the key waits' holds,
    which the frames do not show: they are read from our video, which must have every picture
    at its retrace but for whole holds, and no fewer holds later on."""
    frames = packets(video)
    if len(frames) != len(shown):
        raise SystemExit(f"{video} has {len(frames)} frames, the run {len(shown)} pictures")
    at, holds = [], 0
    for (pts, _), (_, retrace) in zip(frames, shown):
        offset = pts - retrace * RETRACE
        if offset % HOLD or offset // HOLD < holds:
            raise SystemExit(f"{video}: a frame at {pts} for the picture of retrace {retrace}")
        holds = offset // HOLD
        at.append(pts)
    last = frames[-1][0] + frames[-1][1]
    if (last - end * RETRACE) % HOLD or last < end * RETRACE:
        raise SystemExit(f"{video} ends at {last}, the run at retrace {end}")
    return at, last


def sharp(source, out):
    """As the sharp scaling draws a frame: across, nearest (320 doubles; 720 narrows, a pixel less
    than one of the video's, which the scaling draws as nearest too); down, nearest to five times
    the height (200 and 400 rows both whole factors of 2400), then the mean of each five: each
    video row blends the emulated rows by the share of it they cover."""
    with Image.open(source) as picture:
        tall = picture.convert("RGB").resize((WIDTH, HEIGHT * 5), Image.Resampling.NEAREST)
        tall.resize((WIDTH, HEIGHT), Image.Resampling.BOX).save(out, compress_level=1)


def concat_list(folder, shown, at, end):
    """A concat demuxer file: each picture, scaled, for as long as it shows."""
    path = os.path.join(folder, "frames.txt")
    with open(path, "w") as f:
        f.write("ffconcat version 1.0\n")
        for i, ((name, _), start) in enumerate(zip(shown, at)):
            until = at[i + 1] if i + 1 < len(at) else end
            scaled = os.path.join(folder, f"scaled-{i:06d}.png")
            sharp(name, scaled)
            # A picture's own clock at the video's, not the image reader's 25 Hz, which would
            # round the times apart.
            f.write(f"file '{scaled}'\noption framerate {TICKS}\nduration {(until - start) / TICKS:.9f}\n")
    return path


def reference(listing, out):
    """The scaled frames at their times, losslessly, in RGB."""
    run(["ffmpeg", "-v", "error", "-y", "-f", "concat", "-safe", "0", "-i", listing,
         "-vf", f"{ON_RETRACE},format=rgb24", "-fps_mode", "passthrough", "-enc_time_base", f"1/{TICKS}",
         "-c:v", "libx264rgb", "-qp", "0", "-preset", "ultrafast", "-video_track_timescale", str(TICKS), out])


def encode_ffmpeg(ref, kind, out):
    start = time.monotonic()
    run(["ffmpeg", "-v", "error", "-y", "-i", ref, "-fps_mode", "passthrough", "-enc_time_base", f"1/{TICKS}",
         "-threads", THREADS, *FFMPEG[kind], out])
    return time.monotonic() - start


def encode_ours(quorvane, out):
    start = time.monotonic()
    run([quorvane, "--headless", "--video", out])
    return time.monotonic() - start


def psnr(video, ref):
    graph = f"[0:v]{ON_RETRACE},format=rgb24[d];[1:v]{ON_RETRACE}[r];[d][r]psnr"
    err = run(["ffmpeg", "-v", "info", "-nostats", "-i", video, "-i", ref,
               "-lavfi", graph, "-f", "null", "-"]).stderr
    found = re.search(r"PSNR .*average:([0-9.]+|inf)", err)
    if not found:
        raise SystemExit(f"no PSNR for {video}:\n{err}")
    return float(found.group(1))


def main():
    quorvane = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/SOURCE/quorvane")
    with tempfile.TemporaryDirectory(prefix="video-ratio-") as folder:
        frames = os.path.join(folder, "frames")
        run([quorvane, "--headless", "--frames", frames])
        shown, end = pictures(frames)
        ours = {kind: os.path.join(folder, "ours." + kind) for kind in ("mp4", "webm")}
        spent = {kind: encode_ours(quorvane, video) for kind, video in ours.items()}
        at, last = times(shown, end, ours["mp4"])
        ref = os.path.join(folder, "reference.mp4")
        reference(concat_list(folder, shown, at, last), ref)
        print(f"{len(shown)} pictures over {end} retraces and {(last - end * RETRACE) // HOLD} holds, {WIDTH}x{HEIGHT}")
        print(f"{'video':<6}{'maker':<8}{'time (ms)':>10}{'size (bytes)':>14}{'PSNR (dB)':>11}{'frames':>8}")
        for kind in ("mp4", "webm"):
            theirs = os.path.join(folder, "ffmpeg." + kind)
            rows = [("ours", spent[kind], ours[kind]), ("ffmpeg", encode_ffmpeg(ref, kind, theirs), theirs)]
            for maker, seconds, video in rows:
                print(f"{kind:<6}{maker:<8}{seconds * 1000:>10.0f}{os.path.getsize(video):>14}"
                      f"{psnr(video, ref):>11.2f}{len(packets(video)):>8}")
            print(f"{kind:<6}{'ours/ffmpeg size':<18}{os.path.getsize(ours[kind]) / os.path.getsize(theirs):>20.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
