// Reading the values this web view keeps in localStorage. A value that fails to parse or to
// validate is removed and reads as absent, so that a damaged value never keeps failing at every
// start; a storage that cannot be read reads as absent too.
export type ValueStorage = Pick<Storage, "getItem" | "removeItem">;

// `accept` answers the value a text stands for, or null when the text is not a valid one.
export function readStoredValue<T>(
  key: string,
  accept: (text: string) => T | null,
  storage: ValueStorage = window.localStorage,
): T | null {
  let text: string | null;
  try {
    text = storage.getItem(key);
  } catch {
    return null;
  }
  if (text === null) return null;
  const value = accept(text);
  if (value !== null) return value;
  console.warn(`Removed the stored value of ${key}, which is not valid`);
  try {
    storage.removeItem(key);
  } catch {
    // It is read as absent all the same.
  }
  return null;
}

// The same for a JSON value: `validate` answers the checked value, or null.
export function readStoredJson<T>(
  key: string,
  validate: (parsed: unknown) => T | null,
  storage: ValueStorage = window.localStorage,
): T | null {
  return readStoredValue(
    key,
    (text) => {
      let parsed: unknown;
      try {
        parsed = JSON.parse(text);
      } catch {
        return null;
      }
      return validate(parsed);
    },
    storage,
  );
}
