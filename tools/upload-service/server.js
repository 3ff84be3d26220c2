'use strict';
// Development stand-in for the product's web service and the storage behind
// it, on the loopback interface only.
//   POST <any path>/upload  with "Authorization: Bearer <key>" and the upload
//        request's JSON: answers {"upload_url", "url"}, where upload_url is a
//        SigV4 presigned PUT address made by the AWS SDK's presigner (the
//        content type signed) and url is where the object is read back.
//   PUT  /media/<object>?X-Amz-...  stores the bytes after checking the
//        request as the storage service would (signature, expiry, type).
//   GET  /media/<object>  gives the stored bytes back.
// Usage: node server.js [--port N] [--key KEY] [--storage DIR]
//                       [--address-file FILE] [--expires SECONDS]
const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { S3Client, PutObjectCommand } = require('@aws-sdk/client-s3');
const { getSignedUrl } = require('@aws-sdk/s3-request-presigner');
const { verifyPresigned } = require('./sigv4');

const BUCKET = 'media';
const REGION = 'us-east-1';
const ACCESS_KEY_ID = 'ORVINDALEDEVACCESSKEY';
const SECRET_ACCESS_KEY = 'orvindale-development-secret-not-for-production';
const MAX_REQUEST_JSON = 64 * 1024;

function send(res, status, headers, body) {
  const bytes = Buffer.isBuffer(body) ? body : Buffer.from(body ?? '', 'utf8');
  res.writeHead(status, { ...headers, 'Content-Length': bytes.length });
  res.end(bytes);
}

function sendJson(res, status, value) {
  send(res, status, { 'Content-Type': 'application/json' }, JSON.stringify(value));
}

function xmlEscape(text) {
  return String(text).replace(/[<>&"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function sendStorageError(res, status, code, message, resource) {
  send(res, status, { 'Content-Type': 'application/xml' },
    '<?xml version="1.0" encoding="UTF-8"?>\n' +
    `<Error><Code>${xmlEscape(code)}</Code><Message>${xmlEscape(message)}</Message>` +
    `<Resource>${xmlEscape(resource)}</Resource><RequestId>${crypto.randomUUID()}</RequestId></Error>`);
}

function readBody(req, limit) {
  return new Promise((resolve, reject) => {
    const parts = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > limit) {
        reject(new Error('request body too large'));
        req.destroy();
        return;
      }
      parts.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(parts)));
    req.on('error', reject);
  });
}

function drain(req) {
  return new Promise((resolve) => {
    req.on('data', () => {});
    req.on('end', resolve);
    req.on('error', resolve);
  });
}

// The object names this service makes: a random id and the extension.
function objectPath(storage, name) {
  if (!/^[0-9a-f-]{36}\.[a-z0-9]{1,10}$/.test(name)) return null;
  return path.join(storage, name);
}

function validateUploadRequest(value) {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return 'The request body must be a JSON object';
  if (typeof value.content_type !== 'string' || !/^[a-z]+\/[a-z0-9.+-]+$/.test(value.content_type)) return 'content_type must be a MIME type';
  if (typeof value.extension !== 'string' || !/^[a-z0-9]{1,10}$/.test(value.extension)) return 'extension must be 1 to 10 lower-case letters or digits';
  if (value.get_presigned_url !== true) return 'get_presigned_url must be true';
  if (!Number.isSafeInteger(value.size_bytes) || value.size_bytes < 0) return 'size_bytes must be a non-negative integer';
  return null;
}

