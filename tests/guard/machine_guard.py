#!/usr/bin/env python3
"""Sees that a test run leaves the machine as it found it.

The tests run with a home, XDG folders and TMPDIR of their own (tests/CMakeLists.txt), so what
they could still change of the machine is what lies outside those: the devices, /etc and the
system's folders. `machine_guard.py save STATE` (before every test) records
  - the devices: /dev/full, /dev/null, /dev/zero and /dev/urandom (or the colon-separated list
    in QUORVANE_GUARD_DEVICES);
  - every file and folder below /etc (or each folder of QUORVANE_GUARD_TREES);
  - the entries directly in the system's folders /, /usr, /usr/local and its bin, lib, share and
    etc, /opt and /var (or those of QUORVANE_GUARD_FOLDERS), where a program or file installed
    by a test would go.
`machine_guard.py check STATE` (after every test) records them again and fails, naming each
difference, when anything changed. Each `--leave-out DIR` (the checkout and the build folder,
which may well lie in a watched folder: the tests build and write there by design) is passed
over. A test that wrote to /dev/full as root could replace it by a regular file, and every later
program on the machine would then see a different device.

Compared: type, device number, inode, mode, owner, and a file's size and, where anyone may read
it, its bytes (SHA-256). Not watched: the real home folder (other programs, `top` or a shell,
write there while the tests run, and the tests cannot reach it), /tmp, and what changes below
the system's folders' own entries (caches, logs, package data).
"""
import hashlib
import json
import os
import stat
import sys

DEVICES = "/dev/full:/dev/null:/dev/zero:/dev/urandom"
TREES = "/etc"
FOLDERS = "/:/usr:/usr/local:/usr/local/bin:/usr/local/lib:/usr/local/share:/usr/local/etc:/opt:/var"


def listed(variable, default):
    return [d for d in os.environ.get(variable, default).split(":") if d]


def describe(path):
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        return "missing"
    except OSError as e:
        return "unreadable: " + e.strerror
    what = {"mode": oct(st.st_mode), "uid": st.st_uid, "gid": st.st_gid, "inode": st.st_ino}
    if stat.S_ISCHR(st.st_mode) or stat.S_ISBLK(st.st_mode):
        what["rdev"] = [os.major(st.st_rdev), os.minor(st.st_rdev)]
    elif stat.S_ISREG(st.st_mode):
        what["size"] = st.st_size
        if not st.st_mode & stat.S_IROTH:
            return what  # what only its owner may read is left unread
        digest = hashlib.sha256()
        try:
            with open(path, "rb") as f:
                for block in iter(lambda: f.read(1 << 20), b""):
                    digest.update(block)
            what["sha256"] = digest.hexdigest()
        except OSError as e:
            what["sha256"] = "unreadable: " + e.strerror
    elif stat.S_ISLNK(st.st_mode):
        what["target"] = os.readlink(path)
    return what


def left_out(path, leave_out):
    real = os.path.realpath(path)
    return any(real == d or real.startswith(d + os.sep) for d in leave_out)


def walk(root, into, leave_out):
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(d for d in dirnames if not left_out(os.path.join(dirpath, d), leave_out))
        for name in sorted(dirnames + filenames):
            path = os.path.join(dirpath, name)
            into[path] = describe(path)


def snapshot(leave_out):
    state = {path: describe(path) for path in listed("QUORVANE_GUARD_DEVICES", DEVICES)}
    for tree in listed("QUORVANE_GUARD_TREES", TREES):
        if os.path.isdir(tree) and not left_out(tree, leave_out):
            state[tree] = describe(tree)
            walk(tree, state, leave_out)
    for folder in listed("QUORVANE_GUARD_FOLDERS", FOLDERS):
        if not os.path.isdir(folder) or left_out(folder, leave_out):
            continue
        state[folder] = describe(folder)
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if not left_out(path, leave_out):
                state[path] = describe(path)
    return state


def main():
    args = sys.argv[1:]
    leave_out = []
    while len(args) >= 2 and args[-2] == "--leave-out":
        leave_out.append(os.path.realpath(args[-1]))
        args = args[:-2]
    if len(args) != 2 or args[0] not in ("save", "check"):
        sys.stderr.write("usage: machine_guard.py save|check STATE [--leave-out DIR]...\n")
        return 2
    command, state_file = args
    now = snapshot(leave_out)
    if command == "save":
        with open(state_file, "w") as f:
            json.dump(now, f, indent=1, sort_keys=True)
        return 0
    with open(state_file) as f:
        before = json.load(f)
    changed = []
    for path in sorted(set(before) | set(now)):
        was, isnow = before.get(path, "missing"), now.get(path, "missing")
        # Times are not kept: a folder's move with what is made in it, whose entries are compared
        # one by one.
        if was != isnow:
            changed.append(f"{path}: was {json.dumps(was)}, now {json.dumps(isnow)}")
    if changed:
        print("the test run changed files outside its temporary folders:")
        for line in changed:
            print("  " + line)
        return 1
    print(f"{len(now)} files outside the tests' folders as they were")
    return 0


if __name__ == "__main__":
    sys.exit(main())
