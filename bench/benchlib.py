"""Helpers shared by the server load benchmarks."""
import os
import socket
import subprocess

tick = os.sysconf("SC_CLK_TCK")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        total += int(fields[11]) + int(fields[12])
    return total / tick


def peak_rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0


def load(client, port, conns, seconds, expect, pids, extra=()):
    """Runs the load client; returns its line, its fields and server CPU us per connection."""
    args = [client, "--port", str(port), "--conns", str(conns), "--seconds", str(seconds),
            "--expect", str(expect)] + list(extra)
    before = cpu_seconds(pids)
    out = subprocess.run(args, capture_output=True, text=True).stdout.strip()
    used = cpu_seconds(pids) - before
    fields = dict(kv.split("=", 1) for kv in out.split())
    done = int(fields["done"])
    return out, fields, (used / done * 1e6 if done else 0)
