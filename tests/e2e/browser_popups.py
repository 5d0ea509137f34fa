#!/usr/bin/python3
"""Pop-up blocking in real browsers: headless Chromium and Firefox ESR with the
browser extension and its native host, and the real program on a private
session bus. Runs inside tools/sandbox.sh under dbus-run-session.

Usage: browser_popups.py --program <marlowen> --extension <dir> --xpi <file>
                         --manifests <dir> [--browsers chromium,firefox]

Exit status 77 (skipped) when a browser or python3-websocket is missing.
"""
import argparse
import http.server
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browsers import CHROMIUM, FIREFOX  # noqa: E402
from scenarios import Failed, check  # noqa: E402
import browsers  # noqa: E402
import scenarios  # noqa: E402

try:
    import websocket
except ImportError:
    print("python3-websocket is missing; skipped", file=sys.stderr)
    sys.exit(77)

SANDBOX = os.environ.get("SANDBOX_DIR")
# The browsers' logs outlive the run there; their profiles stay in the sandbox.
OUT = os.environ.get("SANDBOX_OUT")


def log_path(work, name):
    return os.path.join(OUT or work, name + ".log")


HOST_NAME = "org.marlowen.browser_host"


def wait_for(predicate, what, timeout=30.0, step=0.05):
    return scenarios.wait_for(predicate, what, timeout, step)


# ---- the local web server ----------------------------------------------------

# Every page opens /pop/<name> in a new window and follows that window until it
# is refused, closed or loaded; `__done` then holds the outcome and `__ms` the
# milliseconds from window.open to it.
TRACK = """
window.__wrapped = !!(window.open && window.open[Symbol.for("marlowen.wrapped")]);
window.__done = null;
// The wrapper's question and answer pass through the page's window: their gap
// is the extension's, the host's and the program's share.
let asked = 0;
window.addEventListener("mlw:ask", () => { asked = performance.now(); }, true);
window.addEventListener("mlw:answer", (e) => {
  window.__askMs = performance.now() - asked;
  window.__answer = JSON.parse(e.detail).cancel ? "cancel" : "open";
}, true);
function pop(url) {
  const t0 = performance.now();
  const w = window.open(url);
  window.__w = w;
  window.__openMs = performance.now() - t0;
  const finish = (what) => { window.__done = what; window.__ms = performance.now() - t0; };
  if (!w) return finish("refused");
  const i = setInterval(() => {
    let loaded = false;
    try { loaded = w.location.pathname.startsWith("/pop/") && w.document.readyState === "complete"; }
    catch (e) {}
    if (w.closed) { clearInterval(i); finish("closed"); }
    else if (loaded) { clearInterval(i); finish("loaded"); }
  }, 1);
}
"""

BIG = "position:fixed;left:0;top:0;width:300px;height:300px;display:block"


def page(kind, name):
    url = f"/pop/{name}"
    if kind == "timer":
        body = f"<script>{TRACK}setTimeout(() => pop('{url}'), 50);</script>"
    elif kind == "click":
        body = (f"<script>{TRACK}</script>"
                f"<button id=b style='{BIG}' onclick=\"pop('{url}')\">open</button>")
    elif kind == "link":
        body = (f"<script>{TRACK}</script>"
                f"<a id=b style='{BIG}' href='{url}' target=_blank>open</a>")
    elif kind == "frame":
        # A fresh frame's own window.open, reached before any script ran in it: a
        # srcdoc frame is still at its first about:blank, which the browsers leave
        # to the page.
        body = (f"<script>{TRACK}setTimeout(() => {{"
                "const f = document.createElement('iframe'); f.srcdoc = 'x';"
                "document.body.appendChild(f);"
                f"window.open = f.contentWindow.open.bind(f.contentWindow); pop('{url}');"
                "}, 50);</script>")
    elif kind == "noopener":
        body = f"<script>{TRACK}setTimeout(() => window.open('{url}', '_blank', 'noopener'), 50);</script>"
    elif kind == "form":
        body = (f"<form id=f action='{url}' target=_blank method=get><input name=q value=1></form>"
                f"<script>{TRACK}setTimeout(() => document.getElementById('f').submit(), 50);</script>")
    else:
        # The pop-up says whether it knows its opener.
        body = ("<title>popup</title>popup<script>fetch('/opener/" + name +
                "/' + (window.opener ? 'set' : 'none'));</script>")
    return f"<!doctype html><html><head><meta charset=utf-8></head><body>{body}</body></html>"


