#!/usr/bin/env python3
"""Shows that the loopback hook is in the test build's installer and absent
from the release build's:

    loopback_hook_check.py TEST_INSTALLER RELEASE_INSTALLER

The hook reads two environment variables (wide strings in the program) and
logs where it pointed the services; none of these texts may be left in a
release installer. The test build's installer must hold every one, so a
change that renames them cannot make the check pass by accident.
"""
import sys

NAMES = ["QUORVEX_LOOPBACK_SERVICES", "QUORVEX_LOOPBACK_COLLECTOR"]
LOG_TEXTS = ["services at loopback origin", "analytics collector at loopback port"]


def forms():
    for name in NAMES:
        yield name, name.encode("utf-16-le")
        yield name, name.encode("ascii")
    for text in LOG_TEXTS:
        yield text, text.encode("ascii")


def found(path):
    with open(path, "rb") as f:
        data = f.read()
    return {text for text, raw in forms() if raw in data}


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    test_installer, release_installer = sys.argv[1:]
    failed = False
    try:
        in_test = found(test_installer)
        in_release = found(release_installer)
    except OSError as e:
        print("cannot read the installer (scripts/test builds both): %s" % e)
        return 1
    for text in NAMES + LOG_TEXTS:
        if text not in in_test:
            print("test build lacks %r: the check no longer looks for the hook" % text)
            failed = True
        if text in in_release:
            print("release build holds %r: the loopback hook is in it" % text)
            failed = True
    if not failed:
        print("hook in %s, none in %s" % (test_installer, release_installer))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
