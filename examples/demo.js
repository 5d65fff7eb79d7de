// A tour of the JSON-RPC client plugin. The host gives this script two objects:
//   jsonrpc  the plugin object: sendCommand, postCommand, getObject, connectedObjects, ...
//   host     the demo host: print, wait, waitFor, quit, and control of the simulated far side

function show(value) {
    return value === undefined ? "undefined (no answer)" : JSON.stringify(value);
}

function section(title) {
    host.print("");
    host.print("== " + title + " ==");
}

jsonrpc.rpcObjectConnected.connect(function (name) {
    host.print("  [plugin] rpcObjectConnected: " + name);
});
jsonrpc.rpcObjectDisonnected.connect(function (name) {
    host.print("  [plugin] rpcObjectDisonnected: " + name);
});

host.print("jsonrpc client plugin " + jsonrpc.moduleVersion);

section("Connected remote objects");
host.print("connectedObjects() -> " + show(jsonrpc.connectedObjects()));

section("A synchronous call");
var sum = jsonrpc.sendCommand("calculator", "add", [2, 3]);
host.print("sendCommand(\"calculator\", \"add\", [2, 3]) -> " + show(sum));
host.print("the result: " + sum.result);

section("A JSON-RPC error answer");
host.print("divide by zero -> " + show(jsonrpc.sendCommand("calculator", "divide", [1, 0])));
host.print("unknown method -> " + show(jsonrpc.sendCommand("calculator", "sqrt", [16])));
host.print("bad params     -> " + show(jsonrpc.sendCommand("calculator", "add", ["two", 3])));

section("An object that is not connected");
host.print("sendCommand(\"printer\", \"status\") -> " + show(jsonrpc.sendCommand("printer", "status")));

section("An asynchronous call");
var reply = jsonrpc.postCommand("calculator", "multiply", [6, 7]);
var product;
reply.finished.connect(function () {
    product = reply.answer().result;
    host.print("  finished: " + show(reply.answer()));
});
host.print("postCommand(\"calculator\", \"multiply\", [6, 7]) returned at once; waiting...");
host.waitFor(function () { return product !== undefined; }, 2000);
host.print("6 * 7 = " + product);

section("A proxy with a subscription");
var clock = jsonrpc.getObject("clock");
host.print("getObject(\"clock\").isConnected() -> " + clock.isConnected());
clock.connected.connect(function (connected) {
    host.print("  [proxy] connected(" + connected + ")");
});
var ticks = 0;
clock.notification.connect(function (event, params) {
    ticks++;
    host.print("  [proxy] notification: " + event + " #" + params.count);
});
host.print("time on the clock: " + clock.sendCommand("time").result);
clock.subscribe(["tick"]);
host.waitFor(function () { return ticks >= 3; }, 3000);
host.print("received " + ticks + " ticks");

section("Disconnection and reconnection");
host.print("the clock goes away...");
host.disconnectObject("clock");
host.wait(50);
host.print("isConnected() -> " + clock.isConnected() + ", connectedObjects() -> " + show(jsonrpc.connectedObjects()));
var before = ticks;
host.wait(300);
host.print("ticks while away: " + (ticks - before));
host.print("...and comes back; the proxy sends its subscription again");
host.reconnectObject("clock");
host.waitFor(function () { return ticks >= before + 2; }, 3000);
host.print("isConnected() -> " + clock.isConnected() + ", ticking again: " + (ticks > before));
clock.unsubscribe(["tick"]);

section("A time-out");
var late = jsonrpc.sendCommand("clock", "sleep", [500], 100);
host.print("sendCommand(\"clock\", \"sleep\", [500], 100) -> " + show(late));
host.print("the late answer is released by the plugin when it arrives");

section("The link is lost");
host.dropLink();
host.wait(50);
host.print("connectedObjects() -> " + show(jsonrpc.connectedObjects()) + ", clock.isConnected() -> " + clock.isConnected());
host.restoreLink();
host.waitFor(function () { return jsonrpc.connectedObjects().length === 2; }, 2000);
host.print("back: " + show(jsonrpc.connectedObjects()));

host.print("");
host.print("done");
host.quit(0);
