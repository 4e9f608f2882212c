#!/usr/bin/python3
"""A second X client that offers files for dragging, as a file manager would (text/uri-list).

Usage: drag_source.py PATH...  Shows a window titled "drag source" whose button, pressed and
moved with the pointer, drags those files. The window tests drive the pointer with xdotool.
"""
import sys

import gi

gi.require_version('Gdk', '3.0')
gi.require_version('Gtk', '3.0')
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

uris = [GLib.filename_to_uri(path) for path in sys.argv[1:]]
window = Gtk.Window(title='drag source')
window.set_default_size(160, 80)
window.connect('destroy', Gtk.main_quit)
button = Gtk.Button(label='drag me')
button.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
button.drag_source_add_uri_targets()
button.connect('drag-data-get', lambda _w, _c, data, _i, _t: data.set_uris(uris))
window.add(button)
window.show_all()
Gtk.main()
