// The signed-in session, kept in a file of the native key-value store so that the next start
// is signed in at once. A stored value of the wrong shape counts as no session and is erased.
import { store } from "../native/services";
import { storeFiles } from "../settings/storageKeys";
import { activeContext } from "./activeContext";

export interface User {
  id: number;
  email: string;
  allowUsageLogging?: boolean;
  [field: string]: unknown;
}

export interface Session {
  user: User;
  token: { type: "bearer"; value: string };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// The fields of the user record the program relies on; the others are kept as received.
export function isValidUser(value: unknown): value is User {
  return isRecord(value) && typeof value.id === "number" && typeof value.email === "string";
}

export function isValidSession(value: unknown): value is Session {
  if (!isRecord(value) || !isValidUser(value.user) || !isRecord(value.token)) return false;
  return value.token.type === "bearer" && typeof value.token.value === "string";
}

// The answers that carry a user ({user}) or may carry a session ({session?}).
export function isUserAnswer(value: unknown): value is { user: User } {
  return isRecord(value) && isValidUser(value.user);
}

export function isCodeRequestAnswer(value: unknown): value is { session?: Session } | undefined {
  return !isRecord(value) || value.session === undefined || value.session === null || isValidSession(value.session);
}

const { file, session: key } = storeFiles.auth;

export async function readSession(): Promise<Session | null> {
  const rid = await store.load(file);
  const [value, exists] = await store.get<unknown>(rid, key);
  if (isValidSession(value)) return value;
  if (exists) await store.delete(rid, key);
  return null;
}

// No session also forgets the organisation context, without telling anybody: the signed-out
// view has no use for it.
export async function writeSession(session: Session | null): Promise<void> {
  // The context goes with the session even when the store fails: it is the account's.
  if (!session) activeContext.clear({ notify: false });
  const rid = await store.load(file);
  if (session) {
    await store.set(rid, key, session);
    return;
  }
  await store.delete(rid, key);
}

export const sessionTokenSource = {
  async read() {
    return (await readSession())?.token.value ?? null;
  },
  async replace(token: string) {
    const session = await readSession();
    if (session) await writeSession({ ...session, token: { ...session.token, value: token } });
  },
  clear: () => writeSession(null),
};
