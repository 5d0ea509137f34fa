#!/usr/bin/env python3
"""The installed program as a normal user in the group marlowen uses it.

Runs in the test root made by package_test.sh, as that user, on the virtual desktop
of as_user.sh. Starts /usr/bin/marlowen, switches protection on through the tray
menu, checks the root's /etc/hosts and a blocked request on port 80, ends it with
Exit, and checks what the program left in the user's folders.
Exit status: 0 passed, 1 failed.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

import scenarios as s
from scenarios import check, wait_for

DEFAULTS = "/usr/share/marlowen"


class Installed(s.Program):
    """The program as the package installed it: data in ~/.local/share/marlowen."""

    def __init__(self, shots):
        home = os.environ["HOME"]
        self.dir = os.path.join(home, ".local/share/marlowen")
        self.shots = shots
        self.config = os.path.join(home, ".config/marlowen")
        self.autostart = os.path.join(home, ".config/autostart")
        self.proc = None
        self.shot_no = 0
        self.runs = 0

    def start(self):
        self.runs += 1
        log = open(os.path.join(self.shots, "program-%d.log" % self.runs), "wb")
        self.proc = subprocess.Popen(["/usr/bin/marlowen"], cwd="/", stdout=log,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        icon = wait_for(self.icon_ready, "the tray icon to dock", 30)
        time.sleep(1.0)
        return icon

    def shot(self, what):
        # The root has no image tools; a window dump is enough to look at later.
        self.shot_no += 1
        path = os.path.join(self.shots, "%02d-%s.xwd" % (self.shot_no, what))
        if shutil.which("xwd"):
            subprocess.run(["xwd", "-root", "-silent", "-out", path])
        return path


def read(path):
    with open(path, "rb") as f:
        return f.read()


def listed_host(block_list):
    for line in re.split(rb"\r\n|\r|\n", block_list):
        fields = line.split(b" ")
        if len(fields) == 2 and fields[0] == b"127.0.0.1" and fields[1] != b"localhost":
            return fields[1].decode()
    raise s.Failed("no listed host in the default block list")


def scenario(p):
    check(os.getuid() != 0, "the test runs as a normal user")
    # Both forms keep the root's own lines at their end.
    s.ORIGINAL_HOSTS = read("/etc/hosts")
    p.start()
    wait_for(lambda: s.windows_named("Marlowen -- About"), "the About window of a first start", 15)
    s.first_start_done(p)

    # The program directory is the user's, filled from the installed defaults.
    block_list = read(os.path.join(DEFAULTS, "mlw_hosts.dat"))
    image = read(os.path.join(DEFAULTS, "mlw_img.dat"))
    check(p.read("mlw_hosts.dat") == block_list, "the default block list was copied")
    check(p.read("mlw_img.dat") == image, "the default picture was copied")
    check(p.exists("mlw_backup.dat"), "the hosts file was backed up")
    check(sorted(n for n in os.listdir(p.dir) if not n.startswith("mlw_")) == ["windows"],
          "only the data files were copied (%r)" % os.listdir(p.dir))
    entry = read(os.path.join(p.autostart, "Marlowen.desktop"))
    check(b"\nExec=/usr/bin/marlowen\n" in entry, "the autostart entry starts /usr/bin/marlowen")

    p.choose_protection(0)
    protected = s.protected(block_list)
    wait_for(lambda: s.etc_hosts() == protected, "the protected hosts file", 120, 0.5)
    wait_for(lambda: not s.windows_named("Marlowen -- Status"), "the status window to go", 60)
    reply = s.ad_request(listed_host(block_list))
    check(reply == image, "the replacement picture is the reply (%d of %d bytes)"
          % (len(reply), len(image)))

    p.open_menu()
    p.choose(145)  # Exit, the last row
    check(p.wait_end(20) == 0, "Exit ends the program")
    check(s.etc_hosts() == s.neutral(), "Exit leaves the neutral form")
    check(p.stored("Ad_Count") == "1", "the blocked request was counted (%r)"
          % p.stored("Ad_Count"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--shots", required=True)
    args = ap.parse_args()
    p = Installed(args.shots)
    try:
        scenario(p)
    except s.Failed as e:
        p.shot("failure")
        print("FAIL: %s" % e, file=sys.stderr)
        return 1
    finally:
        p.stop()
    print("PASS: the installed program, as a normal user")
    return 0


if __name__ == "__main__":
    sys.exit(main())
