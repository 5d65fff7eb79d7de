#!/usr/bin/env python3
# A small JSON-RPC 2.0 server to try the demo's --remote against: it offers "add" and "echo"
# over TCP, one JSON text per line, and sends a "tick" notification every second to clients
# that called "subscribe" with [["tick"]].
#   python3 examples/calculator-server.py 4000     (0: a free port, printed)
import json
import socketserver
import sys
import threading
import time


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        self.lock = threading.Lock()
        self.ticking = False
        for line in self.rfile:
            try:
                call = json.loads(line)
            except ValueError:
                self.send({"jsonrpc": "2.0", "id": None,
                           "error": {"code": -32700, "message": "Parse error"}})
                continue
            method, params, ident = call.get("method"), call.get("params"), call.get("id")
            if method == "add":
                answer = {"result": sum(params)}
            elif method == "echo":
                answer = {"result": params}
            elif method in ("subscribe", "unsubscribe"):
                self.ticking = method == "subscribe" and "tick" in params[0]
                if self.ticking:
                    threading.Thread(target=self.tick, daemon=True).start()
                answer = {"result": True}
            else:
                answer = {"error": {"code": -32601, "message": "Method not found"}}
            if ident is not None:
                self.send(dict(answer, jsonrpc="2.0", id=ident))
        self.ticking = False

    def tick(self):
        count = 0
        while self.ticking:
            time.sleep(1)
            count += 1
            self.send({"jsonrpc": "2.0", "method": "tick", "params": {"count": count}})

    def send(self, message):
        with self.lock:
            try:
                self.wfile.write(json.dumps(message).encode() + b"\n")
            except OSError:
                self.ticking = False


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


if __name__ == "__main__":
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 4000
    with Server(("127.0.0.1", port), Handler) as server:
        print("listening on tcp://127.0.0.1:%d" % server.server_address[1], flush=True)
        server.serve_forever()
