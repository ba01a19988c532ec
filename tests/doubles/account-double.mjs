// A local stand-in for the account service: HTTP on 127.0.0.1, every endpoint the desktop
// calls, with answers a test can script per route. It keeps a small model of sign-in (codes,
// issued and revoked tokens) so that the desktop's session handling meets a real protocol,
// records every request, and answers CORS the way the real service does for the desktop's
// pages.
import http from 'node:http';

import { listenError } from './listenError.mjs';
import { RELAY_DOUBLE_TEST_URL } from './relay-double.mjs';

export const DESKTOP_ORIGINS = ['zarn://localhost', 'http://localhost:1420'];
const ALLOWED_METHODS = 'GET, HEAD, POST, PUT, DELETE, OPTIONS';

export const DEFAULT_OVERVIEW = {
  savedMinutes: 754,
  totalChars: 48210,
  avgCharsPerMin: 142,
  sessions: 1287,
  avgCharsPerSession: 37,
  speedMultiple: 3.2,
  dailyMinutes: [4, 0, 6, 12, 9, 3, 5, 8, 11, 0, 14, 10, 7, 13],
  streak: { current: 4, best: 12 },
  milestones: [
    { id: 'first-dictation', state: 'earned', current: 1, target: 1 },
    { id: 'streak-14', state: 'progress', current: 4, target: 14 },
    { id: 'chars-50k', state: 'progress', current: 48210, target: 50000 },
    { id: 'speed-100', state: 'earned', current: 142, target: 100 },
  ],
};

const json = (status, body) => ({ status, body });
const noContent = () => ({ status: 204 });
const unauthorized = () => json(401, { error: 'unauthorized' });

// Routes as "METHOD /path/{param}"; `auth` routes need a live bearer token.
function defaultRoutes(state, voiceRelayUrl) {
  const user = (email) => state.user(email);
  return [
    ['POST /api/v1/auth/otp/request', false, () => json(200, { sent: true })],
    ['POST /api/v1/auth/otp/verify', false, ({ body }) => {
      if (!/^\d{6}$/.test(String(body?.code ?? ''))) return json(400, { error: 'Invalid or expired code' });
      state.tokenCount += 1;
      const value = `token-${state.tokenCount}`;
      state.tokens.set(value, user(String(body.email)));
      return json(200, { user: state.tokens.get(value), token: { type: 'bearer', value } });
    }],
    ['GET /api/v1/auth/me', true, ({ user: current }) => json(200, { user: current })],
    ['DELETE /api/v1/auth/logout', true, ({ token }) => {
      state.tokens.delete(token);
      return noContent();
    }],
    ['PUT /api/v1/auth/preferences', true, ({ user: current, body }) => {
      current.allowUsageLogging = Boolean(body?.allowUsageLogging);
      return json(200, { user: current });
    }],
    ['GET /api/v1/voice-usage/me', true, () => json(200, {
      sttMode: 'realtime', voiceRelayUrl, taigiVoiceEnabled: false, maxSentenceDurationSecs: 180, defaultEnhancementMode: 'none',
    })],
    ['GET /api/v1/organizations/contexts', true, () => json(200, {
      contexts: [{ key: 'personal', name: 'Personal', mode: 'personal', role: 'owner', isDefault: true }],
    })],
    ['GET /api/v1/power-profiles', true, () => json(200, [])],
    ['POST /api/v1/power-profiles', true, ({ body }) => json(201, { id: 101, ...body })],
    ['PUT /api/v1/power-profiles/{id}', true, ({ params, body }) => json(200, { id: Number(params.id), ...body })],
    ['DELETE /api/v1/power-profiles/{id}', true, noContent],
    ['GET /api/v1/detected-apps', true, () => json(200, [])],
    ['GET /api/v1/dictionaries', true, () => json(200, [])],
    ['GET /api/v1/dictionaries/{id}', true, ({ params }) => json(200, { id: Number(params.id), name: 'Dictionary', description: '', entries: [] })],
    ['POST /api/v1/dictionaries', true, ({ body }) => json(201, { id: 201, name: body?.name, description: body?.description ?? '', entries: [] })],
    ['PUT /api/v1/dictionaries/{id}', true, noContent],
    ['DELETE /api/v1/dictionaries/{id}', true, noContent],
    ['POST /api/v1/dictionaries/{id}/entries', true, noContent],
    ['DELETE /api/v1/dictionaries/{id}/entries/{entryId}', true, noContent],
    ['GET /api/v1/organizations/me', true, () => json(200, { organization: null, members: [], membership: null, seatedIn: null })],
    ['POST /api/v1/organizations/{orgId}/members', true, noContent],
    ['DELETE /api/v1/organizations/{orgId}/members/{memberId}', true, noContent],
    ['GET /api/v1/overview', true, () => json(200, DEFAULT_OVERVIEW)],
    ['GET /api/v1/referral', true, () => json(200, { enabled: true, code: 'ZARNTEST', referredCount: 0, qualifiedCount: 0, totalEarnedTwd: 0 })],
    ['POST /api/v1/dictation-feedback', true, noContent],
    ['POST /api/v1/transcriptions', true, () => json(200, { status: 'ok', text: 'hello from the account double' })],
    ['POST /api/v1/voice-demo/token', false, () => json(200, { token: 'demo-token', relayUrl: voiceRelayUrl })],
    ['POST /api/v1/anonymous-demos', false, () => json(200, { demo: { text: 'hello from the account double' } })],
    ['GET /api/v1/desktop/version-policy', false, () => json(200, {
      decision: 'allow', minimumSupportedVersion: '1.0.0', recommendedVersion: '1.3.3', latestVersion: '1.3.3',
      title: 'Up to date', message: 'This version is supported.', releaseNotes: null, reasonCode: null,
      manualDownloadUrl: null, autoUpdateAvailable: false, cacheTtlSeconds: 300,
    })],
  ].map(([route, auth, answer]) => ({ ...compileRoute(route), auth, answer }));
}

