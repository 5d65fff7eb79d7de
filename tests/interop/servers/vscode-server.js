// vscode-jsonrpc over a socket, with Content-Length framing and server-sent notifications:
// node vscode-server.js [port]
'use strict';
const net = require('net');
const rpc = require('vscode-jsonrpc/node');
const service = require('./service');

const server = net.createServer((socket) => {
  const connection = rpc.createMessageConnection(
    new rpc.SocketMessageReader(socket), new rpc.SocketMessageWriter(socket));
  const ticker = new service.Ticker((name, params) => connection.sendNotification(name, params));
  connection.onRequest((method, params) => {
    switch (method) {
      case 'echo': return service.echo(params);
      case 'add': return service.add(params);
      case 'fail':
        return new rpc.ResponseError(service.failure.code, service.failure.message, service.failure.data);
      case 'nothing': return service.nothing();
      case 'slow': return service.slow(params);
      case 'subscribe': return ticker.subscribe(params[0]);
      case 'unsubscribe': return ticker.unsubscribe(params[0]);
      default: return new rpc.ResponseError(rpc.ErrorCodes.MethodNotFound, `Unhandled method ${method}`);
    }
  });
  connection.onClose(() => ticker.stop());
  socket.on('error', () => ticker.stop());
  connection.listen();
});
server.listen(service.port(process.argv[2]), '127.0.0.1', () =>
  service.listening(server.address().port));
