#!/usr/bin/env python3
# Installs the build into a fresh prefix, builds examples/calculator-openrpc against that prefix
# alone, generating its client there, and runs it against examples/calculator-server.py on a
# free loopback port; the transcript must be the expected one. Then the installed generator
# reads the same document from the running server through rpc.discover. Called by CTest: BUILD
# SOURCE WORK PACKAGE GENERATOR.
import os
import subprocess
import sys

from example import build_example, calculator_server

build, source, work, package, generator = sys.argv[1:6]
built = build_example(build, source, work, package, "calculator-openrpc")

with calculator_server(source) as url:
    example = subprocess.run([os.path.join(built, "calculator"), url],
                             capture_output=True, text=True, timeout=60)
    discovered = subprocess.run([os.path.join(work, "prefix", "bin", generator), "-o",
                                 os.path.join(work, "discovered"), url],
                                capture_output=True, text=True, timeout=60)
expected = """C++: add(2, 3) -> 5
C++: echo("hello") -> hello
C++: divide(1, 2) -> Method not found (code -32601), as documented
"""
# What QML prints goes to the log, with a prefix of Qt's.
expected_qml = ["QML: add(4, 5) -> 9", "QML: echo(\"from QML\") -> from QML"]
if example.returncode != 0 or example.stdout != expected \
        or not all(any(line.endswith(want) for line in example.stderr.splitlines()) for want in expected_qml):
    sys.exit("the example ended with %d:\n%s%s" % (example.returncode, example.stdout, example.stderr))
print(example.stdout + example.stderr, end="")
header = os.path.join(work, "discovered", "calculator.h")
if discovered.returncode != 0 or not os.path.exists(header):
    sys.exit("rpc.discover: %d\n%s" % (discovered.returncode, discovered.stderr))
print("generated %s from %s" % (header, url))