class Server(http.server.ThreadingHTTPServer):
    def __init__(self):
        self.lock = threading.Lock()
        self.paths = []
        super().__init__(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def url(self, path):
        return f"http://127.0.0.1:{self.server_address[1]}{path}"

    def fetched(self, path):
        with self.lock:
            return path in self.paths


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = self.path.split("?")[0]
        with self.server.lock:
            self.server.paths.append(path)
        m = re.fullmatch(r"/(timer|click|link|frame|noopener|form|pop)/([\w-]+)", path)
        if not m:
            self.send_error(404)
            return
        data = page(m.group(1), m.group(2)).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


# ---- the program -------------------------------------------------------------

class Program:
    def __init__(self, binary):
        self.bin = os.path.join(SANDBOX, "bin")
        os.makedirs(self.bin, exist_ok=True)
        shutil.copy(binary, os.path.join(self.bin, "marlowen"))
        with open(os.path.join(self.bin, "mlw_hosts.dat"), "w", newline="") as f:
            f.write("127.0.0.1 localhost\r\n127.0.0.1 ads.example\r\n")
        conf = os.path.join(os.environ["XDG_CONFIG_HOME"], "marlowen")
        os.makedirs(conf, exist_ok=True)
        self.reg = os.path.join(conf, "registry.reg")
        self.proc = None

    def seed(self, enabled):
        values = dict(First_Run="False", Enabled=enabled, Use_Server="1", Server_Mode="1",
                      Background="16777215", Ad_Count="0", Pop_Count="0", Clear_IE="False",
                      Version="1.5", Block_Popups="True")
        with open(self.reg, "w", newline="") as f:
            f.write("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Marlowen]\r\n")
            for k, v in values.items():
                f.write(f'"{k}"="{v}"\r\n')

    def stored_pop_count(self):
        with open(self.reg, newline="") as f:
            m = re.search(r'^"Pop_Count"="(\d*)"', f.read(), re.M)
        return int(m.group(1)) if m else None

    @staticmethod
    def name_owned():
        r = subprocess.run(["dbus-send", "--session", "--print-reply",
                            "--dest=org.freedesktop.DBus", "/",
                            "org.freedesktop.DBus.NameHasOwner",
                            "string:org.marlowen.ShellWindows"],
                           capture_output=True, text=True)
        return "boolean true" in r.stdout

    @staticmethod
    def protected():
        with open("/etc/hosts") as f:
            return "ads.example" in f.read()

    @staticmethod
    def status_window_gone():
        r = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True)
        return "Marlowen -- Status" not in r.stdout

    def start(self, enabled):
        self.seed(enabled)
        self.proc = subprocess.Popen([os.path.join(self.bin, "marlowen")])
        wait_for(self.name_owned, "the program's bus name")
        if enabled == "True":
            wait_for(lambda: self.protected() and self.status_window_gone(),
                     "protection to come on")

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        rc = self.proc.wait(timeout=30)
        check(rc == 0, f"the program ended with status {rc}")
        wait_for(lambda: not self.name_owned(), "the program to leave the bus")


# ---- browsers ----------------------------------------------------------------

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Channel:
    """One JSON command channel over a websocket (CDP and BiDi alike)."""

    def __init__(self, url):
        self.ws = websocket.create_connection(url, timeout=30, suppress_origin=True)
        self.next = 0

    def call(self, method, params=None, **extra):
        self.next += 1
        msg = dict(id=self.next, method=method, params=params or {}, **extra)
        self.ws.send(json.dumps(msg))
        while True:
            r = json.loads(self.ws.recv())
            if r.get("id") != self.next:
                continue  # an event
            if "error" in r:
                raise Failed(f"{method}: {r['error']} {r.get('message', '')}")
            return r.get("result", {})

    def close(self):
        self.ws.close()


