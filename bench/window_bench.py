#!/usr/bin/env python3
"""Plays whole runs of the opening in the window on a virtual X server and reports the figures.

    bench/window_bench.py [--runs N] [--scaling WAY,...] [--screen WxH] [--window WxH] [--dosbox]
                          [--libraries] [--exe build/SOURCE/quorvane] [--report FILE]
                          [--before EXE [--before-name NAME]]

For each way of scaling (sharp, nearest, integer and crt unless --scaling names some) it plays N
runs (3 by default). Each run starts the program in Xvfb (1280x1024 unless --screen gives its
size; so a 960x720 window unless --window gives the window's; crt's scanlines want 1280x960)
with --scaling WAY and a home folder of its own (no settings file), presses a key as soon as the
key wait begins and reports, from the program's own diagnostics (QUORVANE_WINDOW_STATS=1) and
GNU time:
  - the process's wall time, and the time from the window's epoch to the end on the retrace
    clock against the last retrace's number / 70.086 (the clock's drift),
  - the time from starting the program to its first frame on screen,
  - CPU seconds per second of the run (user + system, the whole process, from the rusage that
    wait4 gives in microseconds), and the X server's (the run time its threads' schedstat counts
    in nanoseconds),
  - peak memory (maximum resident set size, from the same rusage),
  - the wakes: the frames drawn, the times the window's thread slept (the backend's own count:
    each wait for events or for a time) and the process's voluntary context switches (rusage,
    every thread), in the whole run and from its first frame on (the start-up's round trips to
    the X server left out; /proc/PID/task/*/status read as the first frame is told).
Needs Xvfb and xdotool; dev.sh installs them.

With --before EXE (another build, say of the commit before a change) each run of --exe is
preceded by one of EXE, in turns, and the tables show both, EXE's rows named by --before-name.

With --libraries it also reports the shared objects the program has mapped at the key wait
(/proc/PID/smaps): how many, how much of them is resident, and the largest, which is what the
libraries a program links cost it at start.

With --dosbox, each run of the window is followed by one of DOSBox (Debian's dosbox, 0.74) on
the same X server: a bare loop of the opening's 1778 retraces in mode 13h that draws nothing
(RETRACE.COM, written by bench/retrace_com.py), started with a configuration of its own in a
temporary folder that is also its home folder and its drive C:. It is measured as the window
is, and the report ends with the window's median CPU (alone, and with the X server's)
and peak memory against DOSBox's.
`./dev.sh bench` installs dosbox.

With --report FILE (docs/performance.md) it also writes its medians as a table between the lines
<!-- window_bench --> and <!-- /window_bench --> of FILE, headed by the commit and the machine.
"""

import argparse
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import report
import retrace_com

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))
from harness.xserver import Failure, program_env, start_xvfb, stop_xvfb, voluntary_switches  # noqa: E402


