'use strict';
// Checks a SigV4 presigned request the way the storage service does: the
// signature recomputed from the request as received, the credential scope,
// and the expiry. Written independently of the SDK that made the address, so
// a request that passes here was really signed for what it carries.
const crypto = require('node:crypto');

// RFC 3986 unreserved characters stay; everything else is %XX, upper case.
function uriEncode(text) {
  return encodeURIComponent(text).replace(/[!'()*]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase());
}

function hmac(key, data) {
  return crypto.createHmac('sha256', key).update(data, 'utf8').digest();
}

function sha256Hex(data) {
  return crypto.createHash('sha256').update(data, 'utf8').digest('hex');
}

function parseQuery(rawQuery) {
  const pairs = [];
  if (!rawQuery) return pairs;
  for (const part of rawQuery.split('&')) {
    if (part === '') continue;
    const eq = part.indexOf('=');
    const name = decodeURIComponent((eq < 0 ? part : part.slice(0, eq)).replace(/\+/g, '%20'));
    const value = decodeURIComponent((eq < 0 ? '' : part.slice(eq + 1)).replace(/\+/g, '%20'));
    pairs.push([name, value]);
  }
  return pairs;
}

function parseAmzDate(text) {
  const m = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/.exec(text || '');
  if (!m) return null;
  return Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]);
}

// Returns null when the request verifies, otherwise {code, message} in the
// storage service's terms.
function verifyPresigned(req, { accessKeyId, secretAccessKey, region, service = 's3', now = Date.now() }) {
  const url = req.url;
  const q = url.indexOf('?');
  const rawPath = q < 0 ? url : url.slice(0, q);
  let pairs;
  try {
    pairs = parseQuery(q < 0 ? '' : url.slice(q + 1));
  } catch {
    return { code: 'AuthorizationQueryParametersError', message: 'The query string could not be decoded.' };
  }
  const params = new Map();
  for (const [name, value] of pairs) {
    if (params.has(name)) {
      return { code: 'AuthorizationQueryParametersError', message: `Query parameter ${name} given twice.` };
    }
    params.set(name, value);
  }
  const algorithm = params.get('X-Amz-Algorithm');
  const credential = params.get('X-Amz-Credential');
  const amzDate = params.get('X-Amz-Date');
  const expires = params.get('X-Amz-Expires');
  const signedHeaders = params.get('X-Amz-SignedHeaders');
  const signature = params.get('X-Amz-Signature');
  if (algorithm === undefined && signature === undefined) {
    return { code: 'AccessDenied', message: 'Access Denied' };
  }
  if (algorithm !== 'AWS4-HMAC-SHA256' || !credential || !amzDate || !expires || !signedHeaders || !signature) {
    return {
      code: 'AuthorizationQueryParametersError',
      message: 'Query-string authentication version 4 requires the X-Amz-Algorithm, X-Amz-Credential, ' +
        'X-Amz-Signature, X-Amz-Date, X-Amz-SignedHeaders, and X-Amz-Expires parameters.',
    };
  }
  const scopeParts = credential.split('/');
  if (scopeParts.length !== 5 || scopeParts[4] !== 'aws4_request' || scopeParts[3] !== service) {
    return { code: 'AuthorizationQueryParametersError', message: 'The credential is malformed.' };
  }
  const [keyId, day, scopeRegion] = scopeParts;
  if (keyId !== accessKeyId) {
    return { code: 'InvalidAccessKeyId', message: 'The AWS Access Key Id you provided does not exist in our records.' };
  }
  if (scopeRegion !== region) {
    return { code: 'AuthorizationQueryParametersError', message: `The region '${scopeRegion}' is wrong; expecting '${region}'.` };
  }
  const signedAt = parseAmzDate(amzDate);
  if (signedAt === null || amzDate.slice(0, 8) !== day) {
    return { code: 'AuthorizationQueryParametersError', message: 'X-Amz-Date must be in the ISO8601 Long Format and match the credential date.' };
  }
  const lifetime = Number(expires);
  if (!Number.isInteger(lifetime) || lifetime < 1 || lifetime > 604800) {
    return { code: 'AuthorizationQueryParametersError', message: 'X-Amz-Expires must be between 1 and 604800 seconds.' };
  }
  if (now > signedAt + lifetime * 1000) return { code: 'AccessDenied', message: 'Request has expired' };
  if (now < signedAt - 15 * 60 * 1000) return { code: 'AccessDenied', message: 'Request is not yet valid' };

  const headerNames = signedHeaders.split(';');
  if (!headerNames.includes('host')) {
    return { code: 'AuthorizationQueryParametersError', message: 'The host header must be signed.' };
  }
  let canonicalHeaders = '';
  for (const name of headerNames) {
    const value = req.headers[name];
    if (value === undefined) {
      return signatureMismatch();
    }
    const joined = Array.isArray(value) ? value.join(',') : value;
    canonicalHeaders += `${name}:${joined.trim().replace(/\s+/g, ' ')}\n`;
  }
  const canonicalQuery = pairs
    .filter(([name]) => name !== 'X-Amz-Signature')
    .map(([name, value]) => [uriEncode(name), uriEncode(value)])
    .sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : a[1] < b[1] ? -1 : a[1] > b[1] ? 1 : 0))
    .map(([name, value]) => `${name}=${value}`)
    .join('&');
  // The storage service signs the path as sent, without normalising it.
  const canonicalRequest = [req.method, rawPath, canonicalQuery, canonicalHeaders, signedHeaders, 'UNSIGNED-PAYLOAD'].join('\n');
  const scope = `${day}/${region}/${service}/aws4_request`;
  const stringToSign = ['AWS4-HMAC-SHA256', amzDate, scope, sha256Hex(canonicalRequest)].join('\n');
  let key = hmac('AWS4' + secretAccessKey, day);
  key = hmac(key, region);
  key = hmac(key, service);
  key = hmac(key, 'aws4_request');
  const expected = hmac(key, stringToSign).toString('hex');
  const given = Buffer.from(signature.toLowerCase(), 'utf8');
  if (given.length !== expected.length || !crypto.timingSafeEqual(given, Buffer.from(expected, 'utf8'))) {
    return signatureMismatch();
  }
  return null;
}

function signatureMismatch() {
  return {
    code: 'SignatureDoesNotMatch',
    message: 'The request signature we calculated does not match the signature you provided. Check your key and signing method.',
  };
}

module.exports = { verifyPresigned, uriEncode };
