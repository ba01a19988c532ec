// Flags kept in files of the native key-value store. A flag is set only when its value is
// exactly true; the store opens a file lazily on first use.
import { store } from "../native/services";

export async function readStoreFlag(file: string, key: string): Promise<boolean> {
  const rid = await store.load(file);
  const [value] = await store.get<unknown>(rid, key);
  return value === true;
}

export async function writeStoreFlag(file: string, key: string): Promise<void> {
  const rid = await store.load(file);
  await store.set(rid, key, true);
}