def cpu_seconds(pid):
    """The CPU time a process's threads have run so far, in seconds, from their schedstat (kept
    in nanoseconds, where /proc/PID/stat counts clock ticks of 10 ms)."""
    total = 0
    for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
        try:
            total += int((task / "schedstat").read_text().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return total / 1e9


def grab(pattern, source):
    match = re.search(pattern, source)
    if not match:
        sys.exit(f"window_bench: no match for {pattern!r} in:\n{source}")
    return match.groups()


def rusage_figures(rusage, wall_seconds):
    """CPU seconds (user + system), wall seconds, peak MB and voluntary context switches of a
    process that has ended, from the rusage wait4 gave for it (its CPU times in microseconds)."""
    return {
        "cpu_s": rusage.ru_utime + rusage.ru_stime, "wall_s": wall_seconds,
        "peak_mb": rusage.ru_maxrss / 1024, "switches": rusage.ru_nvcsw,
    }


def reap(proc, timeout):
    """Waits for a child of subprocess.Popen with wait4: its exit status and its rusage. Past
    `timeout` seconds the child is killed."""
    deadline = time.monotonic() + timeout
    while True:
        pid, status, rusage = os.wait4(proc.pid, os.WNOHANG)
        if pid == proc.pid:
            proc.returncode = os.waitstatus_to_exitcode(status)
            return proc.returncode, rusage
        if time.monotonic() > deadline:
            proc.kill()
            deadline = float("inf")
        time.sleep(0.01)


def shared_objects(pid):
    """The shared objects a process has mapped: {file name: resident kB}, from /proc/PID/smaps."""
    resident = {}
    name = None
    for line in pathlib.Path(f"/proc/{pid}/smaps").read_text().splitlines():
        fields = line.split()
        if re.fullmatch(r"[0-9a-f]+-[0-9a-f]+", fields[0]):
            path = fields[5] if len(fields) > 5 else ""
            name = os.path.basename(path) if ".so" in os.path.basename(path) else None
            if name:
                resident.setdefault(name, 0)
        elif name and fields[0] == "Rss:":
            resident[name] += int(fields[1])
    return resident


def one_run(exe, env, xvfb_pid, scaling, window):
    xvfb_before = cpu_seconds(xvfb_pid)
    started = time.time()
    proc = subprocess.Popen([exe, "--scaling", scaling, *(["--window", window] if window else [])],
                            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    lines = []
    libraries = {}
    switches_at_first_frame = None
    for line in proc.stderr:
        lines.append(line.rstrip("\n"))
        if "first frame on screen" in line:
            switches_at_first_frame = voluntary_switches(proc.pid)
        if "key wait at" in line:
            libraries = shared_objects(proc.pid)
            window = subprocess.run(["xdotool", "search", "--name", "^Quorvane$"], env=env,
                                    capture_output=True, text=True).stdout.split()
            if window:
                subprocess.run(["xdotool", "windowfocus", window[0]], env=env)
            subprocess.run(["xdotool", "key", "space"], env=env)
    status, rusage = reap(proc, 600)
    wall = time.time() - started
    xvfb_cpu = cpu_seconds(xvfb_pid) - xvfb_before
    if status != 0:
        sys.exit(f"window_bench: the run ended with status {status}: {lines}")
    text = "\n".join(lines)
    first_frame = float(grab(r"first frame on screen at ([\d.]+)", text)[0])
    retraces, seconds, at_hz = grab(r"(\d+) retraces in ([\d.]+) s \(([\d.]+) s at", text)
    drawn = int(grab(r"(\d+) frames drawn", text)[0])
    sleeps = int(grab(r"(\d+) sleeps", text)[0])
    figures = rusage_figures(rusage, wall)
    return {
        "retraces": int(retraces), "clock_s": float(seconds), "at_hz_s": float(at_hz),
        "first_frame_ms": (first_frame - started) * 1000, "drawn": drawn, "sleeps": sleeps,
        **figures, "switches_playing": figures["switches"] - (switches_at_first_frame or 0),
        "xvfb_cpu_s": xvfb_cpu, "libraries": libraries,
    }


def dosbox_run(env, xvfb_pid, retraces):
    """One run of DOSBox's bare retrace loop; its figures as one_run's."""
    with tempfile.TemporaryDirectory(prefix="quorvane-bench-dosbox-") as folder:
        drive = pathlib.Path(folder)
        (drive / "RETRACE.COM").write_bytes(retrace_com.program(retraces))
        (drive / "dosbox.conf").write_text(retrace_com.DOSBOX_CONF)
        xvfb_before = cpu_seconds(xvfb_pid)
        started = time.time()
        proc = subprocess.Popen(
            ["dosbox", "-conf", str(drive / "dosbox.conf"),
             "-noconsole", "-c", f"mount c {drive}", "-c", "c:", "-c", "RETRACE.COM", "-c", "exit"],
            env=dict(env, HOME=folder, XDG_CONFIG_HOME=folder, XDG_RUNTIME_DIR=folder), cwd=folder,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        errors = proc.stderr.read()
        status, rusage = reap(proc, 600)
        wall = time.time() - started
        xvfb_cpu = cpu_seconds(xvfb_pid) - xvfb_before
    if status != 0:
        sys.exit(f"window_bench: DOSBox ended with status {status}: {errors}")
    figures = {**rusage_figures(rusage, wall), "xvfb_cpu_s": xvfb_cpu}
    # A DOSBox that did not pace the retraces (or did not run the program) ends early.
    if figures["wall_s"] < retraces / 70.086:
        sys.exit(f"window_bench: DOSBox ended after {figures['wall_s']:.2f} s, before "
                 f"{retraces} retraces at 70.086 Hz ({retraces / 70.086:.2f} s)")
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--scaling", default="sharp,nearest,integer,crt")
    parser.add_argument("--screen", default="1280x1024", help="the X server's screen, WxH")
    parser.add_argument("--window", default=None, help="the window's size, WxH (960x720 by default)")
    parser.add_argument("--dosbox", action="store_true",
                        help="run DOSBox's bare loop of the same retraces after each run")
    parser.add_argument("--exe", default=str(ROOT / "build" / "SOURCE" / "quorvane"))
    parser.add_argument("--before", default=None,
                        help="another build of the program, run in turns with --exe and set beside it")
    parser.add_argument("--before-name", default="before", help="what the tables call the --before build")
    parser.add_argument("--libraries", action="store_true",
                        help="also report the shared objects mapped at the key wait, and their memory")
    parser.add_argument("--report", type=pathlib.Path, default=None,
                        help="write the medians as a table between this Markdown file's markers")
    args = parser.parse_args()
    commit = report.commit_measured()
    screen = re.fullmatch(r"(\d+)x(\d+)", args.screen)
    if not screen:
        sys.exit(f"window_bench: --screen {args.screen!r} is not WxH")
    for tool in ("Xvfb", "xdotool", *(["dosbox"] if args.dosbox else [])):
        if not shutil.which(tool):
            sys.exit(f"window_bench: {tool} is not installed (dev.sh installs it)")
    try:
        xvfb, display = start_xvfb(size=(int(screen[1]), int(screen[2])))
    except Failure as e:
        sys.exit(f"window_bench: {e}")
    config = tempfile.mkdtemp(prefix="quorvane-bench-home-")
    env = program_env(display, config)
    ways = args.scaling.split(",")
    # The program measured, and the one it is set beside: (its name in the tables, its path).
    programs = [*([(args.before_name, args.before)] if args.before else []), ("", args.exe)]
    runs = {(name, way): [] for name, _ in programs for way in ways}
    dosbox = []
    try:
        for way in ways:
            for _ in range(args.runs):
                for name, exe in programs:  # in turns, so that both meet the same hour of the machine
                    runs[(name, way)].append(one_run(exe, env, xvfb.pid, way, args.window))
                if args.dosbox:
                    dosbox.append(dosbox_run(env, xvfb.pid, retrace_com.OPENING_RETRACES))
    finally:
        stop_xvfb(xvfb)
        shutil.rmtree(config, ignore_errors=True)
    print_runs(runs, args.libraries)
    if args.report:
        report.replace_section(args.report, "window_bench", report_text(args, commit, ways, runs, dosbox))
    if dosbox:
        print_dosbox(runs, dosbox)


def label(key):
    name, way = key
    return f"{way} ({name})" if name else way


def medians(runs):
    """median(key) of a list of runs' figures, and the CPU of one core in %, alone and with the X
    server's."""
    median = lambda key: statistics.median(r[key] for r in runs)
    cpu = 100 * median("cpu_s") / median("wall_s")
    return median, cpu, cpu + 100 * median("xvfb_cpu_s") / median("wall_s")


def print_runs(runs, libraries):
    print(f"{'way':>7} {'run':>3} {'wall s':>7} {'retraces':>8} {'clock s':>8} {'n/70.086':>8} "
          f"{'drift ms':>8} {'1st frame':>9} {'drawn':>5} {'sleeps':>6} {'vol.cs':>6} {'playing':>7} "
          f"{'CPU %':>6} {'Xvfb %':>6} {'peak MB':>7}")
    for key, figures in runs.items():
        for i, r in enumerate(figures, 1):
            print(f"{label(key):>7} {i:>3} {r['wall_s']:>7.2f} {r['retraces']:>8} {r['clock_s']:>8.3f} "
                  f"{r['at_hz_s']:>8.3f} {(r['clock_s'] - r['at_hz_s']) * 1000:>8.1f} "
                  f"{r['first_frame_ms']:>7.1f}ms {r['drawn']:>5} {r['sleeps']:>6} {r['switches']:>6} "
                  f"{r['switches_playing']:>7} {100 * r['cpu_s'] / r['wall_s']:>6.2f} "
                  f"{100 * r['xvfb_cpu_s'] / r['wall_s']:>6.2f} {r['peak_mb']:>7.1f}")
    for key, figures in runs.items():
        median, cpu, with_x = medians(figures)
        print(f"median {label(key)}: first frame {median('first_frame_ms'):.1f} ms, "
              f"CPU {cpu:.2f}% of one core, Xvfb {with_x - cpu:.2f}%, peak {median('peak_mb'):.1f} MB, "
              f"{median('sleeps'):.0f} sleeps for {median('drawn'):.0f} frames drawn, "
              f"{median('switches'):.0f} voluntary context switches "
              f"({median('switches_playing'):.0f} from the first frame on)")
    if not libraries:
        return
    for key, figures in runs.items():
        counts = [len(r["libraries"]) for r in figures]
        megabytes = [sum(r["libraries"].values()) / 1024 for r in figures]
        largest = sorted(figures[-1]["libraries"].items(), key=lambda item: -item[1])[:8]
        print(f"shared objects at the key wait, {label(key)}: {statistics.median(counts):.0f} mapped, "
              f"{statistics.median(megabytes):.1f} MB of them resident (runs: "
              + ", ".join(f"{n}, {mb:.1f} MB" for n, mb in zip(counts, megabytes)) + "); the largest: "
              + ", ".join(f"{name} {kb / 1024:.1f} MB" for name, kb in largest))


def print_dosbox(runs, dosbox):
    print(f"\nDOSBox's bare loop of {retrace_com.OPENING_RETRACES} retraces, after each run above:")
    print(f"{'run':>3} {'wall s':>7} {'vol.cs':>6} {'CPU %':>6} {'Xvfb %':>6} {'peak MB':>7}")
    for i, r in enumerate(dosbox, 1):
        print(f"{i:>3} {r['wall_s']:>7.2f} {r['switches']:>6} {100 * r['cpu_s'] / r['wall_s']:>6.2f} "
              f"{100 * r['xvfb_cpu_s'] / r['wall_s']:>6.2f} {r['peak_mb']:>7.1f}")
    dosbox_median, dosbox_cpu, dosbox_with_x = medians(dosbox)
    print(f"median DOSBox: CPU {dosbox_cpu:.2f}% of one core, Xvfb {dosbox_with_x - dosbox_cpu:.2f}%, "
          f"peak {dosbox_median('peak_mb'):.1f} MB, "
          f"{dosbox_median('switches'):.0f} voluntary context switches")
    for key, figures in runs.items():
        median, cpu, with_x = medians(figures)
        print(f"{label(key)} against DOSBox: CPU {cpu / dosbox_cpu:.2f}x "
              f"({with_x / dosbox_with_x:.2f}x with the X server's), "
              f"peak memory {median('peak_mb') / dosbox_median('peak_mb'):.2f}x")


def report_text(args, commit, ways, runs, dosbox):
    """The medians as docs/performance.md shows them: a row a program and way of scaling, and
    DOSBox's."""
    window = args.window or "960x720"
    rows = []
    for (name, way), figures in runs.items():
        median, cpu, with_x = medians(figures)
        rows.append([f"Quorvane{' ' + name if name else ''}, `{way}`", f"{median('first_frame_ms'):.1f} ms",
                     f"{cpu:.2f}%", f"{with_x - cpu:.2f}%", f"{median('peak_mb'):.1f} MB",
                     f"{median('drawn'):.0f}", f"{median('switches'):.0f}", f"{median('switches_playing'):.0f}"])
    if dosbox:
        dosbox_median, dosbox_cpu, dosbox_with_x = medians(dosbox)
        rows.append([f"DOSBox, a bare loop of {retrace_com.OPENING_RETRACES} retraces", "", f"{dosbox_cpu:.2f}%",
                     f"{dosbox_with_x - dosbox_cpu:.2f}%", f"{dosbox_median('peak_mb'):.1f} MB", "",
                     f"{dosbox_median('switches'):.0f}", ""])
        for (name, way), figures in runs.items():
            median, cpu, with_x = medians(figures)
            rows.append([f"`{way}`{' ' + name if name else ''} against DOSBox", "",
                         f"{cpu / dosbox_cpu:.2f}× ({with_x / dosbox_with_x:.2f}× with the X server's)", "",
                         f"{median('peak_mb') / dosbox_median('peak_mb'):.2f}×", "", "", ""])
    rows.append(["goal", "100 ms", "2% (1.2% `sharp`), 0.15× DOSBox (0.10× with the X server's)", "", "32 MB", "",
                 "", "frames drawn + 10%"])
    header = ["whole opening", "first frame", "CPU of one core", "X server's CPU", "peak memory",
              "frames drawn", "voluntary switches", "from the first frame"]
    before = f" --before EXE --before-name '{args.before_name}'" if args.before else ""
    return report.section(
        commit, f"Medians of {args.runs} runs a way, a {window} window on a {args.screen} Xvfb "
        f"(`bench/window_bench.py --runs {args.runs} --scaling {','.join(ways)}"
        f"{' --dosbox' if dosbox else ''}{before}`).", header, rows)


if __name__ == "__main__":
    main()
