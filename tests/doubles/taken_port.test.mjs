// A double whose fixed port another program holds says which port, that the test build needs it,
// and how to find who holds it, instead of a bare EADDRINUSE.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';

import { startAccountDouble } from './account-double.mjs';
import { startRelayDouble } from './relay-double.mjs';

async function holdAPort() {
  const holder = net.createServer();
  await new Promise((resolve, reject) => {
    holder.once('error', reject);
    holder.listen(0, '127.0.0.1', resolve);
  });
  return holder;
}

describe('a double on a taken port', () => {
  for (const [double, start] of [['account-service double', startAccountDouble], ['relay double', startRelayDouble]]) {
    it(`the ${double} names the port and how to free it`, async () => {
      const holder = await holdAPort();
      const { port } = holder.address();
      try {
        await assert.rejects(start({ port }), (error) => {
          assert.match(error.message, new RegExp(`^port ${port} on 127\\.0\\.0\\.1 is taken by another program, and the ${double} must listen there`));
          assert.ok(error.message.includes(`ss -ltnp 'sport = :${port}'`), error.message);
          assert.equal(error.cause?.code, 'EADDRINUSE');
          return true;
        });
      } finally {
        holder.close();
      }
    });
  }
});
