#!/usr/bin/env python3
"""Drives the real program as a user does, on a virtual desktop with a tray.

Runs inside tools/sandbox.sh: /etc/hosts is a private file, port 80 is private,
DISPLAY has an XEmbed tray, the XDG folders are temporary. Each scenario copies the
program with its data files into a temporary program directory, starts it, clicks
and types with xdotool, reads what the program left on disk and keeps screenshots
and the program's output in the sandbox's output folder (SANDBOX_OUT).

Usage: scenarios.py NAME --binary PATH --data DIR
Exit status: 0 passed, 1 failed, 77 skipped.
"""

import argparse
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

SKIP = 77
NEUTRAL_FORM = b"# Marlowen\r\n127.0.0.1 localhost\r\n"
MARKER = b"# Marlowen: the lines below are this machine's own and are kept"
BLOCK_LIST = b"127.0.0.1 ads.example.test\r\n127.0.0.1 banner.example.test\r\n"
SETTINGS_KEY = "[HKEY_CURRENT_USER\\Software\\Marlowen]"
NEED_BLOCK_LIST = "You need to update your hosts file first."


class Failed(Exception):
    pass


class Skipped(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failed(what)


def wait_for(predicate, what, timeout=10.0, step=0.1):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise Failed("timed out waiting for " + what)
        time.sleep(step)


def run(*cmd, check_rc=True):
    out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if check_rc and out.returncode != 0:
        raise Failed("%s: %s" % (" ".join(cmd), out.stderr.strip()))
    return out.stdout


# --- the X desktop -------------------------------------------------------------

TREE_LINE = re.compile(
    r'^(\s*)(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \((.*?)\)\s+'
    r'(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+([+-]-?\d+)([+-]-?\d+)')


class Window:
    def __init__(self, wid, name, klass, w, h, x, y, depth):
        self.id, self.name, self.klass = wid, name, klass
        self.w, self.h, self.x, self.y, self.depth = w, h, x, y, depth

    def center(self):
        return self.x + self.w // 2, self.y + self.h // 2

    def __repr__(self):
        return "%s %r %dx%d+%d+%d" % (self.id, self.name, self.w, self.h, self.x, self.y)


def coord(text):
    # xwininfo writes offsets as "+12" or "+-1".
    return int(text.lstrip("+"))


def window_tree():
    windows = []
    for line in run("xwininfo", "-root", "-tree").splitlines():
        m = TREE_LINE.match(line)
        if m:
            windows.append(Window(int(m.group(2), 16), m.group(3) or "", m.group(4),
                                  int(m.group(5)), int(m.group(6)), coord(m.group(7)),
                                  coord(m.group(8)), len(m.group(1))))
    return windows


def docked_icon():
    """The program's icon window inside the tray's panel, or None."""
    inside = None
    for w in window_tree():
        if '"panel" "trayer"' in w.klass:
            inside = w.depth
            continue
        if inside is not None and w.depth <= inside:
            inside = None
        if inside is not None and '"marlowen"' in w.klass and w.w > 1 and w.h > 1:
            return w
    return None


def visible_windows():
    out = run("xdotool", "search", "--onlyvisible", "--class", "marlowen", check_rc=False)
    result = []
    for wid in out.split():
        geo = run("xdotool", "getwindowgeometry", "--shell", wid, check_rc=False)
        values = dict(line.split("=", 1) for line in geo.splitlines() if "=" in line)
        if not values:
            continue
        name = run("xdotool", "getwindowname", wid, check_rc=False).strip()
        result.append(Window(int(wid), name, "marlowen", int(values["WIDTH"]),
                             int(values["HEIGHT"]), int(values["X"]), int(values["Y"]), 0))
    return result


def windows_named(name):
    return [w for w in visible_windows() if w.name == name]


def tray_menu():
    menus = [w for w in visible_windows() if (w.w, w.h) == (118, 160)]
    return menus[0] if menus else None


def popups_besides(known):
    ids = {w.id for w in known}
    # Popups (menus, tips) carry no title of their own.
    return [w for w in visible_windows() if w.id not in ids and w.name in ("", "marlowen")]


def mouse(x, y):
    run("xdotool", "mousemove", str(x), str(y))


def click(x, y, button=1, repeat=1):
    run("xdotool", "mousemove", str(x), str(y), "click", "--repeat", str(repeat),
        "--delay", "80", str(button))


def keys(*names):
    run("xdotool", "key", "--delay", "120", *names)


# --- the program ----------------------------------------------------------------

class Program:
    def __init__(self, args):
        self.args = args
        self.sandbox = os.environ["SANDBOX_DIR"]
        self.dir = os.path.join(self.sandbox, "program")
        self.shots = os.environ["SANDBOX_OUT"]
        self.config = os.path.join(os.environ["XDG_CONFIG_HOME"], "marlowen")
        self.autostart = os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart")
        self.proc = None
        self.shot_no = 0
        self.runs = 0
        os.makedirs(self.dir, exist_ok=True)
        shutil.copy2(args.binary, os.path.join(self.dir, "marlowen"))
        if os.path.isdir(args.data):
            # The data files the program keeps beside itself.
            for f in os.listdir(args.data):
                if f.startswith("mlw_") and f.endswith(".dat"):
                    shutil.copy2(os.path.join(args.data, f), self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(self.path(name))

    def start(self):
        self.runs += 1
        log = open(os.path.join(self.shots, "program-%d.log" % self.runs), "wb")
        self.proc = subprocess.Popen([self.path("marlowen")], cwd="/", stdout=log,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        icon = wait_for(self.icon_ready, "the tray icon to dock", 20)
        # Start-up is busy until its last step and drops clicks until then.
        time.sleep(1.0)
        return icon

    def icon_ready(self):
        check(self.proc.poll() is None, "the program ended while starting")
        return docked_icon()

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_end(self, timeout=10):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failed("the program did not end")

    def stop(self):
        if self.running():
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()

    def shot(self, what):
        self.shot_no += 1
        path = os.path.join(self.shots, "%02d-%s.png" % (self.shot_no, what))
        run("import", "-window", "root", path)
        return path

    def registry(self):
        try:
            with open(os.path.join(self.config, "registry.reg"), "rb") as f:
                return f.read().decode("latin-1")
        except FileNotFoundError:
            return ""

    def stored(self, name):
        text = self.registry()
        if SETTINGS_KEY not in text:
            return None
        section = text.split(SETTINGS_KEY, 1)[1].split("\n[", 1)[0]
        m = re.search(r'^"%s"="(.*)"\s*$' % re.escape(name), section, re.M)
        return m.group(1) if m else None

    # As the user does it.
    def icon(self):
        icon = docked_icon()
        check(icon is not None, "the icon is in the tray")
        return icon

    def open_menu(self):
        x, y = self.icon().center()
        click(x, y, button=3)
        menu = wait_for(tray_menu, "the tray menu", 5)
        return menu

    def choose(self, row_top, row_height=15):
        menu = wait_for(tray_menu, "the tray menu", 5)
        click(menu.x + 50, menu.y + row_top + row_height // 2)

    def choose_protection(self, item):
        """Protection > Enabled (0) or Disabled (1), with the mouse."""
        menu = self.open_menu()
        known = visible_windows()
        mouse(menu.x + 50, menu.y + 8)
        sub = wait_for(lambda: [w for w in popups_besides(known) if w.id != menu.id],
                       "the Protection submenu", 5)[0]
        self.shot("protection-submenu")
        click(sub.x + sub.w // 2, sub.y + sub.h * (2 * item + 1) // 4)

    def dismiss_message(self):
        box = wait_for(lambda: windows_named("Marlowen"), "a message box", 10)[0]
        self.shot("message")
        run("xdotool", "windowactivate", "--sync", str(box.id), check_rc=False)
        run("xdotool", "windowfocus", "--sync", str(box.id), check_rc=False)
        keys("Return")
        wait_for(lambda: not windows_named("Marlowen"), "the message box to close", 5)
        return box

    def tooltip(self, name):
        """Hovers over the icon and returns (window, screenshot) of the tip."""
        x, y = self.icon().center()
        tip = None
        # The toolkit shows a tip once the pointer rests; a busy machine may need a
        # second hover.
        for _ in range(3):
            mouse(x - 200, y - 200)
            time.sleep(0.3)
            known = visible_windows()
            mouse(x, y)
            mouse(x + 1, y)
            try:
                tip = wait_for(lambda: popups_besides(known), "the tray tip", 6)[0]
                break
            except Failed:
                continue
        check(tip is not None, "the tray tip shows on hovering the icon")
        time.sleep(0.3)
        path = self.shot(name)
        crop = os.path.join(self.shots, "%02d-%s-tip.png" % (self.shot_no, name))
        run("convert", path, "-crop", "%dx%d+%d+%d" % (tip.w, tip.h, tip.x, tip.y), "+repage",
            crop)
        mouse(x - 200, y - 200)
        wait_for(lambda: not [w for w in visible_windows() if w.id == tip.id],
                 "the tray tip to go", 6)
        return tip, crop


def pixels(png):
    return subprocess.run(["convert", png, "rgb:-"], stdout=subprocess.PIPE, check=True).stdout


def ad_request(host):
    """A browser's request to a listed host: name lookup, port 80, the reply."""
    addr = socket.getaddrinfo(host, 80, socket.AF_INET, socket.SOCK_STREAM)[0][4]
    check(addr[0] == "127.0.0.1", "%s resolves to 127.0.0.1 through the hosts file" % host)
    with socket.create_connection(addr, timeout=10) as s:
        s.sendall(b"GET /banner.gif HTTP/1.0\r\nHost: " + host.encode() + b"\r\n\r\n")
        reply = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return reply
            reply += chunk


def machine_trailer(original):
    """The marker and the machine's own lines that both forms keep at their end."""
    lines = [l for l in re.split(rb"\r\n|\r|\n", original)
             if l.rstrip(b" \t") != b"127.0.0.1 localhost"]
    while lines and lines[-1] == b"":
        lines.pop()
    return MARKER + b"\r\n" + b"".join(l + b"\r\n" for l in lines) if lines else b""


# The sandbox's hosts file as the scenario found it (set in main).
ORIGINAL_HOSTS = b""


def neutral():
    return NEUTRAL_FORM + machine_trailer(ORIGINAL_HOSTS)


def protected(block_list):
    lines = re.split(rb"\r\n|\r", block_list)
    if lines and lines[-1] == b"":
        lines.pop()
    return (b"".join(l + b"\r\n" for l in lines) + b"\r\n127.0.0.1 localhost\r\n"
            + machine_trailer(ORIGINAL_HOSTS))


def etc_hosts():
    with open("/etc/hosts", "rb") as f:
        return f.read()


def first_start_done(p):
    """Settings created at the first start: the key holds First_Run."""
    return wait_for(lambda: p.stored("First_Run") is not None, "the settings to be stored", 10)


# --- scenarios --------------------------------------------------------------------

def first_start(p):
    p.start()
    icon = p.icon()
    check(icon.w > 4 and icon.h > 4, "the icon has a size")
    about = wait_for(lambda: windows_named("Marlowen -- About"), "the About window", 10)
    p.shot("first-start")
    first_start_done(p)
    check(p.exists("mlw_backup.dat"), "the hosts file was backed up")
    tip, crop = p.tooltip("tip")
    # The tip is the title alone: one line.
    check(tip.h < 30, "the first tip is one line (%r)" % tip)
    check(about, "About opened")


def right_click_menu(p):
    p.start()
    x, y = p.icon().center()
    click(x, y, button=3)
    menu = wait_for(tray_menu, "the tray menu", 5)
    # Left edge at the cursor, moved left only as far as the screen's edge needs;
    # the menu sits above the bottom tray.
    screen_w = int(run("xdotool", "getdisplaygeometry").split()[0])
    check(menu.x == min(x, screen_w - menu.w),
          "the menu's left edge is at the cursor (%r, x=%d)" % (menu, x))
    check(menu.y + menu.h <= y + 1, "the menu opens upwards from the cursor (%r)" % menu)
    p.shot("menu")
    # Hover "Settings...": its highlighted picture replaces the normal one.
    mouse(menu.x + 50, menu.y + 122)
    time.sleep(0.5)
    lit = p.shot("menu-settings-highlighted")
    mouse(menu.x + 50, menu.y + 137)
    time.sleep(0.5)
    moved = p.shot("menu-about-highlighted")
    row = "118x15+%d+%d" % (menu.x, menu.y + 115)
    a = pixels_of_region(lit, row)
    b = pixels_of_region(moved, row)
    check(a != b, "the Settings row changes when the highlight moves away")
    keys("Escape")
    wait_for(lambda: not tray_menu(), "the menu to close", 5)
    # Keyboard: Up from nothing selects the last item, Exit.
    p.open_menu()
    keys("Up", "Return")
    check(p.wait_end() == 0, "Exit chosen with the keyboard ends the program")


def pixels_of_region(png, geometry):
    return subprocess.run(["convert", png, "-crop", geometry, "+repage", "rgb:-"],
                          stdout=subprocess.PIPE, check=True).stdout


def protection(p):
    p.write("mlw_hosts.dat", BLOCK_LIST)
    p.start()
    first_start_done(p)
    _, plain_tip = p.tooltip("tip-start")
    p.choose_protection(0)
    expected = protected(BLOCK_LIST)
    wait_for(lambda: etc_hosts() == expected, "the protected hosts file", 20)
    wait_for(lambda: p.stored("Enabled") == "True", "Enabled stored as True", 10)
    wait_for(lambda: not windows_named("Marlowen -- Status"), "the status window to go", 20)
    tip, before = p.tooltip("tip-enabled")
    check(tip.h > 30, "the enabled tip has three lines (%r)" % tip)
    check(pixels(before) != pixels(plain_tip), "the tip changed from the title alone")

    image = p.read("mlw_img.dat")
    reply = ad_request("ads.example.test")
    check(reply == image, "the replacement picture is the reply (%d of %d bytes)"
          % (len(reply), len(image)))
    time.sleep(0.5)
    _, after = p.tooltip("tip-after-request")
    check(pixels(after) != pixels(before), "the count in the tip went up")

    p.choose_protection(1)
    wait_for(lambda: etc_hosts() == neutral(), "the neutral hosts file", 10)
    wait_for(lambda: p.stored("Enabled") == "False", "Enabled stored as False", 10)
    check(p.stored("Ad_Count") == "1", "the count is saved when switching off (%r)"
          % p.stored("Ad_Count"))
    tip, _ = p.tooltip("tip-disabled")
    check(tip.h > 30, "the disabled tip has three lines")
    p.stop()


def no_block_list(p):
    p.start()
    first_start_done(p)
    hosts_before = etc_hosts()
    # "Edit hosts..." is the fifth row: 16 + 14 + 15 + 15 pixels down.
    p.open_menu()
    p.choose(60)
    box = p.dismiss_message()
    check(box.w > 100, "a message box was shown for Edit")
    check(not windows_named("Marlowen -- Hosts (0)"), "no editor opened")
    p.choose_protection(0)
    p.dismiss_message()
    time.sleep(0.5)
    check(etc_hosts() == hosts_before, "the hosts file is untouched")
    check(p.stored("Enabled") != "True", "protection stays off")
    p.stop()


def restore(p):
    p.write("mlw_hosts.dat", BLOCK_LIST)
    p.write("mlw_html.dat", b"<p>mine</p>")
    p.start()
    first_start_done(p)
    backup = p.read("mlw_backup.dat")
    original = etc_hosts()
    check(backup == protected_lines(original), "the backup is the hosts file line by line")
    p.choose_protection(0)
    wait_for(lambda: etc_hosts() == protected(BLOCK_LIST), "protection on", 20)
    wait_for(lambda: not windows_named("Marlowen -- Status"), "the status window to go", 20)
    had_autostart = os.path.exists(os.path.join(p.autostart, "Marlowen.desktop"))
    check("CurrentVersion\\Run]" in p.registry() and had_autostart,
          "the Run value and its autostart entry exist before Restore")
    # "Restore" is the seventh row: 100 pixels down.
    p.open_menu()
    p.choose(100)
    p.dismiss_message()
    check(p.wait_end() == 0, "Restore ends the program")
    p.shot("after-restore")
    check(etc_hosts() == backup, "the hosts file is the backup byte for byte")
    check(SETTINGS_KEY not in p.registry(), "the settings key is gone")
    check('"Marlowen"=' not in p.registry(), "the Run value is gone")
    check(not os.path.exists(os.path.join(p.autostart, "Marlowen.desktop")),
          "the autostart entry is gone")
    for name in ("mlw_hosts.dat", "mlw_html.dat", "mlw_backup.dat"):
        check(not p.exists(name), name + " is gone")
    check(p.exists("mlw_img.dat"), "the picture stays")
    check(docked_icon() is None, "no icon is left")
    # The next start is a first start.
    p.start()
    wait_for(lambda: windows_named("Marlowen -- About"), "the About window of a first start", 10)
    first_start_done(p)
    check(p.exists("mlw_backup.dat"), "a new backup is taken")
    p.shot("next-start")
    p.stop()


def protected_lines(data):
    lines = re.split(rb"\r\n|\r", data)
    if lines and lines[-1] == b"":
        lines.pop()
    return b"".join(l + b"\r\n" for l in lines)


def exit_command(p):
    p.start()
    first_start_done(p)
    p.open_menu()
    # "Exit" is the last row.
    p.choose(145)
    check(p.wait_end() == 0, "Exit ends the program")
    check(etc_hosts() == neutral(), "Exit writes the neutral hosts file")
    time.sleep(0.3)
    check(docked_icon() is None, "the icon is removed")
    p.shot("after-exit")


def later_start(p):
    """Starts the program a second time: no About window of a first start."""
    p.start()
    first_start_done(p)
    p.open_menu()
    keys("Up", "Return")
    p.wait_end()
    p.start()


def double_click(p):
    later_start(p)
    check(not windows_named("Marlowen -- About"), "no About window at a later start")
    x, y = p.icon().center()
    # A single click does nothing.
    click(x, y)
    time.sleep(1)
    check(not windows_named("Marlowen -- About") and not tray_menu(), "a click does nothing")
    click(x, y, repeat=2)
    wait_for(lambda: windows_named("Marlowen -- About"), "About after a double click", 5)
    p.shot("about-after-double-click")
    p.stop()


def busy(p):
    # A long block list keeps the program busy while protection is switched on; the
    # test holds the program still (SIGSTOP) inside that time while it clicks, so the
    # clicks are handled while busy however fast the machine is.
    lines = b"".join(b"127.0.0.1 ad%d.example.test\r\n" % i for i in range(800000))
    p.write("mlw_hosts.dat", lines)
    later_start(p)
    p.choose_protection(0)
    wait_for(lambda: windows_named("Marlowen -- Status"), "the status window", 10, 0.02)
    os.kill(p.proc.pid, signal.SIGSTOP)
    try:
        check(windows_named("Marlowen -- Status"), "held while the status window shows")
        x, y = p.icon().center()
        click(x, y, button=3)
        click(x, y, repeat=2)
        p.shot("clicks-while-busy")
    finally:
        os.kill(p.proc.pid, signal.SIGCONT)
    wait_for(lambda: not windows_named("Marlowen -- Status"), "the end of switching on", 180)
    time.sleep(0.5)
    check(not tray_menu() and not windows_named("Marlowen -- About"),
          "the clicks made while busy are not acted on")
    # Idle again: the menu opens.
    p.open_menu()
    p.shot("menu-after-busy")
    keys("Escape")
    p.stop()


def restore_signal(p):
    """SIGTERM while Restore's closing message shows: the original hosts file stays."""
    p.write("mlw_hosts.dat", BLOCK_LIST)
    p.start()
    first_start_done(p)
    backup = p.read("mlw_backup.dat")
    p.choose_protection(0)
    wait_for(lambda: etc_hosts() == protected(BLOCK_LIST), "protection on", 20)
    wait_for(lambda: not windows_named("Marlowen -- Status"), "the status window to go", 20)
    p.open_menu()
    p.choose(100)
    wait_for(lambda: windows_named("Marlowen"), "Restore's message", 10)
    check(etc_hosts() == backup, "the hosts file is put back before the message")
    p.shot("restore-message")
    os.kill(p.proc.pid, signal.SIGTERM)
    check(p.wait_end() == 0, "the signal ends the program")
    check(etc_hosts() == backup, "the signal leaves the restored hosts file (%r)" % etc_hosts())
    check(SETTINGS_KEY not in p.registry(), "the settings stay deleted")


def signal_without_descriptors(p):
    """SIGTERM with every descriptor in use: the counters are still saved."""
    p.start()
    first_start_done(p)
    # The settings made at the first start hold 1; this run counted nothing yet.
    check(p.stored("Ad_Count") == "1", "the first start stored its default count")
    pid = p.proc.pid
    # A new descriptor takes the lowest free number, and none may reach the limit:
    # with the limit at the lowest free number, no descriptor is left.
    in_use = {int(fd) for fd in os.listdir("/proc/%d/fd" % pid)}
    lowest_free = next(n for n in range(len(in_use) + 1) if n not in in_use)
    run("prlimit", "--pid", str(pid), "--nofile=%d:%d" % (lowest_free, lowest_free))
    os.kill(pid, signal.SIGTERM)
    check(p.wait_end() == 0, "the signal ends the program")
    check(p.stored("Ad_Count") == "0" and p.stored("Pop_Count") == "0",
          "the counters are saved (%r, %r)" % (p.stored("Ad_Count"), p.stored("Pop_Count")))
    check(etc_hosts() == neutral(), "the neutral hosts file is written")


SCENARIOS = {
    "first_start": first_start,
    "right_click_menu": right_click_menu,
    "protection": protection,
    "no_block_list": no_block_list,
    "restore": restore,
    "exit": exit_command,
    "double_click": double_click,
    "busy": busy,
    "restore_signal": restore_signal,
    "signal_without_descriptors": signal_without_descriptors,
}


def run_scenario(table, make_program, errors=()):
    """Runs the scenario named on the command line; `errors` also count as failures."""
    ap = argparse.ArgumentParser()
    ap.add_argument("name", choices=sorted(table))
    ap.add_argument("--binary", required=True)
    ap.add_argument("--data", required=True)
    args = ap.parse_args()
    if "SANDBOX_DIR" not in os.environ:
        print("run me through tools/sandbox.sh", file=sys.stderr)
        return 2
    global ORIGINAL_HOSTS
    ORIGINAL_HOSTS = etc_hosts()
    p = make_program(args)
    try:
        table[args.name](p)
    except Skipped as e:
        print("SKIP: %s" % e)
        return SKIP
    except (Failed,) + tuple(errors) as e:
        try:
            p.shot("failure")
        except Failed:
            pass
        print("FAIL: %s" % e, file=sys.stderr)
        return 1
    finally:
        p.stop()
    print("PASS: %s (screenshots in %s)" % (args.name, p.shots))
    return 0


def main():
    return run_scenario(SCENARIOS, Program)


if __name__ == "__main__":
    sys.exit(main())
