import { appWindow } from "../native/services";

// A strip along the top edge that moves the window, for screens without a title bar.
export function DragStrip() {
  return (
    <div
      className="mw-drag-strip"
      onMouseDown={(event) => {
        if (event.button === 0) appWindow.startDragging().catch(() => undefined);
      }}
    />
  );
}
