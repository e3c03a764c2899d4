#!/usr/bin/env python3
"""Shows that a release build reports to the maker's collector and that a
release configure refuses a collector host it cannot use:

    collector_host_check.py SOURCE_DIR TEST_BUILD_DIR RELEASE_BUILD_DIR

1. The release build (scripts/test makes it beside the test build) names a
   collector host that is neither empty nor loopback, and compiles the SDK
   with it.
2. Configuring a release build (no tests, no loopback hook) with an empty or a
   loopback collector host fails with the setting's name in the message; the
   toolchain and dependency prefix are the test build's.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

LOOPBACK = re.compile(r"^(127\.|localhost$|\[?::1\]?$|0\.0\.0\.0$)")


def cache_value(build_dir, name):
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.rstrip("\n").split("=", 1)[1]
    return None


def compiled_with(build_dir, host):
    """The SDK's endpoint source is compiled with the host (the compiler may
    build the text from immediates, so the program need not hold it whole)."""
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        commands = json.load(f)
    wanted = 'QUORVEX_VANTOR_COLLECTOR_HOST=\\"%s\\"' % host
    return any(entry["file"].endswith("sdk_state.cpp") and wanted in entry["command"]
               for entry in commands)


def configure_fails(source_dir, test_build, host):
    args = ["cmake", "-S", source_dir, "-G", "Ninja",
            "-DCMAKE_TOOLCHAIN_FILE=" + cache_value(test_build, "CMAKE_TOOLCHAIN_FILE"),
            "-DQUORVEX_DEPS_PREFIX=" + (cache_value(test_build, "QUORVEX_DEPS_PREFIX") or ""),
            "-DQUORVEX_BUILD_TESTS=OFF", "-DQUORVEX_LOOPBACK_HOOK=OFF",
            "-DQUORVEX_VANTOR_COLLECTOR_HOST=" + host]
    with tempfile.TemporaryDirectory(prefix="collector_host_") as build:
        result = subprocess.run(args + ["-B", build], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True)
    if result.returncode == 0:
        print("a release configure with collector host %r succeeded" % host)
        return False
    if "QUORVEX_VANTOR_COLLECTOR_HOST" not in result.stdout:
        print("a release configure with collector host %r failed for another reason:\n%s"
              % (host, result.stdout[-3000:]))
        return False
    return True


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    source_dir, test_build, release_build = sys.argv[1:]
    failed = False
    host = cache_value(release_build, "QUORVEX_VANTOR_COLLECTOR_HOST")
    if host is None:
        print("no release build in %s (scripts/test makes it)" % release_build)
        return 1
    if not host.strip() or LOOPBACK.match(host.strip()):
        print("the release build reports to %r, not to the maker's collector" % host)
        failed = True
    elif not compiled_with(release_build, host):
        print("the release build's SDK is not compiled with the collector host %r" % host)
        failed = True
    for bad in ["", "127.0.0.1", "localhost"]:
        if not configure_fails(source_dir, test_build, bad):
            failed = True
    if not failed:
        print("release collector host %s; empty and loopback hosts refused" % host)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
