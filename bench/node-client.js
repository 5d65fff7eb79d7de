// The Node client to compare with: npm's json-rpc-2.0 over a socket, one JSON text a line.
//   node node-client.js PORT CALLS WINDOW    prints the ns per call
'use strict';
const net = require('net');
const { JSONRPCClient } = require('json-rpc-2.0');

const [port, calls, window] = process.argv.slice(2).map(Number);
const socket = net.connect(port, '127.0.0.1');
socket.setNoDelay(true);
const client = new JSONRPCClient((request) => {
  socket.write(JSON.stringify(request) + '\n');
});
let buffer = '';
socket.on('data', (data) => {
  buffer += data.toString();
  let end;
  while ((end = buffer.indexOf('\n')) >= 0) {
    client.receive(JSON.parse(buffer.slice(0, end)));
    buffer = buffer.slice(end + 1);
  }
});
socket.on('connect', async () => {
  const start = process.hrtime.bigint();
  for (let done = 0; done < calls; done += window) {
    const batch = [];
    for (let i = 0; i < window; ++i) batch.push(client.request('add', [1, 2]));
    await Promise.all(batch);
  }
  const ns = Number(process.hrtime.bigint() - start) / calls;
  console.log(ns.toFixed(0));
  socket.end();
});
