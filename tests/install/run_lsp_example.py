#!/usr/bin/env python3
# Installs the build into a fresh prefix, builds examples/lsp-client against that prefix alone,
# and runs it against clangd: it must report the error of its file and hover over a name, or is
# skipped where clangd is not installed. Called by CTest: BUILD SOURCE WORK PACKAGE.
import shutil
import subprocess
import sys

from example import build_example

build, source, work, package = sys.argv[1:5]
if shutil.which("clangd") is None:
    # CTest counts the test as skipped.
    print("skipped: clangd is not installed")
    sys.exit(77)
built = build_example(build, source, work, package, "lsp-client")

asked = subprocess.run([built + "/lsp-client"], capture_output=True, text=True, timeout=120)
lines = asked.stdout.splitlines()
if (asked.returncode != 0 or not lines or "clangd" not in lines[0]
        or not any("undefined_name" in line for line in lines)
        or not any(line.startswith("hover: ") and "twice" in line for line in lines)):
    sys.exit("lsp-client ended with %d:\n%s%s" % (asked.returncode, asked.stdout, asked.stderr))
print(asked.stdout, end="")
