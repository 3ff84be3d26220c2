'use strict';
// Test-only HTTP server with fixed answers, for the upload client's error
// paths that the real service never takes. Every path is
//   /<scenario>/<id>/...   where <id> is chosen by the test
// and every request is recorded under its id; GET /records/<id> gives them
// back as JSON (method, path, headers as received, body in base64). A second
// listener ("far", another origin) records too, so a test can show that
// nothing reached it. A closed port is also published, for "no connection".
// Usage: node scripted-server.js --address-file FILE
const fs = require('node:fs');
const http = require('node:http');

const records = new Map();

function record(id, origin, req, body) {
  if (!records.has(id)) records.set(id, []);
  records.get(id).push({
    origin,
    method: req.method,
    path: req.url,
    headers: req.rawHeaders,
    body: body.toString('base64'),
  });
}

function send(res, status, reason, headers, body) {
  const bytes = Buffer.isBuffer(body) ? body : Buffer.from(body ?? '', 'utf8');
  if (headers['Transfer-Encoding'] === 'chunked') {
    // A chunked answer, sent as two chunks (none when the body is empty).
    res.writeHead(status, reason, headers);
    const half = Math.floor(bytes.length / 2);
    if (half > 0) res.write(bytes.subarray(0, half));
    res.end(bytes.length > half ? bytes.subarray(half) : undefined);
    return;
  }
  res.writeHead(status, reason, { ...headers, 'Content-Length': bytes.length });
  res.end(bytes);
}

function json(value) {
  return [{ 'Content-Type': 'application/json' }, JSON.stringify(value)];
}

// The answers to POST /<scenario>/<id>/upload. `self` is this server's own
// base address and `far` the other origin's.
const SCENARIOS = {
  'reject-text': () => [500, 'Internal Server Error', { 'Content-Type': 'text/plain' }, 'database unavailable\nretry later'],
  'reject-empty': () => [502, 'Bad Gateway', {}, ''],
  'reject-chunked-empty': () => [503, 'Service Unavailable', { 'Content-Type': 'text/plain', 'Transfer-Encoding': 'chunked' }, ''],
  'reject-error-string': () => [403, 'Forbidden', ...json({ code: 9, error: 'Monthly upload quota exceeded' })],
  'reject-error-object': () => [400, 'Bad Request', { 'Content-Type': 'application/json' }, '{"error":{"message":"nested"}}'],
  'reject-error-number': () => [422, 'Unprocessable Entity', { 'Content-Type': 'application/json' }, '{"error":42}'],
  // The server's own reason texts must not reach the message.
  'reject-odd-reason': () => [404, 'Nothing Here Today', { 'Content-Type': 'text/plain' }, 'gone'],
  'reject-unknown-code': () => [599, 'Whatever', { 'Content-Type': 'text/plain' }, 'odd'],
  'reject-latin1': () => [500, 'Internal Server Error', { 'Content-Type': 'text/plain; charset=ISO-8859-1' }, Buffer.from([0x63, 0x61, 0x66, 0xe9])],
  'reject-bad-utf8': () => [500, 'Internal Server Error', { 'Content-Type': 'text/plain' }, Buffer.from([0x61, 0xff, 0x62])],
  'redirect-far': (self, far, id) => [307, 'Temporary Redirect', { Location: `${far}/redirect-far/${id}/upload` }, 'moved'],
  'ok-no-url': (self, far, id) => [200, 'OK', ...json({ upload_url: `${self}/put-ok/${id}/object` })],
  'ok-not-json': () => [200, 'OK', { 'Content-Type': 'text/html' }, '<html>welcome</html>'],
  'ok-url-number': (self, far, id) => [200, 'OK', ...json({ upload_url: `${self}/put-ok/${id}/object`, url: 5 })],
  'ok-extra': (self, far, id) => [201, 'Created', ...json({
    id: 17,
    url: 'https://share.example/v/abc?from=upload&x=%20',
    expires_in: 900,
    upload_url: `${self}/put-ok/${id}/object?X-Amz-Signature=abc&x-id=PutObject`,
    nested: { url: 'not this one' },
  })],
  'ok-chunked': (self, far, id) => [200, 'OK', { 'Content-Type': 'application/json', 'Transfer-Encoding': 'chunked' },
    JSON.stringify({ upload_url: `${self}/put-ok/${id}/object`, url: 'https://share.example/v/chunked' })],
  'ok-array': (self, far, id) => [200, 'OK', ...json([`${self}/put-ok/${id}/object`, 'https://share.example/v/array'])],
  'put-forbidden': (self, far, id) => [200, 'OK', ...json({ upload_url: `${self}/put-forbidden/${id}/object`, url: 'https://share.example/v/never' })],
  'put-redirect': (self, far, id) => [200, 'OK', ...json({ upload_url: `${self}/put-redirect/${id}/object`, url: 'https://share.example/v/never' })],
  'put-dead': (self, far, id, dead) => [200, 'OK', ...json({ upload_url: `http://127.0.0.1:${dead}/object`, url: 'https://share.example/v/never' })],
  'put-bad-url': () => [200, 'OK', ...json({ upload_url: 'not an address', url: 'https://share.example/v/never' })],
};

// Answers far larger than any real one: a body of 50 MB.
const HUGE_BYTES = 50 * 1000 * 1000;
let huge = null;
function hugeBody() {
  huge ??= Buffer.alloc(HUGE_BYTES, '[');
  return huge;
}

