// The small service every interoperability server offers, as plain functions; each server script
// maps them onto its library, which does the JSON-RPC.
'use strict';

exports.echo = (params) => params;
exports.add = (params) => params.reduce((sum, term) => sum + term, 0);
exports.nothing = () => null;
// Answers after params[0] ms (500 by default).
exports.slow = (params) =>
  new Promise((resolve) => setTimeout(() => resolve('slow'), (Array.isArray(params) && params[0]) || 500));
exports.failure = { code: 7, message: 'failed', data: { why: 'asked to', list: [1, 'two', null] } };
// Events are sent this often while subscribed.
exports.tickMs = 5;

// Keeps one "tick"-like event going per subscribed name, for one connection.
exports.Ticker = class {
  constructor(send) {
    this.send = send;
    this.timers = new Map();
  }
  subscribe(names) {
    for (const name of names) {
      if (this.timers.has(name)) continue;
      let count = 0;
      this.timers.set(name, setInterval(() => this.send(name, { count: ++count }), exports.tickMs));
    }
    return true;
  }
  unsubscribe(names) {
    for (const name of names) {
      clearInterval(this.timers.get(name));
      this.timers.delete(name);
    }
    return true;
  }
  stop() {
    this.unsubscribe([...this.timers.keys()]);
  }
};

// The port to listen on (0: any free one), from the command line.
exports.port = (argument) => Number(argument || 0);
// Tells the test where the server listens, once it does.
exports.listening = (port) => console.log(`listening ${port}`);
