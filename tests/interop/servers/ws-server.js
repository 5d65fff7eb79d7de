// json-rpc-2.0 over ws, with server-sent notifications: node ws-server.js [port]
'use strict';
const WebSocket = require('ws');
const { JSONRPCServer, JSONRPCClient, JSONRPCServerAndClient, JSONRPCErrorException } =
  require('json-rpc-2.0');
const service = require('./service');

const server = new WebSocket.Server({ host: '127.0.0.1', port: service.port(process.argv[2]) });
server.on('listening', () => service.listening(server.address().port));
server.on('connection', (socket) => {
  const peer = new JSONRPCServerAndClient(new JSONRPCServer(), new JSONRPCClient(async (request) => {
    socket.send(JSON.stringify(request));
  }));
  const ticker = new service.Ticker((name, params) => peer.notify(name, params));
  peer.addMethod('echo', service.echo);
  peer.addMethod('add', service.add);
  peer.addMethod('fail', () => {
    const failure = service.failure;
    throw new JSONRPCErrorException(failure.message, failure.code, failure.data);
  });
  peer.addMethod('nothing', service.nothing);
  peer.addMethod('slow', service.slow);
  peer.addMethod('subscribe', (params) => ticker.subscribe(params[0]));
  peer.addMethod('unsubscribe', (params) => ticker.unsubscribe(params[0]));
  socket.on('message', (data) => {
    let message;
    try {
      message = JSON.parse(data.toString());
    } catch (error) {
      socket.send(JSON.stringify({ jsonrpc: '2.0', id: null, error: { code: -32700, message: 'Parse error' } }));
      return;
    }
    peer.receiveAndSend(message);
  });
  socket.on('close', () => ticker.stop());
});
