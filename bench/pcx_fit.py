#!/usr/bin/env python3
"""How much memory and time `quorvane-pcx topcx --fit crop` takes on large pictures.

    bench/pcx_fit.py TOOL INPUTS [DIR [SIDE]]

INPUTS is the pcx_fit_inputs program (built with the benchmarks, build/bench/pcx_fit_inputs),
which writes the pictures, SIDE pixels square (16384 when not given), into DIR (a temporary
folder when not given); each is fitted in turn under /usr/bin/time -v, and a line says its peak
memory, its time and how the run ended.
"""
import re
import subprocess
import sys
import tempfile
from pathlib import Path


def measure(tool, picture, out):
    run = subprocess.run(["/usr/bin/time", "-v", tool, "topcx", "--fit", "crop", str(picture), str(out)],
                         capture_output=True, text=True)
    report = run.stderr
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", report).group(1))
    clock = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (\S+)", report).group(1)
    seconds = 0.0
    for part in clock.split(":"):
        seconds = seconds * 60 + float(part)
    said = [line for line in report.splitlines()
            if line.startswith("quorvane-pcx:") and "warning" not in line]
    status = re.search(r"Exit status: (\d+)", report).group(1)
    return peak / 1024, seconds, status, said[0] if said else ""


def main():
    if len(sys.argv) not in (3, 4, 5):
        sys.exit(__doc__)
    tool, inputs = sys.argv[1], sys.argv[2]
    side = sys.argv[4:5]
    with tempfile.TemporaryDirectory() as scratch:
        folder = Path(sys.argv[3]) if len(sys.argv) >= 4 else Path(scratch)
        folder.mkdir(parents=True, exist_ok=True)
        names = subprocess.run([inputs, str(folder), *side], check=True, capture_output=True,
                               text=True).stdout.split()
        print(f"{'picture':18} {'file':>10} {'peak MB':>8} {'seconds':>8}  status")
        for name in names:
            picture = folder / name
            peak, seconds, status, said = measure(tool, picture, Path(scratch) / "out.pcx")
            print(f"{name:18} {picture.stat().st_size:>10} {peak:>8.0f} {seconds:>8.2f}  {status} {said}")


if __name__ == "__main__":
    main()
