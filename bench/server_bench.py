#!/usr/bin/env python3
"""Load benchmark of the replacement server, with Debian's nginx (one worker, no
keep-alive, a 43-byte body) loaded by the same client in the same run for comparison.
Everything runs on loopback ports; port 80 is never used.

usage: bench/server_bench.py [build dir] [seconds per phase]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from benchlib import cpu_seconds, free_port, load as run_load, peak_rss_mb

build = sys.argv[1] if len(sys.argv) > 1 else "build/default/bench"
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 3
client = os.path.join(build, "loadclient")
server = os.path.join(build, "bench_server")


def children(pid):
    out = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout
    return [int(p) for p in out.split()]


def load(port, conns, request, expect, pids):
    return run_load(client, port, conns, seconds, expect, pids,
                    ["--request"] if request else [])


def report(name, conns, request, out, fields, us, ideal=True):
    rate = float(fields["rate"].rstrip("/s"))
    share = f"{100 * rate / (conns / 0.1):5.1f}% of ideal" if ideal else " " * 16
    print(f"{name:12} C={conns:<5} request={'yes' if request else 'no ':3} {share}  "
          f"server CPU {us:6.1f} us/conn  | {out}", flush=True)


tmp = tempfile.mkdtemp(prefix="mlw-bench-")
image = os.path.join(tmp, "mlw_img.dat")
with open(image, "wb") as f:
    f.write(os.urandom(10000))
procs = []
try:
    for mode, expect in ((1, 10000), (2, 37)):
        port = free_port()
        p = subprocess.Popen([server, str(port), str(mode), image], stdout=subprocess.DEVNULL)
        procs.append(p)
        time.sleep(0.5)
        for request in (False, True):
            for conns in (1, 100, 1000, 5000):
                out, fields, us = load(port, conns, request, expect, [p.pid])
                report(f"mlw mode {mode}", conns, request, out, fields, us)
        print(f"mlw mode {mode}: peak RSS {peak_rss_mb(p.pid):.1f} MB", flush=True)
        before = cpu_seconds([p.pid])
        time.sleep(3)
        print(f"mlw mode {mode}: CPU while idle for 3 s: {cpu_seconds([p.pid]) - before:.2f} s",
              flush=True)
        p.terminate()
        p.wait()

    nginx = shutil.which("nginx") or "/usr/sbin/nginx"
    if os.path.exists(nginx):
        port = free_port()
        root = os.path.join(tmp, "www")
        os.makedirs(root)
        # A 1x1 transparent GIF: 43 bytes.
        with open(os.path.join(root, "pixel.gif"), "wb") as f:
            f.write(bytes.fromhex("47494638396101000100800000000000ffffff21f90401000000002c"
                                  "00000000010001000002024401003b"))
        conf = os.path.join(tmp, "nginx.conf")
        with open(conf, "w") as f:
            f.write(f"""worker_processes 1;
user root;
pid {tmp}/nginx.pid;
error_log {tmp}/error.log;
events {{ worker_connections 20000; }}
worker_rlimit_nofile 20000;
http {{
    access_log off;
    keepalive_timeout 0;
    client_body_temp_path {tmp}/body;
    proxy_temp_path {tmp}/proxy;
    fastcgi_temp_path {tmp}/fastcgi;
    uwsgi_temp_path {tmp}/uwsgi;
    scgi_temp_path {tmp}/scgi;
    server {{
        listen 127.0.0.1:{port} backlog=4096;
        location / {{ root {root}; try_files /pixel.gif =404; }}
    }}
}}
""")
        p = subprocess.Popen([nginx, "-c", conf, "-p", tmp, "-g", "daemon off;"])
        procs.append(p)
        time.sleep(1)
        pids = [p.pid] + children(p.pid)
        for conns in (100, 1000):
            out, fields, us = load(port, conns, True, -1, pids)
            report("nginx", conns, True, out, fields, us, ideal=False)
    else:
        print("nginx not installed: no comparison")
finally:
    for p in procs:
        if p.poll() is None:
            p.terminate()
            p.wait()
    shutil.rmtree(tmp, ignore_errors=True)
