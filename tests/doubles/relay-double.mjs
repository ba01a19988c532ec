// A local stand-in for the transcription relay: a WebSocket server on 127.0.0.1 that speaks the
// relay's protocol (start, binary PCM frames, stop; ready, stop_ack, final, error) and does
// whatever the test scripted. It records every message of every connection.
//
//   const relay = await startRelayDouble();
//   relay.script({ finalText: 'Hello world', stopAck: false });
//   ... relay.sessions[0].start, .frames, .stop ...
//   await relay.stop();
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { listenError } from './listenError.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const requireFromUi = createRequire(path.join(here, '..', '..', 'ui', 'package.json'));
const { WebSocketServer } = requireFromUi('ws');

// What the relay does unless a test says otherwise: ready at once with the stop
// acknowledgement, and a fixed text as the final.
export const DEFAULT_SCRIPT = Object.freeze({
  ready: true, // false: never says ready
  readyDelayMs: 0,
  stopAck: true, // announce stop_ack_v1 and acknowledge the stop
  // '' or blanks: the relay heard no speech; a function: the text for the nth connection (from 1)
  finalText: 'Hello from the relay',
  finalDelayMs: 0,
  sendFinal: true, // false: never answers the stop
  errorMessage: null, // a text: answer with an error instead (see errorOn)
  errorOn: 'stop', // 'start' or 'stop'
  // 'connect', 'start' or 'stop': end the connection at that point instead of answering;
  // 'frame': at the first audio frame after ready, while the user still speaks.
  closeOn: null,
  closeHow: 'close', // 'close': a close frame with closeCode and closeReason; 'reset': the socket torn down
  closeCode: 1011,
  closeReason: 'relay double closing',
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The fixed loopback address test builds take as their default relay (VOICE_RELAY_URL), and
// the one the account double's voice-usage answer names.
export const RELAY_DOUBLE_TEST_URL = 'ws://127.0.0.1:13399';

export async function startRelayDouble({ port = 0 } = {}) {
  const server = new WebSocketServer({ host: '127.0.0.1', port });
  await new Promise((resolve, reject) => {
    server.once('listening', resolve);
    server.once('error', (error) => reject(listenError(error, port, 'relay double')));
  });
  let current = { ...DEFAULT_SCRIPT };
  const sessions = [];

  server.on('connection', (socket, request) => {
    const script = current;
    const url = new URL(request.url ?? '/', 'ws://127.0.0.1');
    const session = {
      path: url.pathname,
      clientSessionId: url.searchParams.get('client_session_id'),
      messages: [], // every message in arrival order: {kind: 'text', json} or {kind: 'binary', bytes}
      start: null,
      frames: [], // Buffers, in arrival order
      stop: null,
      closed: null, // {code, reason} once the connection is gone
    };
    sessions.push(session);
    const send = (message) => {
      if (socket.readyState === socket.OPEN) socket.send(JSON.stringify(message));
    };
    const close = () => {
      if (script.closeHow === 'reset') {
        // No close frame: the connection breaks, as when a relay crashes or the network drops.
        // A TCP reset where Node can send one, else the socket simply destroyed.
        const raw = socket._socket;
        if (typeof raw?.resetAndDestroy === 'function') raw.resetAndDestroy();
        else socket.terminate();
        return;
      }
      socket.close(script.closeCode, script.closeReason);
    };

    socket.on('close', (code, reason) => {
      session.closed = { code, reason: reason.toString() };
    });
    if (script.closeOn === 'connect') {
      close();
      return;
    }

    socket.on('message', async (data, isBinary) => {
      if (isBinary) {
        const bytes = Buffer.from(data);
        session.messages.push({ kind: 'binary', bytes });
        session.frames.push(bytes);
        if (script.closeOn === 'frame') close();
        return;
      }
      let json;
      try {
        json = JSON.parse(data.toString());
      } catch {
        session.messages.push({ kind: 'text', json: null, raw: data.toString() });
        return;
      }
      session.messages.push({ kind: 'text', json });
      if (json.type === 'start') {
        session.start = json;
        if (script.closeOn === 'start') return close();
        if (script.errorMessage !== null && script.errorOn === 'start') {
          return send({ type: 'error', message: script.errorMessage });
        }
        if (!script.ready) return;
        await sleep(script.readyDelayMs);
        send({ type: 'ready', capabilities: script.stopAck ? ['stop_ack_v1'] : [] });
      } else if (json.type === 'stop') {
        session.stop = json;
        if (script.closeOn === 'stop') return close();
        if (script.stopAck) send({ type: 'stop_ack' });
        if (script.errorMessage !== null && script.errorOn === 'stop') {
          return send({ type: 'error', message: script.errorMessage });
        }
        if (!script.sendFinal) return;
        await sleep(script.finalDelayMs);
        const { finalText } = script;
        send({ type: 'final', text: typeof finalText === 'function' ? finalText(sessions.indexOf(session) + 1) : finalText });
      }
    });
  });

  const address = server.address();
  return {
    url: `ws://127.0.0.1:${address.port}`,
    sessions,
    // Changes what the next connections meet; keys left out keep their default.
    script(changes) {
      current = { ...DEFAULT_SCRIPT, ...changes };
    },
    reset() {
      current = { ...DEFAULT_SCRIPT };
      sessions.length = 0;
    },
    async stop() {
      for (const client of server.clients) client.terminate();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
