// A value made on its first use instead of when its module loads. For the pages' number and
// date formatters: making the first one loads the script engine's locale data (about 5 MiB of
// the renderer's memory), which a window that never shows a figure or a date does not need.
export function onFirstUse<T>(create: () => T): () => T {
  let made: { value: T } | null = null;
  return () => {
    made ??= { value: create() };
    return made.value;
  };
}