SCENARIOS['reject-long-line'] = () => [500, 'Internal Server Error', { 'Content-Type': 'text/plain' }, 'x'.repeat(20000)];
SCENARIOS['ok-huge'] = () => [200, 'OK', { 'Content-Type': 'application/json' }, hugeBody()];
SCENARIOS['reject-huge'] = () => [500, 'Internal Server Error', { 'Content-Type': 'text/plain' }, hugeBody()];
SCENARIOS['put-huge-refusal'] = (self, far, id) => [200, 'OK', ...json({ upload_url: `${self}/put-huge-refusal/${id}/object`, url: 'https://share.example/v/never' })];
SCENARIOS['put-slow-reader'] = (self, far, id) => [200, 'OK', ...json({ upload_url: `${self}/put-slow-reader/${id}/object`, url: 'https://share.example/v/never' })];
// Links a browser would not take as one URL.
SCENARIOS['ok-long-link'] = (self, far, id) => [200, 'OK', ...json({ upload_url: `${self}/put-ok/${id}/object`, url: `https://share.example/v/${'a'.repeat(3000)}` })];
SCENARIOS['ok-quoted-link'] = (self, far, id) => [200, 'OK', ...json({ upload_url: `${self}/put-ok/${id}/object`, url: 'http://127.0.0.1/a"b"c' })];

// Writes the bytes to the connection one at a time, one a second, as a
// server on a stalled link would; stops when the client goes away.
function trickle(socket, bytes) {
  let next = 0;
  const timer = setInterval(() => {
    if (socket.destroyed || next >= bytes.length) {
      clearInterval(timer);
      if (!socket.destroyed) socket.end();
      return;
    }
    socket.write(bytes.subarray(next, next + 1));
    next += 1;
  }, 1000);
  socket.on('close', () => clearInterval(timer));
  socket.on('error', () => clearInterval(timer));
}

// Scenarios that take the request before its body is read, keyed by method
// and scenario.
const STREAMING = {
  // The response head, a byte a second.
  'POST trickle-head': (req) => {
    req.resume();
    const body = '{"upload_url":"u","url":"l"}';
    trickle(req.socket, Buffer.from(`HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: ${body.length}\r\n\r\n${body}`));
  },
  // The head at once, then the body a byte a second.
  'POST trickle-body': (req) => {
    req.resume();
    const body = JSON.stringify({ upload_url: 'http://127.0.0.1:9/object', url: 'https://share.example/v/slow' });
    req.socket.write(`HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: ${body.length}\r\n\r\n`);
    trickle(req.socket, Buffer.from(body));
  },
  // Takes the PUT body at 64 KiB a second; answers once it has it all.
  'PUT put-slow-reader': (req, res) => {
    req.pause();
    const timer = setInterval(() => {
      for (let i = 0; i < 4; i += 1) req.read(16384);
    }, 250);
    req.on('end', () => {
      clearInterval(timer);
      send(res, 200, 'OK', {}, '');
    });
    req.on('close', () => clearInterval(timer));
    req.on('error', () => clearInterval(timer));
  },
};

const PUT_ANSWERS = {
  'put-ok': () => [200, 'OK', {}, ''],
  // Storage that sends the PUT on to another bucket's address.
  'put-redirect': (self, far, id) => [307, 'Temporary Redirect', { Location: `${far}/put-redirect/${id}/object`, 'Content-Type': 'text/plain' }, 'use the other bucket'],
  'put-huge-refusal': () => [403, 'Forbidden', { 'Content-Type': 'application/xml' }, hugeBody()],
  'put-forbidden': () => [403, 'Forbidden', { 'Content-Type': 'application/xml' },
    '<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>AccessDenied</Code><Message>Request has expired</Message></Error>'],
};

function listen(handler, streaming = {}) {
  const server = http.createServer((req, res) => {
    const [, scenario] = req.url.split('?')[0].split('/');
    const early = streaming[`${req.method} ${scenario}`];
    if (early) {
      early(req, res);
      return;
    }
    const parts = [];
    req.on('data', (chunk) => parts.push(chunk));
    req.on('end', () => handler(req, res, Buffer.concat(parts)));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function main() {
  const args = process.argv.slice(2);
  const addressFile = args[0] === '--address-file' ? args[1] : null;
  let self = '';
  let far = '';
  let dead = 0;

  const farServer = await listen((req, res, body) => {
    const [, , id] = req.url.split('?')[0].split('/');
    record(id || '', 'far', req, body);
    send(res, 200, 'OK', ...json({ upload_url: `${self}/put-ok/${id}/object`, url: 'https://share.example/v/far' }));
  });
  const server = await listen((req, res, body) => {
    const [, scenario, id] = req.url.split('?')[0].split('/');
    if (req.method === 'GET' && scenario === 'records') {
      send(res, 200, 'OK', ...json(records.get(id) || []));
      return;
    }
    record(id || '', 'self', req, body);
    const answer = req.method === 'PUT' ? PUT_ANSWERS[scenario] : SCENARIOS[scenario];
    if (!answer) {
      send(res, 404, 'Not Found', { 'Content-Type': 'text/plain' }, `no scenario ${req.method} ${scenario}`);
      return;
    }
    send(res, ...answer(self, far, id, dead));
  }, STREAMING);
  // A port that was just free: nothing listens there.
  const closed = await listen(() => {});
  dead = closed.address().port;
  await new Promise((resolve) => closed.close(resolve));

  self = `http://127.0.0.1:${server.address().port}`;
  far = `http://127.0.0.1:${farServer.address().port}`;
  const info = JSON.stringify({ endpoint: self, far, dead_port: dead });
  if (addressFile) {
    fs.writeFileSync(`${addressFile}.tmp`, info);
    fs.renameSync(`${addressFile}.tmp`, addressFile);
  }
  console.log(`Scripted server listening: ${info}`);
  for (const signal of ['SIGTERM', 'SIGINT']) process.on(signal, () => process.exit(0));
}

main();
