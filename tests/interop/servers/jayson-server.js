// jayson's TCP or HTTP server: node jayson-server.js tcp|http [port]
'use strict';
const jayson = require('jayson');
const service = require('./service');

const server = new jayson.Server({
  echo: (params, callback) => callback(null, service.echo(params)),
  add: (params, callback) => callback(null, service.add(params)),
  fail: (params, callback) => callback(service.failure),
  nothing: (params, callback) => callback(null, service.nothing()),
  slow: (params, callback) => service.slow(params).then((result) => callback(null, result)),
});
const listener = process.argv[2] === 'http' ? server.http() : server.tcp();
listener.listen(service.port(process.argv[3]), '127.0.0.1', () =>
  service.listening(listener.address().port));
