#!/usr/bin/python3
"""Stand-ins for the desktop's file manager and notification service, for whole-program tests.

Usage: desktop_services.py RECORD_FILE   (on the session bus in DBUS_SESSION_BUS_ADDRESS)
Owns org.freedesktop.FileManager1 and org.freedesktop.Notifications and appends one JSON line per
call to RECORD_FILE: {"method": "ShowItems", "uris": [...]} or {"method": "Notify", "summary":
..., "body": ..., "actions": [...], "id": N}. Once both names are owned it writes {"ready": true}.
SIGUSR1 clicks the last notification: ActionInvoked(id, "default"). Needs python3-gi.
"""
import json
import signal
import sys
from pathlib import Path

import gi

gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib  # noqa: E402


FIXTURES = Path(__file__).resolve().parent.parent / 'fixtures'


def interface(file_name):
    return Gio.DBusNodeInfo.new_for_xml((FIXTURES / file_name).read_text()).interfaces[0]


record_path = sys.argv[1]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
last_id = 0
owned = set()


def record(entry):
    with open(record_path, 'a', encoding='utf-8') as out:
        out.write(json.dumps(entry, ensure_ascii=False) + '\n')


def on_call(_connection, _sender, _path, _interface, method, params, invocation):
    global last_id
    args = params.unpack()
    if method == 'ShowItems':
        record({'method': method, 'uris': args[0]})
        invocation.return_value(None)
    else:
        last_id += 1
        record({'method': method, 'summary': args[3], 'body': args[4], 'actions': args[5],
                'id': last_id})
        invocation.return_value(GLib.Variant('(u)', (last_id,)))


bus.register_object('/org/freedesktop/FileManager1', interface('file_manager1.xml'), on_call, None,
                    None)
bus.register_object('/org/freedesktop/Notifications', interface('notifications.xml'), on_call, None,
                    None)


def on_owned(_connection, name):
    owned.add(name)
    if len(owned) == 2:
        record({'ready': True})


for name in ('org.freedesktop.FileManager1', 'org.freedesktop.Notifications'):
    Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.NONE, on_owned, None)


def click():
    bus.emit_signal(None, '/org/freedesktop/Notifications', 'org.freedesktop.Notifications',
                    'ActionInvoked', GLib.Variant('(us)', (last_id, 'default')))
    return GLib.SOURCE_CONTINUE


GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, click)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: loop.quit())
loop = GLib.MainLoop()
loop.run()
