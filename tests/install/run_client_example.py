#!/usr/bin/env python3
# Installs the build into a fresh prefix, builds examples/client against that prefix alone, and
# runs it against examples/calculator-server.py on a free loopback port; the transcript must be
# the expected one. Called by CTest: BUILD SOURCE WORK PACKAGE.
import os
import shutil
import subprocess
import sys

build, source, work, package = sys.argv[1:5]
shutil.rmtree(work, ignore_errors=True)
prefix = os.path.join(work, "prefix")


def step(*command):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("%s failed:\n%s%s" % (" ".join(command), done.stdout, done.stderr))


step("cmake", "--install", build, "--prefix", prefix)
step("cmake", "-S", os.path.join(source, "examples", "client"), "-B", os.path.join(work, "client"),
     "-DCMAKE_PREFIX_PATH=" + prefix, "-DJSONRPC_PACKAGE=" + package,
     "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF")
step("cmake", "--build", os.path.join(work, "client"))

server = subprocess.Popen([sys.executable, os.path.join(source, "examples", "calculator-server.py"), "0"],
                          stdout=subprocess.PIPE, text=True)
try:
    url = server.stdout.readline().split()[-1]
    client = subprocess.run([os.path.join(work, "client", "client"), url],
                            capture_output=True, text=True, timeout=60)
finally:
    server.kill()
    server.wait()
expected = """add(2, 3) -> 5
divide -> Method not found (code -32601)
echo("hello") -> ["hello"]
tick {"count":1}
tick {"count":2}
"""
if client.returncode != 0 or client.stdout != expected:
    sys.exit("client ended with %d:\n%s%s" % (client.returncode, client.stdout, client.stderr))
print(client.stdout, end="")
