#!/usr/bin/env python3
# Installs the build into a fresh prefix, builds examples/client against that prefix alone, and
# runs it against examples/calculator-server.py on a free loopback port; the transcript must be
# the expected one. Called by CTest: BUILD SOURCE WORK PACKAGE.
import os
import subprocess
import sys

from example import build_example, calculator_server

build, source, work, package = sys.argv[1:5]
built = build_example(build, source, work, package, "client")

with calculator_server(source) as url:
    client = subprocess.run([os.path.join(built, "client"), url],
                            capture_output=True, text=True, timeout=60)
expected = """add(2, 3) -> 5
divide -> Method not found (code -32601)
echo("hello") -> ["hello"]
tick {"count":1}
tick {"count":2}
"""
if client.returncode != 0 or client.stdout != expected:
    sys.exit("client ended with %d:\n%s%s" % (client.returncode, client.stdout, client.stderr))
print(client.stdout, end="")
