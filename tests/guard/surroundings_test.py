#!/usr/bin/env python3
"""surroundings_test.py CTEST BUILD: every test of the build runs between the machine's looks
(fixture "machine"), within a TIMEOUT, and with HOME, the XDG folders and TMPDIR in the build's
own test home; and this test, run so, finds itself there, the runtime folder its owner's alone."""
import json
import os
import stat
import subprocess
import sys

FOLDERS = ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR",
           "TMPDIR")


def main():
    ctest, build = sys.argv[1:3]
    build = os.path.realpath(build)
    listed = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"], capture_output=True, text=True,
                            check=True)
    faults = []
    tests = json.loads(listed.stdout)["tests"]
    for test in tests:
        name = test["name"]
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        if not properties.get("TIMEOUT"):
            faults.append(f"{name}: no TIMEOUT")
        if not name.startswith("Guard.") and "machine" not in properties.get("FIXTURES_REQUIRED", []):
            faults.append(f"{name}: not between the machine's looks")
        set_to = dict(m.split("=set:", 1) for m in properties.get("ENVIRONMENT_MODIFICATION", []) if "=set:" in m)
        for folder in FOLDERS:
            if not set_to.get(folder, "").startswith(build + os.sep):
                faults.append(f"{name}: {folder} is not set in the build folder")
    for folder in FOLDERS:
        if not os.path.realpath(os.environ.get(folder, "")).startswith(build + os.sep):
            faults.append(f"this test's {folder} is {os.environ.get(folder)!r}, not in {build}")
        elif not os.path.isdir(os.environ[folder]):
            faults.append(f"this test's {folder} {os.environ[folder]} does not exist")
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    if os.path.isdir(runtime) and stat.S_IMODE(os.stat(runtime).st_mode) != 0o700:
        faults.append(f"{runtime} may be entered by others")
    if faults:
        print("\n".join(faults[:40]) + (f"\n... and {len(faults) - 40} more" if len(faults) > 40 else ""))
        return 1
    print(f"{len(tests)} tests, each between the machine's looks, within a time, in the tests' own home")
    return 0


if __name__ == "__main__":
    sys.exit(main())