class Chromium:
    def __init__(self, extension, manifests, work, own_blocker=False):
        self.name = "chromium" + ("-own-blocker" if own_blocker else "")
        self.profile = os.path.join(work, self.name + "-profile")
        hosts = os.path.join(self.profile, "NativeMessagingHosts")
        os.makedirs(hosts)
        shutil.copy(os.path.join(manifests, "chromium", HOST_NAME + ".json"), hosts)
        self.proc = browsers.start_chromium(
            self.profile,
            [f"--load-extension={extension}",
             "--disable-features=DisableLoadExtensionCommandLineSwitch",
             "--no-default-browser-check", "--remote-debugging-port=0"]
            + ([] if own_blocker else ["--disable-popup-blocking"]) + ["about:blank"],
            headless="--headless=new", stdout=subprocess.DEVNULL,
            stderr=open(log_path(work, self.name), "w"))
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        wait_for(lambda: os.path.exists(port_file) and len(open(port_file).read().split()) == 2,
                 "Chromium's debugging port", timeout=60)
        port, path = open(port_file).read().split()
        self.cdp = Channel(f"ws://127.0.0.1:{port}{path}")
        # The extension's worker comes up after the browser.
        worker = "chrome-extension://bhbidneaaggbepeplhhbekfbiigpehaf/"
        wait_for(lambda: any(t["type"] == "service_worker" and t["url"].startswith(worker)
                             for t in self.targets()), "the extension's worker", timeout=60)

    def targets(self):
        return self.cdp.call("Target.getTargets")["targetInfos"]

    def pages(self):
        return [t["url"] for t in self.targets() if t["type"] == "page"]

    def open(self, url):
        # A target created at its URL may miss the extension's scripts: navigate it.
        target = self.cdp.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.cdp.call("Target.attachToTarget",
                                     {"targetId": target, "flatten": True})["sessionId"]
        self.cdp.call("Page.navigate", {"url": url}, sessionId=self.session)
        wait_for(lambda: self.eval("location.href") == url and
                 self.eval("document.readyState") == "complete", "the page to load")

    def eval(self, expression):
        r = self.cdp.call("Runtime.evaluate", {"expression": expression, "returnByValue": True},
                          sessionId=self.session)
        return r["result"].get("value")

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.cdp.call("Input.dispatchMouseEvent",
                          {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1},
                          sessionId=self.session)

    def quit(self):
        try:
            self.cdp.call("Browser.close")
        except Exception:
            pass
        browsers.stop(self.proc, terminate=False)


class Firefox:
    name = "firefox"

    def __init__(self, xpi, manifests, work):
        self.profile = os.path.join(work, "firefox-profile")
        prefs = {
            "xpinstall.signatures.required": False,
            "extensions.autoDisableScopes": 0,
            # The browser's own blocker off: every script window reaches the extension.
            "dom.disable_open_during_load": False,
            "browser.shell.checkDefaultBrowser": False,
            "browser.startup.homepage_override.mstone": "ignore",
            "datareporting.policy.dataSubmissionEnabled": False,
            "app.update.disabledForTesting": True,
            "browser.tabs.warnOnClose": False,
        }
        # The per-user host folder, under a home of its own.
        home = os.path.join(work, "home")
        hosts = os.path.join(home, ".mozilla", "native-messaging-hosts")
        os.makedirs(hosts)
        shutil.copy(os.path.join(manifests, "firefox", HOST_NAME + ".json"), hosts)
        port = free_port()
        env = dict(os.environ, HOME=home, MOZ_CRASHREPORTER_DISABLE="1")
        self.proc = browsers.start_firefox(
            self.profile, prefs, ["--remote-debugging-port", str(port), "about:blank"],
            env=env, stdout=subprocess.DEVNULL, stderr=open(log_path(work, "firefox"), "w"))
        self.bidi = wait_for(lambda: self.connect(port), "Firefox's remote protocol", timeout=60,
                             step=0.2)
        self.bidi.call("session.new", {"capabilities": {}})
        self.bidi.call("webExtension.install",
                       {"extensionData": {"type": "archivePath", "path": xpi}})

    @staticmethod
    def connect(port):
        try:
            return Channel(f"ws://127.0.0.1:{port}/session")
        except (OSError, websocket.WebSocketException):
            return None

    def pages(self):
        return [c["url"] for c in self.bidi.call("browsingContext.getTree")["contexts"]]

    def open(self, url):
        self.context = self.bidi.call("browsingContext.create", {"type": "tab"})["context"]
        self.bidi.call("browsingContext.navigate",
                       {"context": self.context, "url": url, "wait": "complete"})

    def eval(self, expression):
        r = self.bidi.call("script.evaluate", {"expression": expression, "awaitPromise": False,
                                               "target": {"context": self.context}})
        return r.get("result", {}).get("value")

    def click(self, x, y):
        self.bidi.call("input.performActions", {"context": self.context, "actions": [
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
             "actions": [{"type": "pointerMove", "x": x, "y": y},
                         {"type": "pointerDown", "button": 0},
                         {"type": "pointerUp", "button": 0}]}]})

    def quit(self):
        browsers.stop(self.proc)


