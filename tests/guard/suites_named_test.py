#!/usr/bin/env python3
"""Every GoogleTest suite lives in the file named for it: `Foo.*` (and `FooDeathTest.*`, and the
typed or parametrized `Foo`) in foo_tests.cpp, the file's name the suite's in lower case.

    suites_named_test.py TESTS_DIR

Reads every *_tests.cpp below TESTS_DIR and fails naming each test whose suite is another's."""

import pathlib
import re
import sys

TEST = re.compile(r"^(?:TEST|TEST_F|TEST_P|TYPED_TEST)\(\s*(\w+),\s*(\w+)\)", re.M)


def misplaced(path):
    stem = path.name[: -len("_tests.cpp")]
    for suite, name in TEST.findall(path.read_text()):
        own = suite[: -len("DeathTest")] if suite.endswith("DeathTest") else suite
        if own.lower() != stem:
            yield f"{path}: {suite}.{name} is not of suite {stem} (its file would be {own.lower()}_tests.cpp)"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    files = sorted(pathlib.Path(sys.argv[1]).rglob("*_tests.cpp"))
    if not files:
        sys.exit(f"FAILED: no *_tests.cpp below {sys.argv[1]}")
    wrong = [line for path in files for line in misplaced(path)]
    for line in wrong:
        print(line)
    if wrong:
        sys.exit(f"FAILED: {len(wrong)} tests in a file not named for their suite")
    print(f"every suite of {len(files)} files lives in the file named for it")


if __name__ == "__main__":
    main()
