#!/usr/bin/python3
"""Drives the real program on a desktop whose tray is a StatusNotifierItem host.

Runs inside tools/sandbox.sh --no-tray under dbus-run-session: no XEmbed tray, a
private session bus on which sni.py is the watcher and the host. The host reads
the item and its exported menu and sends what a panel sends; the program's data
files, the hosts file and the registry are read as in scenarios.py.

Usage: sni_scenarios.py NAME --binary PATH --data DIR
Exit status: 0 passed, 1 failed, 77 skipped.
"""

import os
import signal
import subprocess
import sys
import time

import scenarios
from scenarios import (BLOCK_LIST, neutral, Failed, ad_request, check, etc_hosts,
                       first_start_done, protected, visible_windows, wait_for, windows_named)

try:
    from gi.repository import GLib

    import sni
except ImportError as e:  # python3-gi missing
    sni = None
    GI_ERROR = str(e)

CAPTIONS = ["Protection", "-", "Contribute host...", "Update hosts...", "Edit hosts...", "-",
            "Restore", "Settings...", "About...", "Exit"]


class SniProgram(scenarios.Program):
    """The program with its item on the watcher of this run."""

    def __init__(self, args, watcher):
        super().__init__(args)
        self.watcher = watcher

    def start(self, settle=True):
        self.watcher.clear()
        self.runs += 1
        log = open(os.path.join(self.shots, "program-%d.log" % self.runs), "wb")
        self.proc = subprocess.Popen([self.path("marlowen")], cwd="/", stdout=log,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        item = wait_for(self.item_ready, "the item to register with the watcher", 20, 0.05)
        # Start-up is busy until its last step and drops clicks until then.
        if settle:
            time.sleep(1.0)
        return item

    def item_ready(self):
        check(self.proc.poll() is None, "the program ended while starting")
        return self.watcher.item()

    def item(self):
        item = self.watcher.item()
        check(item is not None, "the item is registered")
        return item

    def menu(self):
        """The exported menu's entries: [(id, label or '-', properties, children)]."""
        out = []
        for item_id, props, children in sni.entries(self.item().layout()):
            label = "-" if props.get("type") == "separator" else props.get("label")
            out.append((item_id, label, props, children))
        return out

    def entry(self, label):
        """(id, properties) of the entry with this label, submenus included."""
        for depth, item_id, props in sni.flatten(self.item().layout()):
            if props.get("label") == label:
                return item_id, props
        raise Failed("no menu entry %r" % label)

    def choose(self, label):
        """As a panel does it: AboutToShow on the menu, then a click event."""
        item = self.item()
        item.about_to_show(0)
        item.event(self.entry(label)[0])

    def tip(self):
        _, _, title, text = self.item().prop("ToolTip")
        return title + ("\n" + text if text else "")


def gone(program):
    return not program.running()


def later_start(p):
    """Starts the program a second time: no About window of a first start."""
    p.start()
    first_start_done(p)
    p.choose("Exit")
    p.wait_end()
    p.start()


# --- scenarios --------------------------------------------------------------------

def sni_item(p):
    p.start()
    props = p.item().properties()
    check(props["Title"] == "Marlowen", "the item's title is Marlowen (%r)" % props["Title"])
    check(props["Status"] == "Active", "the item is shown (%r)" % props["Status"])
    check(props["IconPixmap"] or props["IconName"], "the item has an icon")
    check(props["Menu"] != "/NO_DBUSMENU", "a menu is exported (%r)" % props["Menu"])
    check(p.tip() == "Marlowen", "the tip is the title alone (%r)" % p.tip())
    # No owner-drawn menu, no XEmbed icon: the desktop draws the menu itself.
    entries = p.menu()
    check([label for _, label, _, _ in entries] == CAPTIONS,
          "the menu's entries in order (%r)" % [label for _, label, _, _ in entries])
    for _, label, props, children in entries:
        if label == "-":
            check(not children and "label" not in props, "a separator is only a separator")
        elif label == "Protection":
            check(props.get("children-display") == "submenu", "Protection opens a submenu")
            sub = [(c[1].get("label"), c[1].get("toggle-type"), c[1].get("toggle-state"))
                   for c in children]
            check(sub == [("Enabled", "checkmark", 0), ("Disabled", "checkmark", 1)],
                  "Enabled and Disabled are check items, Disabled checked (%r)" % sub)
        else:
            check(not children and props.get("enabled", True),
                  "%s is an enabled command" % label)
    first_start_done(p)
    p.shot("item")


def switch_on(p):
    """Starts the program with a short block list and chooses Enabled."""
    p.write("mlw_hosts.dat", BLOCK_LIST)
    p.start()
    first_start_done(p)
    p.choose("Enabled")
    wait_for(lambda: etc_hosts() == protected(BLOCK_LIST), "the protected hosts file", 20)
    wait_for(lambda: p.stored("Enabled") == "True", "Enabled stored as True", 10)
    wait_for(lambda: not windows_named("Marlowen -- Status"), "the status window to go", 20)


def sni_protection(p):
    switch_on(p)
    tip = p.tip()
    check("(enabled)" in tip, "the tip says enabled (%r)" % tip)
    check(p.entry("Enabled")[1].get("toggle-state") == 1 and
          p.entry("Disabled")[1].get("toggle-state") == 0, "the marks moved to Enabled")
    # Chosen again while on: nothing changes.
    p.choose("Enabled")
    time.sleep(0.5)
    check(p.entry("Enabled")[1].get("toggle-state") == 1, "Enabled stays checked")
    ad_request("ads.example.test")
    wait_for(lambda: "Ads blocked: 1" in p.tip(), "the count in the tip", 10)
    p.shot("enabled")
    p.choose("Disabled")
    wait_for(lambda: etc_hosts() == neutral(), "the neutral hosts file", 10)
    wait_for(lambda: "(disabled)" in p.tip(), "the tip to say disabled", 10)
    check(p.entry("Disabled")[1].get("toggle-state") == 1, "the marks moved back")
    p.stop()


def sni_activate(p):
    later_start(p)
    check(not windows_named("Marlowen -- About"), "no About window at a later start")
    p.item().activate(10, 10)
    wait_for(lambda: windows_named("Marlowen -- About"), "About after Activate", 10)
    p.shot("about-after-activate")
    p.stop()


def sni_context_menu(p):
    """A host that draws no menu asks the program for its own."""
    later_start(p)
    known = visible_windows()
    p.item().context_menu(200, 150)
    menu = wait_for(scenarios.tray_menu, "the program's own menu", 10)
    check(menu.id not in {w.id for w in known}, "a new menu window")
    p.shot("own-menu")
    scenarios.keys("Escape")
    wait_for(lambda: not scenarios.tray_menu(), "the menu to close", 5)
    p.stop()


def sni_exit(p):
    switch_on(p)
    ad_request("ads.example.test")
    wait_for(lambda: "Ads blocked: 1" in p.tip(), "the count in the tip", 10)
    service = p.item().service
    p.choose("Exit")
    check(p.wait_end() == 0, "Exit ends the program")
    check(etc_hosts() == neutral(), "Exit writes the neutral hosts file")
    check(p.stored("Ad_Count") == "1", "the count is saved (%r)" % p.stored("Ad_Count"))
    check(not name_owned(p, service), "the item left the bus")


def name_owned(p, service):
    return p.watcher.bus.call_sync(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        GLib.Variant("(s)", (service,)), GLib.VariantType("(b)"), 0, 5000, None).unpack()[0]


def sni_busy(p):
    # Protection was on when the program last ended: start-up switches it on again,
    # busy all along, and a long block list keeps it so for a while.
    switch_on(p)
    p.choose("Exit")
    p.wait_end()
    lines = b"".join(b"127.0.0.1 ad%d.example.test\r\n" % i for i in range(800000))
    p.write("mlw_hosts.dat", lines)
    p.start(settle=False)
    wait_for(lambda: windows_named("Marlowen -- Status"), "the status window", 10, 0.02)
    item = p.item()
    menu_path = item.menu_path()
    about_id, settings_id = p.entry("About...")[0], p.entry("Settings...")[0]
    # Held still (SIGSTOP) while the requests are sent, so that they are handled
    # while start-up is busy however fast the machine is.
    os.kill(p.proc.pid, signal.SIGSTOP)
    try:
        check(windows_named("Marlowen -- Status"), "held while the status window shows")
        item.event(about_id, wait=False, menu_path=menu_path)
        item.activate(10, 10, wait=False)
        item.event(settings_id, wait=False, menu_path=menu_path)
        p.shot("chosen-while-busy")
    finally:
        os.kill(p.proc.pid, signal.SIGCONT)
    wait_for(lambda: not windows_named("Marlowen -- Status"), "the end of switching on", 180)
    time.sleep(0.5)
    check(not windows_named("Marlowen -- About") and
          not windows_named("Marlowen -- Protection Configuration"),
          "what was chosen while busy is not acted on")
    # Idle again: the commands run.
    p.choose("About...")
    wait_for(lambda: windows_named("Marlowen -- About"), "About once idle", 10)
    p.stop()


SCENARIOS = {
    "sni_item": sni_item,
    "sni_protection": sni_protection,
    "sni_activate": sni_activate,
    "sni_context_menu": sni_context_menu,
    "sni_exit": sni_exit,
    "sni_busy": sni_busy,
}


def main():
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        print("run me under dbus-run-session", file=sys.stderr)
        return 2
    if sni is None:
        print("SKIP: python3-gi is missing (%s)" % GI_ERROR)
        return scenarios.SKIP
    watcher = sni.Watcher()
    try:
        return scenarios.run_scenario(SCENARIOS,
                                      lambda args: SniProgram(args, watcher),
                                      (GLib.Error,))
    finally:
        watcher.stop()


if __name__ == "__main__":
    sys.exit(main())
