#!/usr/bin/env python3
"""A small StatusNotifierItem watcher and host, as a desktop's panel is one.

The watcher owns org.kde.StatusNotifierWatcher on the session bus and says a host
is registered, so that a program's toolkit chooses its D-Bus tray; it records the
items that register. The host side reads an item's properties, its exported menu
(com.canonical.dbusmenu) and sends it what a panel sends: menu events, Activate,
ContextMenu.

Used by sni_scenarios.py; needs python3-gi (Gio).
"""

import threading
import time

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_IFACE = "org.kde.StatusNotifierItem"
MENU_IFACE = "com.canonical.dbusmenu"
PROPS_IFACE = "org.freedesktop.DBus.Properties"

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


class Item:
    """A registered item: its bus name and object path."""

    def __init__(self, bus, service, path):
        self.bus, self.service, self.path = bus, service, path

    def __repr__(self):
        return "%s%s" % (self.service, self.path)

    def _call(self, path, iface, method, args, reply=None, timeout=10000):
        return self.bus.call_sync(self.service, path, iface, method, args,
                                  GLib.VariantType(reply) if reply else None,
                                  Gio.DBusCallFlags.NONE, timeout, None).unpack()

    def _send(self, path, iface, method, args):
        """Sends a call without waiting for its answer (none is asked for)."""
        self.bus.call(self.service, path, iface, method, args, None, Gio.DBusCallFlags.NONE,
                      -1, None, None)
        self.bus.flush_sync(None)

    def prop(self, name):
        return self._call(self.path, PROPS_IFACE, "Get",
                          GLib.Variant("(ss)", (ITEM_IFACE, name)), "(v)")[0]

    def properties(self):
        return self._call(self.path, PROPS_IFACE, "GetAll",
                          GLib.Variant("(s)", (ITEM_IFACE,)), "(a{sv})")[0]

    def activate(self, x=0, y=0, wait=True):
        send = self._call if wait else self._send
        send(self.path, ITEM_IFACE, "Activate", GLib.Variant("(ii)", (x, y)))

    def context_menu(self, x, y):
        self._call(self.path, ITEM_IFACE, "ContextMenu", GLib.Variant("(ii)", (x, y)))

    # The exported menu.
    def menu_path(self):
        return self.prop("Menu")

    def layout(self):
        """The menu tree: (id, properties, [children])."""
        _, root = self._call(self.menu_path(), MENU_IFACE, "GetLayout",
                             GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        return root

    def about_to_show(self, item_id):
        return self._call(self.menu_path(), MENU_IFACE, "AboutToShow",
                          GLib.Variant("(i)", (item_id,)), "(b)")[0]

    def event(self, item_id, name="clicked", wait=True, menu_path=None):
        send = self._call if wait else self._send
        send(menu_path or self.menu_path(), MENU_IFACE, "Event",
             GLib.Variant("(isvu)", (item_id, name, GLib.Variant("i", 0),
                                     int(time.time()) & 0xFFFFFFFF)))


def flatten(node, depth=0):
    """The menu tree as a list of (depth, id, properties), parents first."""
    item_id, props, children = node
    out = [(depth, item_id, props)]
    for child in children:
        out += flatten(child, depth + 1)
    return out


def entries(node):
    """The children of a menu node as (id, properties, children)."""
    return list(node[2])


class Watcher:
    """Owns the watcher's name on the session bus, with a host registered."""

    def __init__(self):
        self.items = []
        self.ready = threading.Event()
        self.failed = None
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.context = GLib.MainContext.new()
        self.loop = GLib.MainLoop.new(self.context, False)
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()
        if not self.ready.wait(10) or self.failed:
            raise RuntimeError("the watcher could not take its name: %s" % self.failed)

    def _run(self):
        self.context.push_thread_default()
        # A connection of its own, served on this thread.
        conn = Gio.DBusConnection.new_for_address_sync(
            Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None),
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.conn = conn
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        conn.register_object(WATCHER_PATH, info, self._method, self._get, None)

        def acquired(*_):
            self.ready.set()

        def lost(*_):
            self.failed = "name lost"
            self.ready.set()

        Gio.bus_own_name_on_connection(conn, WATCHER, Gio.BusNameOwnerFlags.NONE, acquired, lost)
        self.loop.run()

    def _method(self, conn, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            # An item gives its bus name, or its object path on the caller's name.
            if service.startswith("/"):
                item = (sender, service)
            else:
                item = (service, "/StatusNotifierItem")
            with self.lock:
                self.items.append(item)
            conn.emit_signal(None, WATCHER_PATH, WATCHER, "StatusNotifierItemRegistered",
                             GLib.Variant("(s)", ("%s%s" % item,)))
        invocation.return_value(None)

    def _get(self, conn, sender, path, iface, name):
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        if name == "RegisteredStatusNotifierItems":
            with self.lock:
                return GLib.Variant("as", ["%s%s" % i for i in self.items])
        return None

    def item(self):
        """The first item that registered, or None."""
        with self.lock:
            if not self.items:
                return None
            service, path = self.items[0]
        return Item(self.bus, service, path)

    def clear(self):
        with self.lock:
            self.items.clear()

    def stop(self):
        self.context.invoke_full(GLib.PRIORITY_DEFAULT, self.loop.quit)
        self.thread.join(5)
