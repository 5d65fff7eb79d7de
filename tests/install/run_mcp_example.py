#!/usr/bin/env python3
# Installs the build into a fresh prefix, builds examples/mcp-tools against that prefix alone,
# and runs it against the MCP reference server of the interop suite; it must list the server's
# tools. Called by CTest: BUILD SOURCE WORK PACKAGE NODE.
import os
import shutil
import subprocess
import sys

build, source, work, package, node = sys.argv[1:6]
shutil.rmtree(work, ignore_errors=True)
prefix = os.path.join(work, "prefix")
server = os.path.join(source, "tests", "interop", "servers", "node_modules", "@modelcontextprotocol",
                      "server-everything", "dist", "index.js")


def step(*command):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("%s failed:\n%s%s" % (" ".join(command), done.stdout, done.stderr))


step("cmake", "--install", build, "--prefix", prefix)
step("cmake", "-S", os.path.join(source, "examples", "mcp-tools"), "-B", os.path.join(work, "mcp-tools"),
     "-DCMAKE_PREFIX_PATH=" + prefix, "-DJSONRPC_PACKAGE=" + package,
     "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF")
step("cmake", "--build", os.path.join(work, "mcp-tools"))

listed = subprocess.run([os.path.join(work, "mcp-tools", "mcp-tools"), node, server, "stdio"],
                        capture_output=True, text=True, timeout=120)
lines = listed.stdout.splitlines()
if (listed.returncode != 0 or not lines or not lines[0].startswith("mcp-servers/everything ")
        or not any(line.startswith("  echo: ") for line in lines)
        or not any(line.startswith("  get-roots-list: ") for line in lines)):
    sys.exit("mcp-tools ended with %d:\n%s%s" % (listed.returncode, listed.stdout, listed.stderr))
print(listed.stdout, end="")
