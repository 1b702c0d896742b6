#!/usr/bin/env python3
"""bench/jsdos_page.py's fetching of js-dos, with an npm of the test's own on PATH (it copies
tarballs the test made, or fails as npm does when the registry cannot be reached), a cache
folder ($XDG_CACHE_HOME) in the test's temporary folder and the pinned digests set to the test's
tarballs':
  - the packages are fetched once, unpacked where the page takes them from, and fetched again
    only when a file the page needs has gone from the cache;
  - a tarball other than the one pinned, a tarball with a path out of its folder, an npm that
    cannot reach the registry and no npm at all each fail with a line that says so, leaving no
    cache folder (nor anything out of the tarball's folder) behind.

    jsdos_page_test.py SOURCE_DIR
"""

import io
import json
import os
import pathlib
import sys
import tarfile
import tempfile

sys.path.insert(0, os.path.join(sys.argv[1], "bench"))
import jsdos_page  # noqa: E402
from harness.common import Failure  # noqa: E402

PINNED = dict(jsdos_page.PACKAGES)

FAKE_NPM = """#!PYTHON
import os, pathlib, shutil, sys
registry = pathlib.Path(os.environ["FAKE_REGISTRY"])
with open(registry / "calls", "a") as calls:
    calls.write(" ".join(sys.argv[1:]) + "\\n")
if (registry / "stderr").exists():
    sys.stderr.write((registry / "stderr").read_text())
    sys.exit(1)
destination = pathlib.Path(sys.argv[sys.argv.index("--pack-destination") + 1])
for tarball in registry.glob("*.tgz"):
    shutil.copy(tarball, destination)
print((registry / "pack.json").read_text())
"""

# What npm says when the registry cannot be reached (its first lines).
UNREACHABLE = """npm error code ECONNREFUSED
npm error syscall connect
npm error errno ECONNREFUSED
npm error FetchError: request to http://127.0.0.1:9/js-dos failed, reason: connect ECONNREFUSED 127.0.0.1:9
npm error     at ClientRequest.<anonymous> (/usr/lib/node_modules/npm/node_modules/minipass-fetch/lib/index.js:130:14)
"""


def tarball(files):
    """A gzipped tarball of `files` ({path: bytes}), as npm packs a package."""
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w:gz") as archive:
        for path, contents in files.items():
            member = tarfile.TarInfo(path)
            member.size = len(contents)
            archive.addfile(member, io.BytesIO(contents))
    return data.getvalue()


def registry_of(folder, tarballs):
    """Puts the packages' tarballs ({name: bytes}) in `folder` as the fake npm hands them out,
    and pins the digests to theirs."""
    folder.mkdir()
    packed = []
    for name, data in tarballs.items():
        filename = f"{name}-{PINNED[name][0]}.tgz"
        (folder / filename).write_bytes(data)
        packed.append({"name": name, "version": PINNED[name][0], "filename": filename,
                       "integrity": jsdos_page.integrity(data)})
        jsdos_page.PACKAGES[name] = (PINNED[name][0], jsdos_page.integrity(data))
    (folder / "pack.json").write_text(json.dumps(packed))


def whole_packages():
    return {name: tarball({f"package/dist/{f}": f"{name} {f}".encode() for f in files})
            for name, files in jsdos_page.NEEDED.items()}


def calls(registry):
    path = registry / "calls"
    return path.read_text().splitlines() if path.exists() else []


def fails(case, root, saying):
    """The failure `case` must end in: a line with `saying`, and no cache folder left."""
    try:
        jsdos_page.installed()
    except Failure as e:
        problems = [] if saying in str(e) else [f"{case}: failed with {e!r}, not saying {saying!r}"]
        left = list((root / "cache" / "quorvane").iterdir()) if (root / "cache" / "quorvane").exists() else []
        if left:
            problems.append(f"{case}: left {[p.name for p in left]} in the cache folder")
        return problems
    return [f"{case}: js-dos was taken as installed"]


def main():
    problems = []
    cases = ["fetched once", "not the tarball pinned", "a path out of its folder", "registry unreachable",
             "no npm"]
    for case in cases:
        jsdos_page.PACKAGES.update(PINNED)
        with tempfile.TemporaryDirectory() as temp:
            root = pathlib.Path(temp)
            registry, bin_folder = root / "registry", root / "bin"
            bin_folder.mkdir()
            if case != "no npm":
                (bin_folder / "npm").write_text(FAKE_NPM.replace("PYTHON", sys.executable))
                (bin_folder / "npm").chmod(0o755)
            os.environ.update(PATH=str(bin_folder), XDG_CACHE_HOME=str(root / "cache"), FAKE_REGISTRY=str(registry))

            if case == "fetched once":
                registry_of(registry, whole_packages())
                player, emulators = jsdos_page.installed()
                for folder, name in ((player, "js-dos"), (emulators, "emulators")):
                    for f in jsdos_page.NEEDED[name]:
                        if (folder / f).read_bytes() != f"{name} {f}".encode():
                            problems.append(f"{case}: {folder / f} is not {name}'s {f}")
                jsdos_page.installed()
                asked = " ".join(f"{name}@{version}" for name, (version, _) in PINNED.items())
                if len(calls(registry)) != 1 or not calls(registry)[0].startswith(f"pack {asked} "):
                    problems.append(f"{case}: npm was called {calls(registry)}, not once to pack {asked}")
                (emulators / "wdosbox.wasm").unlink()
                jsdos_page.installed()
                if len(calls(registry)) != 2 or not (emulators / "wdosbox.wasm").is_file():
                    problems.append(f"{case}: a cache without wdosbox.wasm was not fetched again")
                left = sorted(p.name for p in (root / "cache" / "quorvane").iterdir())
                if left != [f"js-dos-{jsdos_page.VERSION}"]:
                    problems.append(f"{case}: the cache folder holds {left}")
            elif case == "not the tarball pinned":
                registry_of(registry, whole_packages())
                jsdos_page.PACKAGES["emulators"] = PINNED["emulators"]
                problems += fails(case, root, "is not the tarball pinned")
            elif case == "a path out of its folder":
                packages = whole_packages()
                packages["js-dos"] = tarball({"package/dist/js-dos.js": b"js-dos", "package/../../../escaped": b"out"})
                registry_of(registry, packages)
                problems += fails(case, root, "leads out of its folder")
                escaped = [str(p) for p in root.rglob("escaped")]
                if escaped:
                    problems.append(f"{case}: the tarball wrote {escaped}")
            elif case == "registry unreachable":
                registry.mkdir()
                (registry / "stderr").write_text(UNREACHABLE)
                problems += fails(case, root, "(is the npm registry reachable?): FetchError: request to "
                                              "http://127.0.0.1:9/js-dos failed")
            else:
                problems += fails(case, root, "npm is missing")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