# ---- the cases ---------------------------------------------------------------

class Run:
    def __init__(self, browser, server):
        self.b = browser
        self.server = server
        self.latencies = []

    def load(self, kind, name):
        self.b.open(self.server.url(f"/{kind}/{name}"))
        check(self.b.eval("window.__wrapped") is True,
              f"{self.b.name}: the extension's wrapper is not in the page")

    def outcome(self, what):
        done = wait_for(lambda: self.b.eval("window.__done"), f"{self.b.name}: {what}")
        ms = self.b.eval("window.__ms")
        return done, (ms, self.b.eval("window.__openMs"), self.b.eval("window.__askMs"))

    def expect_cancelled(self, kind, name):
        self.load(kind, name)
        done, ms = self.outcome(f"the {kind} pop-up's outcome")
        check(done == "closed", f"{self.b.name} {kind}: expected the pop-up closed, got {done}")
        # Closed for good: its URL can no longer be fetched.
        check(not self.server.fetched(f"/pop/{name}"),
              f"{self.b.name} {kind}: the cancelled pop-up's URL was fetched")
        self.latencies.append(("cancel", ms))

    def expect_answer(self, kind, name, answer):
        """A window the page cannot follow (noopener, a form): the wrapper's answer."""
        self.load(kind, name)
        got = wait_for(lambda: self.b.eval("window.__answer"), f"{self.b.name} {kind}: the answer")
        check(got == answer, f"{self.b.name} {kind}: answered {got}, expected {answer}")
        if answer == "cancel":
            # Closed at the answer: its URL can no longer be fetched.
            check(not self.server.fetched(f"/pop/{name}"),
                  f"{self.b.name} {kind}: the cancelled pop-up's URL was fetched")
            return
        wait_for(lambda: self.server.fetched(f"/pop/{name}"), f"{self.b.name} {kind}: the fetch")
        if kind == "noopener":
            wait_for(lambda: self.server.fetched(f"/opener/{name}/none") or
                     self.server.fetched(f"/opener/{name}/set"), f"{self.b.name}: the opener")
            check(self.server.fetched(f"/opener/{name}/none"),
                  f"{self.b.name} noopener: the pop-up has an opener")

    def expect_refused(self, kind, name):
        self.load(kind, name)
        done, _ = self.outcome(f"the {kind} pop-up's outcome")
        check(done == "refused",
              f"{self.b.name} {kind}: expected the browser to refuse, got {done}")

    def expect_loaded(self, kind, name):
        self.load(kind, name)
        if kind in ("click", "link"):
            self.b.click(50, 50)
        if kind != "link":
            done, ms = self.outcome(f"the {kind} window's outcome")
            check(done == "loaded", f"{self.b.name} {kind}: expected the window loaded, got {done}")
            self.latencies.append((kind, ms))
        wait_for(lambda: any(u.endswith(f"/pop/{name}") for u in self.b.pages()),
                 f"{self.b.name} {kind}: the new window")
        wait_for(lambda: self.server.fetched(f"/pop/{name}"), f"{self.b.name} {kind}: the fetch")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--extension", required=True)
    ap.add_argument("--xpi", required=True)
    ap.add_argument("--manifests", required=True)
    ap.add_argument("--browsers", default="chromium,firefox")
    args = ap.parse_args()
    for a in ("program", "extension", "xpi", "manifests"):
        setattr(args, a, os.path.abspath(getattr(args, a)))
    if not SANDBOX:
        print("not in the sandbox of tools/sandbox.sh; skipped", file=sys.stderr)
        return 77
    wanted = args.browsers.split(",")
    for name, exe in (("chromium", CHROMIUM), ("firefox-esr", FIREFOX)):
        if name.split("-")[0] in wanted and not exe:
            print(f"{name} is missing; skipped", file=sys.stderr)
            return 77

    work = tempfile.mkdtemp(dir=SANDBOX)
    server = Server()
    program = Program(args.program)
    browsers = []
    all_browsers = []
    blocking = None
    results = []
    t0 = time.monotonic()

    def case(label, fn, *a):
        fn(*a)
        results.append(label)
        print(f"ok   {label}", flush=True)

    try:
        if "chromium" in wanted:
            browsers.append(Chromium(args.extension, args.manifests, work))
            all_browsers.append(browsers[-1])
        if "firefox" in wanted:
            browsers.append(Firefox(args.xpi, args.manifests, work))
            all_browsers.append(browsers[-1])
        # Chromium with its own pop-up blocker on: what that blocker refuses never
        # reaches the program, so the program counts no pop-up that it did not stop.
        if "chromium" in wanted:
            blocking = Chromium(args.extension, args.manifests, work, True)
            all_browsers.append(blocking)
        print(f"browsers up in {time.monotonic() - t0:.1f} s")
        runs = [Run(b, server) for b in browsers]

        print("== protection on, pop-up blocking on")
        program.start("True")
        for r in runs:
            n = r.b.name
            case(f"{n} (a) timer pop-up cancelled", r.expect_cancelled, "timer", f"{n}-a")
            case(f"{n} (a) fresh frame's pop-up cancelled", r.expect_cancelled, "frame",
                 f"{n}-a-frame")
            case(f"{n} (a) noopener pop-up cancelled", r.expect_answer, "noopener",
                 f"{n}-a-noopener", "cancel")
            case(f"{n} (a) form into a new window cancelled", r.expect_answer, "form",
                 f"{n}-a-form", "cancel")
            case(f"{n} (b) click opens", r.expect_loaded, "click", f"{n}-b")
            case(f"{n} (c) link opens", r.expect_loaded, "link", f"{n}-c")
        if blocking:
            case("chromium, its own blocker on: refused, not sent", Run(blocking, server)
                 .expect_refused, "timer", "chromium-refused")
        program.stop()
        expected = 4 * len(runs)
        check(program.stored_pop_count() == expected,
              f"Pop_Count stored as {program.stored_pop_count()}, expected {expected}")
        print(f"ok   Pop_Count saved at exit: {expected}")

        print("== protection off")
        program.start("False")
        for r in runs:
            n = r.b.name
            case(f"{n} (d) timer pop-up opens", r.expect_loaded, "timer", f"{n}-d")
            case(f"{n} (d) noopener pop-up opens without opener", r.expect_answer, "noopener",
                 f"{n}-d-noopener", "open")
            case(f"{n} (d) form into a new window opens", r.expect_answer, "form", f"{n}-d-form",
                 "open")
        program.stop()
        check(program.stored_pop_count() == 0, "Pop_Count changed with protection off")

        print("== the program not running")
        for r in runs:
            n = r.b.name
            case(f"{n} (e) timer pop-up opens", r.expect_loaded, "timer", f"{n}-e")
            case(f"{n} (e) click opens", r.expect_loaded, "click", f"{n}-e-click")
            case(f"{n} (e) link opens", r.expect_loaded, "link", f"{n}-e-link")
    except Failed as e:
        print(f"FAIL {e}", file=sys.stderr)
        for b in all_browsers:
            log = log_path(work, b.name)
            if os.path.exists(log):
                print(f"--- {b.name}.log (tail)", file=sys.stderr)
                print("".join(open(log).readlines()[-30:]), file=sys.stderr)
        print(f"{len(results)} passed, 1 failed")
        return 1
    finally:
        for b in all_browsers:
            b.quit()
        if program.proc and program.proc.poll() is None:
            program.proc.kill()
    for r in runs:
        for what, (ms, open_ms, ask_ms) in r.latencies:
            asked = f", {ask_ms:.1f} ms question to answer" if ask_ms is not None else ""
            print(f"latency {r.b.name} {what}: {ms:.1f} ms in all ({open_ms:.1f} ms in "
                  f"window.open{asked})")
    print(f"total {time.monotonic() - t0:.1f} s")
    print(f"{len(results)} passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
