#!/usr/bin/env python3
"""End to end, inside tools/sandbox.sh: headless Chromium and Firefox ESR load a local
publisher page whose advertisements come from listed hosts over HTTP and HTTPS.

The real program runs twice in the same sandbox: first with port 443 held by another
socket (so nothing answers there, as before the program took HTTPS), then as it is.
Each run: the HTTP advertisements show the replacement, the HTTPS ones fail; Ad_Count
saved at exit equals the connections the program accepted (counted with strace); and
with the program on port 443 the page finishes loading no later than with nothing there
(compared within this run, with room for noise).

usage: https_ads.py <program> <program data folder>    (exit 77: a browser is missing)
"""
import http.server
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browsers  # noqa: E402
from browsers import CHROMIUM, FIREFOX  # noqa: E402

BIN, DATA = sys.argv[1], sys.argv[2]
WORK = os.environ["SANDBOX_DIR"]
OUT = os.environ.get("SANDBOX_OUT", WORK)  # what outlives the run
CONFIG = os.environ["XDG_CONFIG_HOME"]
STRACE = shutil.which("strace")
if not (CHROMIUM and FIREFOX and STRACE):
    print("chromium, firefox-esr or strace missing: skipped")
    sys.exit(77)

ADS = 4  # advertisements of each kind on the page
PAGE = """<!doctype html><html><head><title>publisher</title></head><body>
<p>An article with advertisements.</p>
%s
<script>
const t0 = performance.now();
const res = {shown: 0, failed: 0, httpsShown: 0, httpsFailed: 0, httpMs: 0, httpsMs: 0};
for (const img of document.images) {
  const https = img.src.startsWith("https:");
  const done = (what) => () => {
    res[what]++;
    const key = https ? "httpsMs" : "httpMs";
    res[key] = Math.max(res[key], Math.round(performance.now()));
  };
  img.addEventListener("load", done(https ? "httpsShown" : "shown"));
  img.addEventListener("error", done(https ? "httpsFailed" : "failed"));
}
window.addEventListener("load", () => {
  const q = new URLSearchParams(res);
  q.set("load", Math.round(performance.now()));
  fetch("/result?" + q.toString());
});
</script></body></html>
""" % "\n".join(
    ['<img src="http://ads-http.example.test/banner%d.gif">' % i for i in range(ADS)] +
    ['<img src="https://ads-https.example.test/banner%d.gif">' % i for i in range(ADS)])

results = []
failures = []


