'use strict';
// Checks that the development service refuses what the storage service
// would refuse, so the upload client's tests against it mean something.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { startUploadService } = require('../server');
const { verifyPresigned } = require('../sigv4');

const KEY = 'self-check-key';
let service;

before(async () => {
  const storage = fs.mkdtempSync(path.join(os.tmpdir(), 'orvindale-service-test-'));
  service = await startUploadService({ port: 0, key: KEY, storage });
});

after(() => {
  service.server.closeAllConnections();
  service.server.close();
  fs.rmSync(service.storage, { recursive: true, force: true });
});

async function presign(contentType = 'image/png', extension = 'png') {
  const res = await fetch(`${service.endpoint}/api/upload`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${KEY}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ content_type: contentType, extension, get_presigned_url: true, size_bytes: 3 }),
  });
  assert.equal(res.status, 200);
  assert.ok(res.headers.get('content-length'));
  return res.json();
}

function put(url, body, headers) {
  return fetch(url, { method: 'PUT', headers, body });
}

test('a correctly signed PUT is stored and read back', async () => {
  const answer = await presign('video/mp4', 'mp4');
  const signed = new URL(answer.upload_url);
  assert.equal(signed.searchParams.get('X-Amz-SignedHeaders'), 'content-type;host');
  assert.equal(signed.searchParams.get('X-Amz-Algorithm'), 'AWS4-HMAC-SHA256');
  for (const name of signed.searchParams.keys()) assert.ok(!/checksum/i.test(name), name);
  const bytes = Buffer.from([0, 1, 2, 255, 254]);
  const res = await put(answer.upload_url, bytes, { 'Content-Type': 'video/mp4' });
  assert.equal(res.status, 200);
  assert.equal(res.headers.get('content-length'), '0');
  const back = await fetch(answer.url);
  assert.equal(back.status, 200);
  assert.equal(back.headers.get('content-type'), 'video/mp4');
  assert.deepEqual(Buffer.from(await back.arrayBuffer()), bytes);
});

test('PUTs that do not match their signature are refused', async () => {
  const answer = await presign();
  const other = new URL(answer.upload_url);
  const cases = [
    ['another content type', answer.upload_url, { 'Content-Type': 'image/gif' }],
    ['no content type', answer.upload_url, {}],
    ['another object', answer.upload_url.replace(/\/media\/[0-9a-f]/, (m) => m.slice(0, -1) + (m.endsWith('0') ? '1' : '0')), { 'Content-Type': 'image/png' }],
    ['a longer lifetime', (() => { other.searchParams.set('X-Amz-Expires', '901'); return other.toString(); })(), { 'Content-Type': 'image/png' }],
    ['a changed signature', answer.upload_url.replace(/X-Amz-Signature=([0-9a-f])/, (m, c) => `X-Amz-Signature=${c === 'a' ? 'b' : 'a'}`), { 'Content-Type': 'image/png' }],
    ['no signature at all', answer.upload_url.split('?')[0], { 'Content-Type': 'image/png' }],
  ];
  for (const [name, url, headers] of cases) {
    const res = await put(url, Buffer.from('abc'), headers);
    assert.equal(res.status, 403, name);
    assert.match(await res.text(), /<Error><Code>(SignatureDoesNotMatch|AccessDenied)<\/Code>/, name);
    const back = await fetch(url.split('?')[0]);
    assert.equal(back.status, 404, `${name}: nothing stored`);
  }
});

test('an expired or not yet valid address is refused', async () => {
  const answer = await presign();
  const url = new URL(answer.upload_url);
  const d = url.searchParams.get('X-Amz-Date');
  const signedAt = Date.UTC(+d.slice(0, 4), +d.slice(4, 6) - 1, +d.slice(6, 8), +d.slice(9, 11), +d.slice(11, 13), +d.slice(13, 15));
  const req = { method: 'PUT', url: url.pathname + url.search, headers: { host: url.host, 'content-type': 'image/png' } };
  const keys = { accessKeyId: 'ORVINDALEDEVACCESSKEY', secretAccessKey: 'orvindale-development-secret-not-for-production', region: 'us-east-1' };
  assert.equal(verifyPresigned(req, { ...keys, now: signedAt + 899_000 }), null);
  assert.equal(verifyPresigned(req, { ...keys, now: signedAt + 901_000 }).message, 'Request has expired');
  assert.equal(verifyPresigned(req, { ...keys, now: signedAt - 16 * 60_000 }).code, 'AccessDenied');
  assert.equal(verifyPresigned(req, { ...keys, secretAccessKey: 'other', now: signedAt }).code, 'SignatureDoesNotMatch');
});

test('the service itself refuses a PUT once its address has expired', async () => {
  const storage = fs.mkdtempSync(path.join(os.tmpdir(), 'orvindale-service-expiry-'));
  const short = await startUploadService({ port: 0, key: KEY, storage, expires: 1 });
  try {
    const res = await fetch(`${short.endpoint}/api/upload`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${KEY}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ content_type: 'image/png', extension: 'png', get_presigned_url: true, size_bytes: 3 }),
    });
    const answer = await res.json();
    assert.equal(new URL(answer.upload_url).searchParams.get('X-Amz-Expires'), '1');
    // X-Amz-Date is whole seconds, so two seconds later the second of life is over.
    await new Promise((resolve) => setTimeout(resolve, 2100));
    const put = await fetch(answer.upload_url, { method: 'PUT', headers: { 'Content-Type': 'image/png' }, body: 'abc' });
    assert.equal(put.status, 403);
    assert.match(await put.text(), /<Code>AccessDenied<\/Code><Message>Request has expired<\/Message>/);
    assert.equal((await fetch(answer.url)).status, 404);
  } finally {
    short.server.closeAllConnections();
    short.server.close();
    fs.rmSync(storage, { recursive: true, force: true });
  }
});

test('the upload request needs the key and a well-formed body', async () => {
  const good = JSON.stringify({ content_type: 'image/png', extension: 'png', get_presigned_url: true, size_bytes: 1 });
  const cases = [
    ['wrong key', { Authorization: 'Bearer nope' }, good, 401],
    ['no key', {}, good, 401],
    ['key with blanks', { Authorization: `Bearer  ${KEY}` }, good, 401],
    ['not JSON', { Authorization: `Bearer ${KEY}` }, 'hello', 400],
    ['no size', { Authorization: `Bearer ${KEY}` }, '{"content_type":"image/png","extension":"png","get_presigned_url":true}', 400],
  ];
  for (const [name, headers, body, status] of cases) {
    const res = await fetch(`${service.endpoint}/upload`, { method: 'POST', headers, body });
    assert.equal(res.status, status, name);
    assert.ok(res.headers.get('content-length'), name);
    const answer = await res.json();
    assert.equal(typeof answer.error, 'string', name);
  }
});
