// The text of a transcription as the program keeps and hands it on. It goes into another
// program's field, onto the clipboard, into the history and into notices, so control characters
// from the service (an escape sequence, a bell, a backspace) would act there instead of being
// read: they are dropped, all C0 and C1 controls and DEL, but the line feed and the tab, which
// are text. A carriage return is a line break written the Windows or the old Mac way: alone or
// before a line feed it becomes one line feed, the break every field and the history take as
// one (a lone CR pasted into a terminal would press Enter).
const LINE_BREAK = /\r\n?/g;
const CONTROL_CHARACTERS = /[\u0000-\u0008\u000B-\u001F\u007F-\u009F]/g;

export function transcriptText(received: string): string {
  return received.replace(LINE_BREAK, "\n").replace(CONTROL_CHARACTERS, "");
}
