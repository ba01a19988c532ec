import { describe, expect, it } from "vitest";

import { eagerFactoryWrappers } from "./eagerCommonJsFactories";

// The bundler's output before minification, as it wraps CommonJS modules.
const CHUNK = [
  'import { t as __commonJSMin } from "./rolldown-runtime.js";',
  "var require_react_production = /* @__PURE__ */ __commonJSMin(((exports) => {",
  "\texports.version = \"19\";",
  "}));",
  "var require_react = /* @__PURE__ */ __commonJSMin(((exports, module) => {",
  "\tmodule.exports = require_react_production();",
  "}));",
  "const later = (value) => { return value; };",
].join("\n");

describe("CommonJS module wrappers", () => {
  it("become function expressions, compiled with their chunk, and nothing else changes", () => {
    const eager = eagerFactoryWrappers(CHUNK, "react.js");
    expect(eager).toContain("__commonJSMin((function(exports) {\n\texports.version");
    expect(eager).toContain("__commonJSMin((function(exports, module) {\n\tmodule.exports");
    expect(eager).toContain("const later = (value) => { return value; };");
    // Only the wrappers' heads changed.
    expect(eager.replace(/__commonJSMin\(\(function\(([^)]*)\) \{/g, "__commonJSMin((($1) => {")).toBe(CHUNK);
  });

  it("leaves a chunk without wrappers as it is", () => {
    const plain = "export const answer = 42;";
    expect(eagerFactoryWrappers(plain, "plain.js")).toBe(plain);
  });

  it("fails the build on a wrapper of another shape, which would stay lazy", () => {
    const other = `${CHUNK}\nvar require_x = __commonJSMin(((exports) => exports.x = 1));`;
    expect(() => eagerFactoryWrappers(other, "x.js")).toThrow("x.js: 1 CommonJS wrapper(s) of an unknown shape");
  });
});
