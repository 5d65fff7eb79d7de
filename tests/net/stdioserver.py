#!/usr/bin/env python3
# A JSON-RPC 2.0 server on stdin and stdout, run as a child process by the tests, with the habits
# of the servers people run that way. Methods: add, echo, slow (never answered), die (killed by
# a signal), notify (sends the notification named in params[0]), ask (sends a request and
# answers with what the client answered it).
#   --content-length   frames as language servers do; newline-delimited JSON otherwise
#   --pid-file PATH    writes its process id there
#   --exit-at-once     exits with code 3 before reading anything
#   --hold-on          ignores its input ending and SIGTERM, until killed
#   --chatty           writes 5 MiB to stderr first, one line of it 1 MiB long
import json
import os
import signal
import sys
import time

args = sys.argv[1:]
content_length = "--content-length" in args
if "--pid-file" in args:
    with open(args[args.index("--pid-file") + 1], "w") as pid_file:
        pid_file.write(str(os.getpid()))
if "--exit-at-once" in args:
    sys.exit(3)
if "--hold-on" in args:
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
if "--chatty" in args:
    for i in range(16384):
        sys.stderr.write("line %d %s\n" % (i, "x" * 240))
    sys.stderr.write("y" * (1 << 20) + "\n")
    sys.stderr.flush()

stdin = sys.stdin.buffer
stdout = sys.stdout.buffer


def read():
    if not content_length:
        return stdin.readline()
    length = None
    while True:
        line = stdin.readline()
        if not line:
            return b""
        if line in (b"\r\n", b"\n"):
            break
        name, _, value = line.decode().partition(":")
        if name.strip().lower() == "content-length":
            length = int(value)
    return stdin.read(length)


def send(message):
    text = json.dumps(message).encode()
    if content_length:
        stdout.write(b"Content-Length: %d\r\n\r\n" % len(text) + text)
    else:
        stdout.write(text + b"\n")
    stdout.flush()


asked = {}
next_id = 1000
while True:
    text = read()
    if not text:
        break
    if not text.strip():
        continue
    message = json.loads(text)
    method, params, ident = message.get("method"), message.get("params"), message.get("id")
    if method is None:
        # The answer to a request of ours: the call that asked waits for it.
        call = asked.pop(ident, None)
        if call is not None:
            send({"jsonrpc": "2.0", "id": call, "result": message.get("result", message.get("error"))})
        continue
    if ident is None:
        if method == "hello":
            send({"jsonrpc": "2.0", "method": "welcome", "params": params})
        continue
    if method == "add":
        send({"jsonrpc": "2.0", "id": ident, "result": sum(params)})
    elif method == "echo":
        send({"jsonrpc": "2.0", "id": ident, "result": params})
    elif method == "die":
        os.kill(os.getpid(), signal.SIGKILL)
    elif method == "notify":
        send({"jsonrpc": "2.0", "method": params[0], "params": params[1:]})
        send({"jsonrpc": "2.0", "id": ident, "result": True})
    elif method == "ask":
        asked[next_id] = ident
        send({"jsonrpc": "2.0", "id": next_id, "method": params[0], "params": params[1:]})
        next_id += 1
    elif method != "slow":
        send({"jsonrpc": "2.0", "id": ident,
              "error": {"code": -32601, "message": "Method not found"}})

if "--hold-on" in args:
    time.sleep(60)
