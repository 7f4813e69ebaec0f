#!/usr/bin/env python3
# A native Wayland application for the GNOME tests: one window with a text field that
# prints its whole text on every change, so a test can see where typed keys went.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

title = sys.argv[1] if len(sys.argv) > 1 else "Other Application"
window = Gtk.Window(title=title)
window.set_default_size(400, 120)
entry = Gtk.Entry()
entry.connect("changed", lambda e: print(e.get_text(), flush=True))
window.add(entry)
window.connect("destroy", Gtk.main_quit)
window.connect("focus-in-event", lambda *_: print("focused", flush=True) and False)
window.show_all()
window.present()
print("ready", flush=True)
Gtk.main()
