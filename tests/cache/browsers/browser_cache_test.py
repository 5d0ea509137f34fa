#!/usr/bin/env python3
"""Fills real Chromium and Firefox disk caches from a loopback page server, then checks the
cache clearing over them: refused while a browser runs, the size the status window shows,
every entry gone, and both browsers fetching the pages again with a working cache.

With --binary (inside tools/sandbox.sh), the real program is also started with protection on
and cache clearing set, over caches filled again, and must leave no entry behind.

Usage: browser_cache_test.py <cache_driver> [--binary <marlowen>].
Exit 77 (skipped) when a browser is missing."""

import decimal
import fcntl
import http.server
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

DRIVER = sys.argv[1]
BINARY = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--binary" else None
if BINARY and not os.environ.get("SANDBOX_DIR"):
    print("--binary runs only inside tools/sandbox.sh")
    sys.exit(2)
CHROMIUM = shutil.which("chromium")
FIREFOX = shutil.which("firefox-esr")
if not CHROMIUM or not FIREFOX:
    print("chromium or firefox-esr missing: skipped")
    sys.exit(77)

def png(width, height):
    """A valid PNG of noise (so that the browsers decode and keep it)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + \
            struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    rows = b"".join(b"\0" + bytes((x * 7 + y * 13) * 31 % 251 for x in range(width * 3))
                    for y in range(height))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) + \
        chunk(b"IDAT", zlib.compress(rows, 0)) + chunk(b"IEND", b"")


PAGES = {
    "index.html": b'<!doctype html><html><head><link rel="stylesheet" href="style.css">'
                  b'<script src="app.js"></script></head><body><h1>Index</h1>'
                  b'<img src="img.png"><p id="done">index page</p></body></html>',
    "page2.html": b'<!doctype html><html><body><h1>Page 2</h1><img src="img.png?v=2">'
                  b'<p>' + b"x" * 5000 + b"</p></body></html>",
    "style.css": b"body{font-family:sans-serif}\n" + b"/* pad */\n" * 50,
    "app.js": b'document.title="loaded";\n' + b"// js pad\n" * 200,
    "img.png": png(64, 40),
    "favicon.ico": b"\0\0\1\0",
}
requests = []
requests_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        name = self.path.lstrip("/").split("?")[0]
        body = PAGES.get(name)
        with requests_lock:
            requests.append(self.path)
        if body is None:
            self.send_error(404)
            return
        self.send_response(200)
        ctype = {"html": "text/html", "css": "text/css", "js": "text/javascript",
                 "png": "image/png", "ico": "image/x-icon"}[name.rsplit(".", 1)[1]]
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "public, max-age=86400")
        self.send_header("Last-Modified", "Tue, 15 Dec 2026 10:00:00 GMT")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
BASE = "http://127.0.0.1:%d/" % server.server_address[1]

tmp = tempfile.TemporaryDirectory(prefix="mlw-browsers-")
ROOT = tmp.name
ENV = dict(os.environ)
for k in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"):
    ENV.pop(k, None)
ENV.update(HOME=ROOT + "/home", XDG_CACHE_HOME=ROOT + "/cache", XDG_CONFIG_HOME=ROOT + "/config",
           XDG_RUNTIME_DIR=ROOT + "/runtime", LANG="C", LC_ALL="C", QT_QPA_PLATFORM="offscreen",
           MOZ_CRASHREPORTER_DISABLE="1")
for d in ("home", "cache", "config", "runtime"):
    os.makedirs(ROOT + "/" + d, mode=0o700)
CHROMIUM_PROFILE = ROOT + "/config/chromium"
FIREFOX_PROFILE = ROOT + "/config/mozilla/firefox/t1.default"
os.makedirs(FIREFOX_PROFILE)
CHROMIUM_CACHE = ROOT + "/cache/chromium/Default/Cache/Cache_Data"
FIREFOX_CACHE2 = ROOT + "/cache/mozilla/firefox/t1.default/cache2"
CACHE_ERROR = re.compile(r"(disk_cache|simple_(entry|index|backend|synchronous)|cache2|"
                         r"CacheFile|CacheIndex|CacheEntry).*(error|fail|corrupt)|"
                         r"ERROR:.*cache", re.I)
failures = []
logs = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def chromium_args(extra):
    return [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + CHROMIUM_PROFILE] + extra


def firefox_args(extra):
    return [FIREFOX, "--headless", "--no-remote", "--profile", FIREFOX_PROFILE] + extra


def run_browser(args, what):
    with requests_lock:
        before = len(requests)
    p = subprocess.run(args, env=ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=120)
    out = p.stdout.decode(errors="replace")
    err = p.stderr.decode(errors="replace")
    logs.append((what, err))
    with requests_lock:
        print("     %s fetched %s" % (what, requests[before:]))
    return out


def fill(what):
    """Both browsers load the pages once."""
    dom = run_browser(chromium_args(["--virtual-time-budget=5000", "--dump-dom", BASE + "index.html"]),
                      what + " chromium index")
    check("index page" in dom, what + ": chromium shows the index page")
    run_browser(chromium_args(["--virtual-time-budget=3000", "--dump-dom", BASE + "page2.html"]),
                what + " chromium page2")
    run_browser(firefox_args(["--screenshot", ROOT + "/shot.png", BASE + "index.html"]),
                what + " firefox index")


def cache_files():
    chromium = sorted(f for f in os.listdir(CHROMIUM_CACHE) if re.fullmatch(r"[0-9a-f]{16}_[01s]", f)) \
        if os.path.isdir(CHROMIUM_CACHE) else []
    entries = FIREFOX_CACHE2 + "/entries"
    firefox = sorted(f for f in os.listdir(entries) if re.fullmatch(r"[0-9A-F]{40}", f)) \
        if os.path.isdir(entries) else []
    return chromium, firefox


def driver(*args):
    p = subprocess.run([DRIVER] + list(args), env=ENV, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=120)
    if p.returncode != 0:
        failures.append("driver %s ended with %d: %s" % (args, p.returncode, p.stderr.decode()))
    return p.stdout.decode()


def started(args):
    return subprocess.Popen(args, env=ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)


def stop(proc):
    # The browser and the helper processes it started (its own process group).
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
    time.sleep(0.5)


def wait_for(condition, seconds=30):
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.2)
    return False


def firefox_locked():
    try:
        fd = os.open(FIREFOX_PROFILE + "/.parentlock", os.O_RDONLY)
    except OSError:
        return False
    try:
        query = struct.pack("hhqqi", fcntl.F_WRLCK, 0, 0, 0, 0)
        return struct.unpack("hhqqi", fcntl.fcntl(fd, fcntl.F_GETLK, query))[0] != fcntl.F_UNLCK
    finally:
        os.close(fd)


def entry_with(url_suffix, listing, folder):
    return [l for l in listing.splitlines() if l.split("\t")[0] == BASE + url_suffix and folder in l]


try:
    # 1. Fill both caches.
    fill("fill")
    chromium, firefox = cache_files()
    check(len([f for f in chromium if f.endswith("_0")]) >= 4, "chromium cache filled: %s" % chromium)
    check(len(firefox) >= 3, "firefox cache filled: %s" % firefox)
    # Control: loaded again, the pages come from the caches.
    with requests_lock:
        requests.clear()
    fill("control")
    with requests_lock:
        fetched = list(requests)
    check(not any(r in fetched for r in ("/style.css", "/app.js", "/img.png")),
          "with full caches the browsers fetch no resource again: %s" % fetched)
    listing = driver("list")
    check(len(entry_with("index.html", listing, CHROMIUM_CACHE)) == 1 and
          len(entry_with("index.html", listing, FIREFOX_CACHE2)) == 1,
          "the service lists index.html in both caches")

    # 2. A running browser's entries are not deleted.
    proc = started(chromium_args([BASE + "index.html"]))
    wait_for(lambda: os.path.islink(CHROMIUM_PROFILE + "/SingletonLock"))
    time.sleep(1)
    result = driver("delete", BASE + "app.js")
    stop(proc)
    listing = driver("list")
    check("deleted: false" in result and entry_with("app.js", listing, CHROMIUM_CACHE) and
          not entry_with("app.js", listing, FIREFOX_CACHE2),
          "while chromium runs its entry stays, firefox's goes")
    proc = started(firefox_args([BASE + "index.html"]))
    locked = wait_for(firefox_locked)
    time.sleep(1)
    result = driver("delete", BASE + "style.css")
    stop(proc)
    listing = driver("list")
    check(locked and "deleted: false" in result and entry_with("style.css", listing, FIREFOX_CACHE2)
          and not entry_with("style.css", listing, CHROMIUM_CACHE),
          "while firefox runs its entry stays, chromium's goes")

    # 3. Clear: the label shows the size of the local files, measured in list order.
    chromium, firefox = cache_files()
    total = 0
    for path in [CHROMIUM_CACHE + "/" + f for f in chromium if f.endswith("_0")] + \
                [FIREFOX_CACHE2 + "/entries/" + f for f in firefox]:
        total = round(total + os.path.getsize(path) / 1024)  # halves to even
    mb = (decimal.Decimal(total) / 1024).quantize(decimal.Decimal("0.01"), decimal.ROUND_HALF_UP)
    expected = "Deleting IE Cache... (%s MB)" % mb
    out = driver("clear")
    check(("label: " + expected) in out, "status window showed %r: %r" % (expected, out.strip()))
    check(total > 0, "the caches held %d KB" % total)
    check("bar: 100" in out or int(float(out.split("bar: ")[1].split()[0])) > 90,
          "progress bar near its end")

    # 4. Every entry gone; Chromium's index left alone.
    chromium, firefox = cache_files()
    check(chromium == [] and firefox == [], "no entry files left: %s %s" % (chromium, firefox))
    check(os.path.isfile(CHROMIUM_CACHE + "/index"), "chromium index file left in place")
    check(driver("list").strip() == "", "the service lists nothing")

    # 5. The real program, started with protection on and cache clearing set, empties the
    #    caches before it writes the hosts file (private to the sandbox).
    if BINARY:
        fill("program fill")
        chromium, firefox = cache_files()
        check(chromium and firefox, "caches filled for the program")
        prog = ROOT + "/prog"
        os.makedirs(prog)
        shutil.copy(BINARY, prog + "/marlowen")
        with open(prog + "/mlw_hosts.dat", "wb") as f:
            f.write(b"127.0.0.1 ads.example.test\r\n")
        os.makedirs(ROOT + "/config/marlowen")
        values = {"First_Run": "False", "Enabled": "True", "Use_Server": "0", "Server_Mode": "1",
                  "Background": "16777215", "Ad_Count": "0", "Pop_Count": "0",
                  "Clear_IE": "True", "Version": "1.5", "Block_Popups": "False"}
        with open(ROOT + "/config/marlowen/registry.reg", "wb") as f:
            f.write(b"REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Marlowen]\r\n" +
                    b"".join(b'"%s"="%s"\r\n' % (k.encode(), v.encode()) for k, v in values.items())
                    + b"\r\n")
        env = dict(ENV, DISPLAY=os.environ.get("DISPLAY", ""), QT_QPA_PLATFORM="xcb",
                   XDG_DATA_HOME=ROOT + "/data")
        log = open(ROOT + "/program.log", "wb")
        program = subprocess.Popen([prog + "/marlowen"], env=env, stdout=log,
                                   stderr=subprocess.STDOUT, start_new_session=True)

        def protected():
            with open("/etc/hosts", "rb") as f:
                return b"ads.example.test" in f.read()
        on = wait_for(protected, 60)
        time.sleep(1)
        stop(program)
        check(on, "the program switched protection on (hosts file written)")
        chromium, firefox = cache_files()
        check(chromium == [] and firefox == [],
              "the program left no entry files: %s %s" % (chromium, firefox))
        log.close()
        with open(ROOT + "/program.log", "rb") as f:
            output = f.read().decode(errors="replace")
        check("ASan" not in output and "runtime error" not in output,
              "the program ran clean: %s" % output[-500:])

    # 6. Started again, both browsers fetch everything from the server and cache it again.
    with requests_lock:
        requests.clear()
    fill("refill")
    with requests_lock:
        fetched = list(requests)
    for page in ("index.html", "style.css", "app.js", "img.png", "page2.html", "img.png?v=2"):
        count = fetched.count("/" + page)
        want = 1 if page in ("page2.html", "img.png?v=2") else 2
        check(count >= want, "%s fetched again %d times (want %d)" % (page, count, want))
    chromium, firefox = cache_files()
    check(len(chromium) >= 4 and len(firefox) >= 3, "both caches work again")
    for what, err in logs:
        bad = [l for l in err.splitlines() if CACHE_ERROR.search(l)]
        check(not bad, "no cache error from %s: %s" % (what, bad[:3]))
finally:
    server.shutdown()

if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("all passed")
