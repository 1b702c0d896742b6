"""Writes a benchmark's table into a Markdown document, between the benchmark's markers.

    replace_section(path, "window_bench", text)

puts text between the lines `<!-- window_bench -->` and `<!-- /window_bench -->` of path,
keeping the rest of the file; the file is written under a temporary name and renamed. The
markers must each be there once, in that order. measured_on(commit) is the line that heads the
text: the commit measured, as commit_measured() named it when the benchmark started (with
"+ changes" when the tree differed from it), and the machine (its cores, how many of them the
benchmark was pinned to when not all, and its load average as the benchmark ended).
"""

import os
import pathlib
import subprocess
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent


def commit_measured():
    def git(*args):  # "" without git, or outside a clone (a tarball of the source)
        try:
            return subprocess.run(["git", "-C", str(ROOT), *args], capture_output=True, text=True,
                                  check=False).stdout.strip()
        except FileNotFoundError:
            return ""
    commit = git("rev-parse", "--short", "HEAD") or "an unknown commit"
    return commit + (" + changes" if git("status", "--porcelain", "--untracked-files=no") else "")


def measured_on(commit):
    one, five, fifteen = os.getloadavg()
    cores = os.cpu_count() or 1
    allowed = len(os.sched_getaffinity(0))
    where = f"{cores} cores" if allowed >= cores else f"{allowed} of the {cores} cores (pinned)"
    busy = (": the machine was busy with other work, so these figures may differ from an idle "
            "machine's") if five > cores / 4 else ""
    return (f"Measured at commit {commit} on {where}, load average "
            f"{one:.1f} {five:.1f} {fifteen:.1f} (1, 5 and 15 minutes) as the runs ended{busy}.")


def replace_section(path, name, text):
    path = pathlib.Path(path)
    start, end = f"<!-- {name} -->", f"<!-- /{name} -->"
    lines = path.read_text(encoding="utf-8").split("\n")
    if lines.count(start) != 1 or lines.count(end) != 1 or lines.index(start) > lines.index(end):
        raise SystemExit(f"{name}: {path} needs one line {start} and, after it, one line {end}")
    first, last = lines.index(start), lines.index(end)
    body = text.rstrip("\n").split("\n")
    out = "\n".join(lines[:first + 1] + body + lines[last:])
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", dir=path.parent, prefix=f".{path.name}-",
                                     delete=False) as temp:
        temp.write(out)
    os.chmod(temp.name, path.stat().st_mode & 0o777)
    os.replace(temp.name, path)
    print(f"{name}: wrote its table into {path}")


def section(commit, how, header, rows):
    """A benchmark's text: the commit and the machine, a line on how it measured, its table."""
    return "\n".join([measured_on(commit), how, "", table(header, rows)])


def table(header, rows):
    """A Markdown table of the header's cells and the rows' (each a list of strings)."""
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)