async function startUploadService({ port = 0, key, storage, expires = 900, host = '127.0.0.1' }) {
  if (!key) throw new Error('an API key is needed');
  fs.mkdirSync(storage, { recursive: true });
  let base = '';
  let s3 = null;

  async function handleUploadRequest(req, res) {
    if (req.headers.authorization !== `Bearer ${key}`) {
      await drain(req);
      sendJson(res, 401, { error: 'Invalid API key' });
      return;
    }
    let value;
    try {
      value = JSON.parse((await readBody(req, MAX_REQUEST_JSON)).toString('utf8'));
    } catch {
      sendJson(res, 400, { error: 'The request body is not valid JSON' });
      return;
    }
    const problem = validateUploadRequest(value);
    if (problem) {
      sendJson(res, 400, { error: problem });
      return;
    }
    const name = `${crypto.randomUUID()}.${value.extension}`;
    const uploadUrl = await getSignedUrl(
      s3,
      new PutObjectCommand({ Bucket: BUCKET, Key: name, ContentType: value.content_type }),
      { expiresIn: expires, signableHeaders: new Set(['content-type']) },
    );
    sendJson(res, 200, { upload_url: uploadUrl, url: `${base}/${BUCKET}/${name}` });
  }

  async function handlePut(req, res, name) {
    const resource = `/${BUCKET}/${name}`;
    const file = objectPath(storage, name);
    const failure = verifyPresigned(req, { accessKeyId: ACCESS_KEY_ID, secretAccessKey: SECRET_ACCESS_KEY, region: REGION });
    if (failure || !file) {
      await drain(req);
      sendStorageError(res, 403, failure ? failure.code : 'AccessDenied', failure ? failure.message : 'Access Denied', resource);
      return;
    }
    if (req.headers['content-length'] === undefined) {
      await drain(req);
      sendStorageError(res, 411, 'MissingContentLength', 'You must provide the Content-Length HTTP header.', resource);
      return;
    }
    const partial = `${file}.${process.pid}.${crypto.randomUUID()}.part`;
    const hash = crypto.createHash('md5');
    await new Promise((resolve, reject) => {
      const out = fs.createWriteStream(partial);
      req.on('data', (chunk) => hash.update(chunk));
      req.pipe(out);
      out.on('finish', resolve);
      out.on('error', reject);
      req.on('error', reject);
    });
    fs.writeFileSync(`${file}.type`, req.headers['content-type'] || 'application/octet-stream');
    fs.renameSync(partial, file);
    send(res, 200, { ETag: `"${hash.digest('hex')}"` }, '');
  }

  function handleGet(req, res, name) {
    const file = objectPath(storage, name);
    if (!file || !fs.existsSync(file)) {
      sendStorageError(res, 404, 'NoSuchKey', 'The specified key does not exist.', `/${BUCKET}/${name}`);
      return;
    }
    send(res, 200, { 'Content-Type': fs.readFileSync(`${file}.type`, 'utf8') }, fs.readFileSync(file));
  }

  const server = http.createServer((req, res) => {
    const pathname = req.url.split('?')[0];
    const media = pathname.startsWith(`/${BUCKET}/`) ? decodeURIComponent(pathname.slice(BUCKET.length + 2)) : null;
    let work;
    if (req.method === 'POST' && pathname.endsWith('/upload')) work = handleUploadRequest(req, res);
    else if (req.method === 'PUT' && media !== null) work = handlePut(req, res, media);
    else if ((req.method === 'GET' || req.method === 'HEAD') && media !== null) work = Promise.resolve(handleGet(req, res, media));
    else work = drain(req).then(() => sendJson(res, 404, { error: `No route for ${req.method} ${pathname}` }));
    work.catch((error) => {
      if (!res.headersSent) sendJson(res, 500, { error: `Upload service failure: ${error.message}` });
      else res.destroy();
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  base = `http://${host}:${server.address().port}`;
  s3 = new S3Client({
    region: REGION,
    endpoint: base,
    forcePathStyle: true,
    credentials: { accessKeyId: ACCESS_KEY_ID, secretAccessKey: SECRET_ACCESS_KEY },
    // Otherwise the address would carry a checksum of an empty body.
    requestChecksumCalculation: 'WHEN_REQUIRED',
  });
  return { server, endpoint: base, key, storage };
}

function parseArgs(argv) {
  const options = { port: 0, key: 'orvindale-dev-key', storage: null, addressFile: null, expires: 900 };
  for (let i = 0; i < argv.length; i += 1) {
    const name = argv[i];
    const value = argv[i + 1];
    if (value === undefined) throw new Error(`${name} needs a value`);
    i += 1;
    if (name === '--port') options.port = Number(value);
    else if (name === '--key') options.key = value;
    else if (name === '--storage') options.storage = value;
    else if (name === '--address-file') options.addressFile = value;
    else if (name === '--expires') options.expires = Number(value);
    else throw new Error(`unknown option ${name}`);
  }
  if (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535) throw new Error('--port must be 0 to 65535');
  if (!Number.isInteger(options.expires) || options.expires < 1) throw new Error('--expires must be a whole number of seconds');
  if (!options.storage) options.storage = fs.mkdtempSync(path.join(os.tmpdir(), 'orvindale-uploads-'));
  return options;
}

if (require.main === module) {
  let options;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (error) {
    console.error(`upload service: ${error.message}`);
    process.exit(2);
  }
  startUploadService(options).then(({ endpoint }) => {
    if (options.addressFile) {
      const info = JSON.stringify({ endpoint, key: options.key, storage: options.storage });
      fs.writeFileSync(`${options.addressFile}.tmp`, info);
      fs.renameSync(`${options.addressFile}.tmp`, options.addressFile);
    }
    console.log(`Upload service listening on ${endpoint} (key "${options.key}", storage ${options.storage})`);
  }, (error) => {
    console.error(`upload service: ${error.message}`);
    process.exit(1);
  });
  for (const signal of ['SIGTERM', 'SIGINT']) process.on(signal, () => process.exit(0));
}

module.exports = { startUploadService };