function compileRoute(route) {
  const [method, template] = route.split(' ');
  const names = [];
  const pattern = template.replace(/\{(\w+)\}/g, (_, name) => {
    names.push(name);
    return '([^/]+)';
  });
  return { method, template, regex: new RegExp(`^${pattern}$`), names };
}

function matchRoute(route, method, pathname) {
  if (route.method !== method) return null;
  const found = route.regex.exec(pathname);
  if (!found) return null;
  return Object.fromEntries(route.names.map((name, i) => [name, decodeURIComponent(found[i + 1])]));
}

// Multipart bodies become their parts in order: { name, filename, contentType, value }; a file's
// value is { size, bytes }.
function parseMultipart(buffer, boundary) {
  const parts = [];
  const text = buffer.toString('latin1');
  for (const chunk of text.split(`--${boundary}`).slice(1)) {
    if (chunk.startsWith('--')) break;
    const [head, ...rest] = chunk.replace(/^\r\n/, '').split('\r\n\r\n');
    const raw = rest.join('\r\n\r\n').replace(/\r\n$/, '');
    const disposition = /content-disposition:[^\r\n]*/i.exec(head)?.[0] ?? '';
    const name = /name="([^"]*)"/.exec(disposition)?.[1];
    const filename = /filename="([^"]*)"/.exec(disposition)?.[1];
    const contentType = /content-type:\s*([^\r\n]*)/i.exec(head)?.[1];
    const value = filename === undefined ? Buffer.from(raw, 'latin1').toString('utf8') : { size: Buffer.byteLength(raw, 'latin1'), bytes: Buffer.from(raw, 'latin1') };
    parts.push({ name, filename, contentType, value });
  }
  return parts;
}

