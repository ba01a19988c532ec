#!/usr/bin/python3
# A GTK 3 window with one focused text field, for the tests and benchmarks that read another
# program's text over AT-SPI (GTK exposes its widgets there without being asked): a one-line
# entry ("gtk text field"), or with --multiline a text view ("gtk text view"). The caret stands
# at the end of the text. It writes the field's text to the --report file on every change.
import argparse
import os
import tempfile

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402


def write_report(path, text):
    # Written whole and renamed, so that a reader never sees half a text.
    folder = os.path.dirname(os.path.abspath(path))
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", dir=folder, delete=False) as handle:
        handle.write(text)
    os.replace(handle.name, path)


def entry_field(text, report):
    entry = Gtk.Entry()
    entry.set_text(text)
    if report:
        entry.connect("changed", lambda field: write_report(report, field.get_text()))
    return entry, lambda: entry.set_position(-1)


def text_view_field(text, report):
    view = Gtk.TextView()
    buffer = view.get_buffer()
    buffer.set_text(text)
    if report:
        buffer.connect("changed", lambda changed: write_report(report, changed.get_text(*changed.get_bounds(), True)))
    return view, lambda: buffer.place_cursor(buffer.get_end_iter())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--text", default="")
    parser.add_argument("--report")
    parser.add_argument("--multiline", action="store_true")
    args = parser.parse_args()

    window = Gtk.Window(title="gtk text view" if args.multiline else "gtk text field")
    window.set_default_size(400, 160 if args.multiline else 80)
    window.connect("destroy", Gtk.main_quit)
    make = text_view_field if args.multiline else entry_field
    field, caret_to_end = make(args.text, args.report)
    window.add(field)
    window.show_all()
    field.grab_focus()
    caret_to_end()
    Gtk.main()


if __name__ == "__main__":
    main()
