// Calls a remote object named "calculator" on a real server, started for example with
//   python3 examples/calculator-server.py 4000
// and run with
//   jsonrpc-demo --remote calculator=tcp://127.0.0.1:4000 examples/remote.js

host.print("connected: " + JSON.stringify(jsonrpc.connectedObjects()));
var answer = jsonrpc.sendCommand("calculator", "add", [2, 3]);
if (answer === undefined) {
    host.print("no answer: is the server running?");
    host.quit(1);
}
host.print("add(2, 3) -> " + JSON.stringify(answer));

var calculator = jsonrpc.getObject("calculator");
var ticks = 0;
calculator.notification.connect(function (event, params) {
    host.print("  notification: " + event + " " + JSON.stringify(params));
    if (++ticks === 2)
        host.quit(0);
});
calculator.subscribe(["tick"]);