function parseBody(buffer, contentType = '') {
  if (buffer.length === 0) return null;
  if (contentType.includes('application/json')) {
    try {
      return JSON.parse(buffer.toString('utf8'));
    } catch {
      return buffer.toString('utf8');
    }
  }
  const boundary = /multipart\/form-data;\s*boundary=(.+)$/i.exec(contentType)?.[1];
  if (boundary) return { parts: parseMultipart(buffer, boundary.replace(/^"|"$/g, '')) };
  return buffer.toString('utf8');
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The route's usual answer without the named top-level fields of its body.
function withoutFields(answer, fields = []) {
  if (!fields.length || !answer.body || typeof answer.body !== 'object') return answer;
  const body = { ...answer.body };
  for (const field of fields) delete body[field];
  return { ...answer, body };
}

// Dictations stream to the relay double at `voiceRelayUrl` unless a test scripts the voice usage.
export async function startAccountDouble({ port = 0, allowedOrigins = DESKTOP_ORIGINS, voiceRelayUrl = RELAY_DOUBLE_TEST_URL } = {}) {
  // Each e-mail address is one account: ids are given in the order addresses first sign in,
  // from 1, so a test that uses one address meets account 1.
  const accountIds = new Map();
  const state = {
    tokens: new Map(),
    tokenCount: 0,
    user(email) {
      if (!accountIds.has(email)) accountIds.set(email, accountIds.size + 1);
      return { id: accountIds.get(email), email, allowUsageLogging: false, name: null };
    },
  };
  const routes = defaultRoutes(state, voiceRelayUrl);
  const scripted = new Map();
  const requests = [];
  const preflights = [];
  const stalled = [];

  const corsHeaders = (origin) => (origin && allowedOrigins.includes(origin)
    ? { 'Access-Control-Allow-Origin': origin, Vary: 'Origin' }
    : { Vary: 'Origin' });

  const server = http.createServer(async (req, res) => {
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    const url = new URL(req.url, 'http://127.0.0.1');
    const origin = req.headers.origin;

    if (req.method === 'OPTIONS') {
      preflights.push({ path: url.pathname + url.search, headers: { ...req.headers } });
      const allowed = origin && allowedOrigins.includes(origin);
      res.writeHead(allowed ? 204 : 403, {
        ...corsHeaders(origin),
        ...(allowed ? {
          'Access-Control-Allow-Methods': ALLOWED_METHODS,
          'Access-Control-Allow-Headers': req.headers['access-control-request-headers'] ?? '',
          'Access-Control-Max-Age': '600',
          ...(req.headers['access-control-request-private-network'] === 'true' ? { 'Access-Control-Allow-Private-Network': 'true' } : {}),
        } : {}),
      });
      res.end();
      return;
    }

    const body = Buffer.concat(chunks);
    const record = {
      method: req.method,
      path: url.pathname + url.search,
      pathname: url.pathname,
      query: Object.fromEntries(url.searchParams),
      headers: { ...req.headers },
      rawHeaders: [...req.rawHeaders],
      body: parseBody(body, req.headers['content-type']),
    };
    requests.push(record);

    let params = null;
    const route = routes.find((candidate) => (params = matchRoute(candidate, req.method, url.pathname)));
    const bearer = /^Bearer (.+)$/.exec(req.headers.authorization ?? '')?.[1] ?? null;
    const context = { ...record, params: params ?? {}, token: bearer, user: bearer ? state.tokens.get(bearer) : undefined };

    let answer;
    const script = scripted.get(`${req.method} ${route?.template ?? url.pathname}`);
    if (script?.stall) {
      // Accepted and never answered: the connection stays open until the double stops.
      stalled.push(res);
      return;
    }
    try {
      if (typeof script === 'function') answer = await script(context);
      else if (script && !script.omit) answer = script;
      else if (!route) answer = json(404, { error: 'not_found' });
      else if (route.auth && !context.user) answer = unauthorized();
      else answer = withoutFields(await route.answer(context), script?.omit);
    } catch (error) {
      answer = json(500, { error: String(error?.message ?? error) });
    }
    if (answer.delayMs) await sleep(answer.delayMs);
    const status = answer.status ?? 200;
    const headers = { ...corsHeaders(origin), ...(answer.headers ?? {}) };
    if (answer.body === undefined || status === 204) {
      res.writeHead(status, headers);
      res.end();
      return;
    }
    const isText = typeof answer.body === 'string' && !Object.keys(headers).some((name) => name.toLowerCase() === 'content-type' && headers[name].includes('json'));
    res.writeHead(status, { 'Content-Type': isText ? 'text/plain; charset=utf-8' : 'application/json', ...headers });
    res.end(isText ? answer.body : JSON.stringify(answer.body));
  });

  await new Promise((resolve, reject) => {
    server.once('error', (error) => reject(listenError(error, port, 'account-service double')));
    server.listen(port, '127.0.0.1', resolve);
  });
  const address = server.address();
  const sockets = new Set();
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });

  return {
    url: `http://127.0.0.1:${address.port}`,
    port: address.port,
    requests,
    preflights,
    // Scripts the answer of one route ("GET", "/api/v1/dictionaries/{id}" or a concrete path)
    // until reset: { status, body, headers, delayMs }, or a function of the request giving one;
    // { stall: true } accepts each request and never answers it; { omit: [field, ...] } gives the
    // route's usual answer without those fields.
    respond(method, path, answer) {
      scripted.set(`${method.toUpperCase()} ${path}`, answer);
    },
    // Signs a user in without the code exchange, as a session stored by an earlier run.
    issueToken(email = 'user@example.com') {
      state.tokenCount += 1;
      const value = `token-${state.tokenCount}`;
      state.tokens.set(value, state.user(email));
      return value;
    },
    liveTokens: () => [...state.tokens.keys()],
    // The id of the account an address signs in to.
    accountId: (email) => state.user(email).id,
    // The stalled requests whose connection is still open (the client has not given up on them).
    openStalledRequests: () => stalled.filter((res) => !res.destroyed && !res.socket?.destroyed).length,
    reset() {
      scripted.clear();
      requests.length = 0;
      preflights.length = 0;
    },
    async stop() {
      await new Promise((resolve) => {
        server.close(() => resolve());
        for (const socket of sockets) socket.destroy();
      });
    },
  };
}
