#!/usr/bin/python3
"""A tray host for end-to-end tests, speaking the StatusNotifier protocol on the session bus.

    sni_host.py watch               own org.kde.StatusNotifierWatcher; print one JSON line per
                                    item that registers: {"bus": ..., "path": ...}
    sni_host.py tooltip BUS PATH    print the item's tooltip as JSON: {"title": ..., "text": ...}
    sni_host.py menu BUS PATH       print the item's menu labels as a JSON list
    sni_host.py click BUS PATH LABEL   choose the menu item with that label, as a click would

A toolkit shows its tray icon through this protocol once a watcher with a registered host is
on the bus, which makes the tooltip and the menu readable without a screen.
"""
import json
import sys

from gi.repository import Gio, GLib

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


def session():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def watch():
    bus = session()
    items = []
    node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)

    def on_call(connection, sender, path, interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            # An item names either its bus (with the default path) or its object path.
            item_bus, item_path = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
            items.append(item_bus + item_path)
            print(json.dumps({"bus": item_bus, "path": item_path}), flush=True)
            connection.emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                   "StatusNotifierItemRegistered", GLib.Variant("(s)", (item_bus + item_path,)))
        invocation.return_value(None)

    def on_get(connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    bus.register_object("/StatusNotifierWatcher", node.interfaces[0], on_call, on_get, None)
    Gio.bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE,
                                   lambda *_: print(json.dumps({"ready": True}), flush=True), None)
    GLib.MainLoop().run()


def call(bus_name, path, interface, method, args, reply_type):
    return session().call_sync(bus_name, path, interface, method, args, GLib.VariantType.new(reply_type),
                               Gio.DBusCallFlags.NONE, 5000, None).unpack()


def item_property(bus_name, path, name):
    return call(bus_name, path, "org.freedesktop.DBus.Properties", "Get",
                GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", name)), "(v)")[0]


def menu_items(bus_name, path):
    menu_path = item_property(bus_name, path, "Menu")
    _, layout = call(bus_name, menu_path, "com.canonical.dbusmenu", "GetLayout",
                     GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    found = []

    def walk(node):
        item_id, props, children = node
        if "label" in props:
            found.append((item_id, props["label"].replace("&", "")))
        for child in children:
            walk(child)

    walk(layout)
    return menu_path, found


def main(argv):
    command = argv[1] if len(argv) > 1 else ""
    if command == "watch":
        watch()
    elif command == "tooltip":
        _, _, title, text = item_property(argv[2], argv[3], "ToolTip")
        print(json.dumps({"title": title, "text": text}))
    elif command == "menu":
        print(json.dumps([label for _, label in menu_items(argv[2], argv[3])[1]]))
    elif command == "click":
        menu_path, found = menu_items(argv[2], argv[3])
        ids = [item_id for item_id, label in found if label == argv[4]]
        if not ids:
            sys.exit("no menu item labelled " + argv[4])
        call(argv[2], menu_path, "com.canonical.dbusmenu", "Event",
             GLib.Variant("(isvu)", (ids[0], "clicked", GLib.Variant("i", 0), 0)), "()")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
