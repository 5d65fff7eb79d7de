# Builds one of examples/ the way its users do: the build installed into a fresh prefix, the
# example configured and built against that prefix alone.
import contextlib
import os
import shutil
import subprocess
import sys


def step(*command):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("%s failed:\n%s%s" % (" ".join(command), done.stdout, done.stderr))


def build_example(build, source, work, package, name):
    """The folder the example NAME is built in, below WORK."""
    shutil.rmtree(work, ignore_errors=True)
    prefix = os.path.join(work, "prefix")
    built = os.path.join(work, name)
    step("cmake", "--install", build, "--prefix", prefix)
    step("cmake", "-S", os.path.join(source, "examples", name), "-B", built,
         "-DCMAKE_PREFIX_PATH=" + prefix, "-DJSONRPC_PACKAGE=" + package,
         "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF")
    step("cmake", "--build", built)
    return built


@contextlib.contextmanager
def calculator_server(source):
    """examples/calculator-server.py on a free loopback port, its URL given; stopped after."""
    server = subprocess.Popen([sys.executable, os.path.join(source, "examples", "calculator-server.py"), "0"],
                              stdout=subprocess.PIPE, text=True)
    try:
        yield server.stdout.readline().split()[-1]
    finally:
        server.kill()
        server.wait()
