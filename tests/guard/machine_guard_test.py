#!/usr/bin/env python3
"""machine_guard.py on a home folder and a device of its own: a run that changes nothing passes;
a device replaced by a regular file, a settings file rewritten and a picture left in the home
folder each fail the check, named; a checkout and its build in the home folder, left out, are
passed over."""
import os
import subprocess
import sys
import tempfile

GUARD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "machine_guard.py")


def guard(command, state, env, *options):
    return subprocess.run([sys.executable, GUARD, command, state, *options], env=env, capture_output=True,
                          text=True)


def main():
    with tempfile.TemporaryDirectory() as work:
        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, ".config", "quorvane"))
        os.makedirs(os.path.join(home, ".cache"))
        conf = os.path.join(home, ".config", "quorvane", "quorvane.conf")
        with open(conf, "w") as f:
            f.write("scale=2\n")
        device = os.path.join(work, "full")
        try:
            os.mknod(device, 0o666 | 0o020000, os.makedev(1, 7))
        except PermissionError:
            print("not root: the device is a FIFO")
            os.mkfifo(device)
        env = dict(os.environ, HOME=home, QUORVANE_GUARD_DEVICES=device)
        state = os.path.join(work, "state.json")

        checkout = os.path.join(home, "src", "quorvane")
        build = os.path.join(checkout, "build")
        os.makedirs(build)
        ours = ("--leave-out", checkout, "--leave-out", build)
        assert guard("save", state, env, *ours).returncode == 0
        with open(os.path.join(home, ".cache", "other-programs-cache"), "w") as f:
            f.write("not watched")
        with open(os.path.join(build, "compiler_depend.make"), "w") as f:
            f.write("the build's own")
        same = guard("check", state, env, *ours)
        assert same.returncode == 0, same.stdout + same.stderr
        with open(os.path.join(home, "src", "notes.txt"), "w") as f:
            f.write("beside the checkout")
        beside = guard("check", state, env, *ours)
        assert beside.returncode == 1 and "notes.txt" in beside.stdout, beside.stdout
        os.unlink(os.path.join(home, "src", "notes.txt"))

        os.unlink(device)
        with open(device, "w") as f:
            f.write("x" * 100)
        with open(conf, "w") as f:
            f.write("scale=3\n")
        with open(os.path.join(home, "shot.png"), "w") as f:
            f.write("png")
        changed = guard("check", state, env, *ours)
        assert changed.returncode == 1, changed.stdout
        for path in (device, conf, os.path.join(home, "shot.png")):
            assert path + ": was " in changed.stdout, changed.stdout
        assert ".cache" not in changed.stdout, changed.stdout
    print("the guard sees a replaced device and changed home files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
