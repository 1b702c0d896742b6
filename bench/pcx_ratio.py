#!/usr/bin/env python3
"""Runs the PCX benchmarks and prints our decoding's time beside SDL2_image's, as a ratio.

    bench/pcx_ratio.py [build/bench/quorvane_bench]

A ratio below 1 means the game's routines decode the file faster than IMG_Load.
"""

import json
import subprocess
import sys


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/bench/quorvane_bench"
    out = subprocess.run([binary, "--benchmark_filter=Pcx", "--benchmark_format=json",
                          "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        kind = "ours" if b["run_name"].startswith("BM_PcxOurs") else "sdl"
        times.setdefault(b["label"], {})[kind] = b["real_time"]
        unit = b["time_unit"]
    print(f"{'picture':<12}{'ours (' + unit + ')':>14}{'SDL2_image':>14}{'ours/SDL':>10}")
    for label, t in times.items():
        if "ours" in t and "sdl" in t:
            print(f"{label:<12}{t['ours']:>14.1f}{t['sdl']:>14.1f}{t['ours'] / t['sdl']:>10.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
