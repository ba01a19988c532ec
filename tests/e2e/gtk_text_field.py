#!/usr/bin/python3
# A GTK 3 window with one focused entry, for the tests and benchmarks that read another
# program's text over AT-SPI (GTK exposes its widgets there without being asked). It writes the
# entry's text to the --report file on every change.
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--text", default="")
    parser.add_argument("--report")
    args = parser.parse_args()

    window = Gtk.Window(title="gtk text field")
    window.set_default_size(400, 80)
    window.connect("destroy", Gtk.main_quit)
    entry = Gtk.Entry()
    entry.set_text(args.text)
    if args.report:
        entry.connect("changed", lambda field: write_report(args.report, field.get_text()))
    window.add(entry)
    window.show_all()
    entry.grab_focus()
    entry.set_position(-1)
    Gtk.main()


if __name__ == "__main__":
    main()
