#!/usr/bin/env python3
"""machine_guard.py on a device, an /etc and a system folder of its own: a run that changes
nothing passes; a device replaced by a regular file, a settings file rewritten below the /etc, a
file left beside a checkout there and a program put into the system folder each fail the check,
named; a checkout and its build in a watched folder, left out, and the home folder (which the
tests cannot reach) are passed over."""
import os
import subprocess
import sys
import tempfile

GUARD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "machine_guard.py")


def guard(command, state, env, *options):
    return subprocess.run([sys.executable, GUARD, command, state, *options], env=env, capture_output=True,
                          text=True)


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def main():
    with tempfile.TemporaryDirectory() as work:
        home, etc, system = (os.path.join(work, name) for name in ("home", "etc", "usr-local-bin"))
        os.makedirs(os.path.join(home, ".config", "procps"))
        os.makedirs(os.path.join(etc, "quorvane"))
        os.makedirs(system)
        conf = os.path.join(etc, "quorvane", "quorvane.conf")
        write(conf, "scale=2\n")
        secret = os.path.join(etc, "secret")
        write(secret, "only root's")
        os.chmod(secret, 0o600)
        device = os.path.join(work, "full")
        try:
            os.mknod(device, 0o666 | 0o020000, os.makedev(1, 7))
        except PermissionError:
            print("not root: the device is a FIFO")
            os.mkfifo(device)
        env = dict(os.environ, HOME=home, QUORVANE_GUARD_DEVICES=device, QUORVANE_GUARD_TREES=etc,
                   QUORVANE_GUARD_FOLDERS=system)
        state = os.path.join(work, "state.json")

        checkout = os.path.join(etc, "src", "quorvane")
        build = os.path.join(checkout, "build")
        os.makedirs(build)
        ours = ("--leave-out", checkout, "--leave-out", build)
        assert guard("save", state, env, *ours).returncode == 0
        with open(state) as f:
            saved = f.read()
        assert secret in saved and "sha256" not in saved.split(secret, 1)[1].split("}", 1)[0], saved
        write(os.path.join(home, ".config", "procps", "toprc"), "written by top, beside the tests")
        write(os.path.join(home, "shot.png"), "png")
        write(os.path.join(build, "compiler_depend.make"), "the build's own")
        same = guard("check", state, env, *ours)
        assert same.returncode == 0, same.stdout + same.stderr
        write(os.path.join(etc, "src", "notes.txt"), "beside the checkout")
        beside = guard("check", state, env, *ours)
        assert beside.returncode == 1 and "notes.txt" in beside.stdout, beside.stdout
        os.unlink(os.path.join(etc, "src", "notes.txt"))

        os.unlink(device)
        write(device, "x" * 100)
        write(conf, "scale=3\n")
        write(os.path.join(system, "quorvane"), "installed by a test")
        changed = guard("check", state, env, *ours)
        assert changed.returncode == 1, changed.stdout
        for path in (device, conf, os.path.join(system, "quorvane")):
            assert path + ": was " in changed.stdout, changed.stdout
        assert home not in changed.stdout, changed.stdout
    print("the guard sees a replaced device and changed system files, and passes over the home folder")
    return 0


if __name__ == "__main__":
    sys.exit(main())
