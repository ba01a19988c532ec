import { readFileSync, readdirSync, statSync } from "node:fs";
import { join, relative } from "node:path";

import { expect, it } from "vitest";

// Translated texts interpolate remote and user input without escaping: they may only ever be
// rendered as text. No page writes markup from strings.
it("no source writes HTML from strings", () => {
  const root = join(__dirname);
  const files: string[] = [];
  const walk = (folder: string) => {
    for (const name of readdirSync(folder)) {
      const path = join(folder, name);
      if (statSync(path).isDirectory()) walk(path);
      else if (/\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name)) files.push(path);
    }
  };
  walk(root);
  expect(files.length).toBeGreaterThan(20);
  const offenders = files.filter((file) =>
    /dangerouslySetInnerHTML|\.innerHTML\s*=|\.outerHTML\s*=|insertAdjacentHTML|document\.write\(/.test(readFileSync(file, "utf8")),
  );
  expect(offenders.map((file) => relative(root, file))).toEqual([]);
});