class Publisher(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        if url.path == "/result":
            results.append({k: v[0] for k, v in urllib.parse.parse_qs(url.query).items()})
            body = b"ok"
        else:
            body = PAGE.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def check(ok, what):
    print(("ok: " if ok else "FAIL: ") + what, flush=True)
    if not ok:
        failures.append(what)


def wait_for(cond, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if cond():
            return True
        time.sleep(0.05)
    return cond()


def registry_value(name):
    with open(os.path.join(CONFIG, "marlowen", "registry.reg"), encoding="latin-1") as f:
        for line in f:
            if line.startswith('"%s"=' % name):
                return line.split("=", 1)[1].strip().strip('"')
    return None


def start_program(tag):
    prog = os.path.join(WORK, "program-" + tag)
    os.makedirs(prog)
    shutil.copy(BIN, prog)
    shutil.copy(os.path.join(DATA, "mlw_img.dat"), prog)
    with open(os.path.join(prog, "mlw_hosts.dat"), "wb") as f:
        f.write(b"# e2e\r\n127.0.0.1 ads-http.example.test\r\n127.0.0.1 ads-https.example.test\r\n")
    os.makedirs(os.path.join(CONFIG, "marlowen"), exist_ok=True)
    with open(os.path.join(CONFIG, "marlowen", "registry.reg"), "wb") as f:
        f.write(b'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Marlowen]\r\n'
                b'"First_Run"="False"\r\n"Enabled"="True"\r\n"Use_Server"="1"\r\n'
                b'"Server_Mode"="1"\r\n"Background"="255"\r\n"Ad_Count"="0"\r\n'
                b'"Pop_Count"="0"\r\n"Clear_IE"="False"\r\n"Version"="1.5"\r\n'
                b'"Block_Popups"="False"\r\n\r\n')
    trace = os.path.join(WORK, "accepts-" + tag)
    log = open(os.path.join(OUT, "marlowen-%s.log" % tag), "w")
    proc = subprocess.Popen([STRACE, "-f", "-qq", "--seccomp-bpf", "-e", "trace=accept4", "-o", trace,
                             os.path.join(prog, "marlowen")], stdout=log, stderr=log)
    ok = wait_for(lambda: "ads-https.example.test" in open("/etc/hosts").read(), 20)
    check(ok, tag + ": protection on, the listed hosts resolve here")
    return proc, trace


def stop_program(proc, trace, tag):
    # The program is strace's child; strace ends with it.
    with open("/proc/%d/task/%d/children" % (proc.pid, proc.pid)) as f:
        program = int(f.read().split()[0])
    os.kill(program, signal.SIGTERM)
    proc.wait(60)
    # Calls that returned a descriptor, whole or "resumed" after another thread's call.
    with open(trace) as f:
        accepted = sum(1 for line in f if "accept4" in line and re.search(r"= \d+\s*$", line))
    count = int(registry_value("Ad_Count") or -1)
    check(count == accepted and accepted > 0,
          "%s: Ad_Count %d saved at exit, %d connections accepted" % (tag, count, accepted))
    return count


def load_page(browser, tag):
    profile = os.path.join(WORK, "profile-%s-%s" % (browser, tag))
    url = "http://127.0.0.1:%d/page.html" % PORT
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    before = len(results)
    if browser == "chromium":
        proc = browsers.start_chromium(
            profile, ["--disable-quic", "--disable-background-networking",
                      "--disable-component-update", "--disable-sync", url], **quiet)
    else:
        # No connections of its own beside the page's.
        prefs = dict.fromkeys(("network.captive-portal-service.enabled", "app.normandy.enabled",
                               "datareporting.policy.dataSubmissionEnabled",
                               "browser.safebrowsing.malware.enabled",
                               "browser.safebrowsing.phishing.enabled",
                               "network.connectivity-service.enabled", "app.update.auto",
                               "extensions.update.enabled", "browser.search.update"), False)
        proc = browsers.start_firefox(profile, prefs, [url], **quiet)
    got = wait_for(lambda: len(results) > before, 90)
    browsers.stop(proc, timeout=20)
    check(got, "%s %s: the page finished loading" % (browser, tag))
    if not got:
        return None
    r = results[-1]
    print("   %s %s: %s" % (browser, tag, r), flush=True)
    check(int(r["shown"]) == ADS, "%s %s: the %d HTTP advertisements show the replacement"
          % (browser, tag, ADS))
    check(int(r["httpsFailed"]) == ADS, "%s %s: the %d HTTPS advertisements fail"
          % (browser, tag, ADS))
    return int(r["load"])


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Publisher)
PORT = server.server_address[1]
threading.Thread(target=server.serve_forever, daemon=True).start()

# Run 1: port 443 held by a socket that never listens; the program skips it silently,
# and connections there are refused as on a machine with nothing on port 443.
holder = socket.socket()
holder.bind(("0.0.0.0", 443))
proc, trace = start_program("nothing-on-443")
# Each browser loads the page a few times per run; the fastest load is compared, since
# a single load varies by a second or more here.
LOADS = 3
BROWSERS = ("chromium", "firefox")


def fastest(browser, tag):
    times = [load_page(browser, "%s-%d" % (tag, i)) for i in range(LOADS)]
    return min(t for t in times if t is not None) if any(t is not None for t in times) else None


before = {b: fastest(b, "nothing-on-443") for b in BROWSERS}
stop_program(proc, trace, "nothing-on-443")
holder.close()

# Run 2: the program on port 443 too.
proc, trace = start_program("program-on-443")
with_tls = {b: fastest(b, "program-on-443") for b in BROWSERS}
count = stop_program(proc, trace, "program-on-443")
check(count >= 2 * ADS * 2 * LOADS, "the HTTPS advertisements were counted too (%d)" % count)
for b in BROWSERS:
    if before[b] is not None and with_tls[b] is not None:
        print("   %s page load (fastest of %d): %d ms with nothing on 443, %d ms with the "
              "program on 443" % (b, LOADS, before[b], with_tls[b]), flush=True)
        # Room for noise; a browser waiting on the connection would take seconds more.
        check(with_tls[b] <= max(2 * before[b], before[b] + 1000),
              "%s: the page loads no later with the program on port 443" % b)

server.shutdown()
print("%d failed" % len(failures) if failures else "all passed")
sys.exit(1 if failures else 0)
