#!/usr/bin/env python3
"""Two loads on the replacement server, everything on loopback ports (never 80 or 443):

1. Clients that never read: normal clients fetch a 4 MiB picture at C=100 alone, then
   beside 2000 connections that connect and never read; for each server binary given
   (for example today's and an earlier build), in the same run.
2. HTTPS: connections per second and server CPU per connection on the TLS port (a real
   ClientHello, answered with an alert) beside the reply port, at C=100, 1000, 5000.

usage: bench/server_slow_tls_bench.py [build dir] [other bench_server ...]
"""
import os
import subprocess
import sys
import tempfile
import time

from benchlib import free_port, load, peak_rss_mb

build = sys.argv[1] if len(sys.argv) > 1 else "build/default/bench"
client = os.path.join(build, "loadclient")
servers = [os.path.join(build, "bench_server")] + sys.argv[2:]
tmp = tempfile.mkdtemp(prefix="mlw-bench-")


def start(server, mode, image):
    port = free_port()
    status = open(os.path.join(tmp, f"status-{port}"), "w+")
    p = subprocess.Popen([server, str(port), str(mode), image], stdout=status)
    time.sleep(0.5)
    status.seek(0)
    tls = int(status.readline().split("=")[1])
    return p, port, tls, status


def last_status(status):
    status.seek(0)
    lines = [l for l in status.read().split("\n") if l.startswith("adcount=")]
    return dict(kv.split("=") for kv in lines[-1].split()) if lines else {}


picture = os.path.join(tmp, "big.dat")
with open(picture, "wb") as f:
    f.write(os.urandom(4 << 20))
for server in servers:
    for idle in (0, 2000):
        p, port, _, status = start(server, 1, picture)
        out, fields, us = load(client, port, 100, 15, 4 << 20, [p.pid],
                               ["--request", "--idle", str(idle)])
        time.sleep(1.5)
        st = last_status(status)
        print(f"{server}: idle={idle:<5} {out} | server adcount={st.get('adcount')} "
              f"open={st.get('open')} peak RSS {peak_rss_mb(p.pid):.0f} MB "
              f"CPU {us:.0f} us/conn", flush=True)
        p.terminate()
        p.wait()

logo = os.path.join(tmp, "logo.dat")
with open(logo, "wb") as f:
    f.write(os.urandom(10000))
p, port, tls, status = start(servers[0], 1, logo)
for conns in (100, 1000, 5000):
    for name, target, extra, expect in (("port 80 ", port, ["--request"], 10000),
                                        ("port 443", tls, ["--tls"], 7)):
        out, fields, us = load(client, target, conns, 3, expect, [p.pid], extra)
        print(f"{name} C={conns:<5} server CPU {us:6.1f} us/conn | {out}", flush=True)
print(f"peak RSS {peak_rss_mb(p.pid):.1f} MB", flush=True)
p.terminate()
p.wait()
