import { describe, expect, it } from "vitest";

import { transcriptText } from "./transcriptText";

describe("transcriptText", () => {
  it.each([
    ["plain words", "Hello, world.", "Hello, world."],
    ["a terminal colour sequence", "red \u001b[31mtext\u001b[0m", "red [31mtext[0m"],
    ["a bell and a backspace", "ring\u0007 back\u0008space", "ring backspace"],
    ["NUL, vertical tab, form feed and DEL", "a\u0000b\u000bc\u000cd\u007fe", "abcde"],
    ["C1 controls (CSI, NEL)", "x\u009b2Jy\u0085z", "x2Jyz"],
    ["line feeds and tabs, which are text", "one\ntwo\tthree", "one\ntwo\tthree"],
    ["Windows line breaks", "one\r\ntwo\r\n", "one\ntwo\n"],
    ["a lone carriage return", "one\rtwo", "one\ntwo"],
    ["CR CR LF: two breaks", "one\r\r\ntwo", "one\n\ntwo"],
    ["letters beyond Latin-1 and emoji", "語音 ✓ 😀 é", "語音 ✓ 😀 é"],
  ])("%s", (_case, received, kept) => {
    expect(transcriptText(received)).toBe(kept);
  });
});
