#!/usr/bin/env python3
# A small JSON-RPC 2.0 server to try the demo's --remote against: it offers "add" and "echo"
# over TCP, one JSON text per line, and sends a "tick" notification every second to clients
# that called "subscribe" with [["tick"]]. "rpc.discover" answers with the OpenRPC document of
# calculator-openrpc/.
#   python3 examples/calculator-server.py 4000     (0: a free port, printed)
import json
import os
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
            if not isinstance(call, dict):
                self.send({"jsonrpc": "2.0", "id": None,
                           "error": {"code": -32600, "message": "Invalid Request"}})
                continue
            method, params, ident = call.get("method"), call.get("params"), call.get("id")
            try:
                answer = self.answer(method, params)
            except (TypeError, IndexError, KeyError):
                answer = {"error": {"code": -32602, "message": "Invalid params"}}
            if ident is not None:
                self.send(dict(answer, jsonrpc="2.0", id=ident))
        self.ticking = False

    def answer(self, method, params):
        if method == "add":
            return {"result": sum(params)}
        if method == "echo":
            return {"result": params}
        if method == "rpc.discover":
            with open(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                   "calculator-openrpc", "calculator.openrpc.json")) as document:
                return {"result": json.load(document)}
        if method in ("subscribe", "unsubscribe"):
            self.ticking = method == "subscribe" and "tick" in params[0]
            if self.ticking:
                threading.Thread(target=self.tick, daemon=True).start()
            return {"result": True}
        return {"error": {"code": -32601, "message": "Method not found"}}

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
