#!/usr/bin/env python3
# Installs the build into a fresh prefix, builds examples/mcp-tools against that prefix alone,
# and runs it against the MCP reference server of the interop suite; it must list the server's
# tools, or is skipped where the server is not installed. Called by CTest: BUILD SOURCE WORK
# PACKAGE NODE.
import os
import subprocess
import sys

from example import build_example

build, source, work, package, node = sys.argv[1:6]
server = os.path.join(source, "tests", "interop", "servers", "node_modules", "@modelcontextprotocol",
                      "server-everything", "dist", "index.js")
if not os.path.exists(server):
    # CTest counts the test as skipped, as tst_realservers skips what it cannot reach.
    print("skipped: server-everything is not installed (npm ci in tests/interop/servers)")
    sys.exit(77)
built = build_example(build, source, work, package, "mcp-tools")

listed = subprocess.run([os.path.join(built, "mcp-tools"), node, server, "stdio"],
                        capture_output=True, text=True, timeout=120)
lines = listed.stdout.splitlines()
if (listed.returncode != 0 or not lines or not lines[0].startswith("mcp-servers/everything ")
        or not any(line.startswith("  echo: ") for line in lines)
        or not any(line.startswith("  get-roots-list: ") for line in lines)):
    sys.exit("mcp-tools ended with %d:\n%s%s" % (listed.returncode, listed.stdout, listed.stderr))
print(listed.stdout, end="")
