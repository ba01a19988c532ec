import type { Plugin } from "vite";

// The bundler wraps each CommonJS module (react, react-dom, scheduler) in an arrow function that
// runs once, when the module is first required. The script engine compiles such a function
// lazily: it skims the whole body when the chunk loads and parses it again at that first call
// (for react-dom, about 15 ms of the main page's start on the main thread). A function
// expression in parentheses is compiled with its chunk, in one pass.
const WRAPPER_CALL = /__commonJSMin\(\(/g;
const ARROW_WRAPPER = /__commonJSMin\(\(\(([\w$, ]*)\) => \{/g;

export function eagerFactoryWrappers(code: string, fileName: string): string {
  const calls = code.match(WRAPPER_CALL)?.length ?? 0;
  let rewritten = 0;
  const result = code.replace(ARROW_WRAPPER, (_wrapper, parameters: string) => {
    rewritten += 1;
    return `__commonJSMin((function(${parameters}) {`;
  });
  // A wrapper of another shape would silently stay lazy: the bundler's output changed.
  if (rewritten !== calls) {
    throw new Error(`${fileName}: ${calls - rewritten} CommonJS wrapper(s) of an unknown shape`);
  }
  return result;
}

export function eagerCommonJsFactories(): Plugin {
  return {
    name: "zarn-eager-commonjs-factories",
    apply: "build",
    renderChunk(code, chunk) {
      if (!code.includes("__commonJSMin((")) return null;
      return { code: eagerFactoryWrappers(code, chunk.fileName), map: null };
    },
  };
}
