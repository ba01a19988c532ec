// A local stand-in for the update service: HTTP on 127.0.0.1 answering the feed's check
// requests and serving builds. Every answer can be scripted per method and path: a status, a
// body (text, JSON or bytes), a delay, a body cut short of its announced length, or a body
// sent slowly in chunks. Unscripted paths answer 404. Each request is recorded.
import http from 'node:http';

function normalise(answer) {
  if (typeof answer === 'function') return answer;
  const { status = 200, body = '', headers = {}, delayMs = 0, shortBy = 0, chunk } = answer;
  let bytes;
  let type = 'application/octet-stream';
  if (Buffer.isBuffer(body) || body instanceof Uint8Array) bytes = Buffer.from(body);
  else if (typeof body === 'string') {
    bytes = Buffer.from(body);
    type = 'text/plain; charset=utf-8';
  } else {
    bytes = Buffer.from(JSON.stringify(body));
    type = 'application/json';
  }
  return async (request, response) => {
    if (delayMs) await new Promise((resolve) => setTimeout(resolve, delayMs));
    const head = { 'Content-Type': type, ...headers };
    if (status !== 204) head['Content-Length'] = String(bytes.length);
    response.writeHead(status, head);
    if (status === 204) return response.end();
    const sent = bytes.subarray(0, bytes.length - shortBy);
    if (!chunk) {
      response.write(sent);
    } else {
      // Slowly, so that progress can be watched (or a trickle given up by the client).
      for (let at = 0; at < sent.length; at += chunk.bytes) {
        if (response.destroyed) return;
        response.write(sent.subarray(at, at + chunk.bytes));
        await new Promise((resolve) => setTimeout(resolve, chunk.delayMs));
      }
    }
    // A short body ends the connection early, as a dropped download does.
    if (shortBy) response.socket.destroy();
    else response.end();
  };
}

export async function startUpdateFeedDouble({ port = 0 } = {}) {
  const answers = new Map();
  const requests = [];
  const server = http.createServer(async (request, response) => {
    const path = new URL(request.url, 'http://127.0.0.1').pathname;
    requests.push({ method: request.method, path, headers: request.headers });
    const handler = answers.get(`${request.method} ${path}`);
    try {
      if (handler) await handler(request, response);
      else {
        response.writeHead(404, { 'Content-Type': 'text/plain' });
        response.end('not found');
      }
    } catch (error) {
      response.destroy(error);
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  const url = `http://127.0.0.1:${server.address().port}`;

  const double = {
    url,
    requests,
    // answer: { status, body, headers, delayMs, shortBy, chunk: { bytes, delayMs } } or (req, res) => ...
    respond(method, path, answer) {
      answers.set(`${method} ${path}`, normalise(answer));
    },
    // The feed's answer for a build served at /builds/<version>: `signature` is the text of
    // its .minisig file; `bytes` are what is served (the signed file, or a tampered one).
    publishRelease({ version, notes = '', pubDate = new Date().toISOString(), bytes, signature,
      platform = 'linux-x86_64', shortBy = 0, chunk }) {
      const path = `/builds/${version}`;
      double.respond('GET', path, { body: Buffer.from(bytes), shortBy, chunk });
      return {
        version,
        notes,
        pub_date: pubDate,
        platforms: { [platform]: { url: `${url}${path}`, signature: Buffer.from(signature).toString('base64') } },
      };
    },
    reset() {
      answers.clear();
      requests.length = 0;
    },
    stop() {
      server.closeAllConnections?.();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
  return double;
}
