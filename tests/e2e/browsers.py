"""Headless Chromium and Firefox ESR for the end-to-end tests: where they are,
and how to start one on a fresh profile and stop it again."""
import json
import os
import shutil
import subprocess

CHROMIUM = shutil.which("chromium")
FIREFOX = shutil.which("firefox-esr")


def start_chromium(profile, args, headless="--headless", **popen):
    """Chromium on the profile folder `profile` (made here) with `args` added."""
    os.makedirs(profile, exist_ok=True)
    return subprocess.Popen([CHROMIUM, headless, "--no-sandbox", "--disable-gpu", "--no-first-run",
                             f"--user-data-dir={profile}"] + args, **popen)


def start_firefox(profile, prefs, args, **popen):
    """Firefox ESR on the profile folder `profile` (made here) with the
    preferences `prefs` (name: value) and `args` added."""
    os.makedirs(profile, exist_ok=True)
    with open(os.path.join(profile, "user.js"), "w") as f:
        for name, value in prefs.items():
            f.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
    return subprocess.Popen([FIREFOX, "--headless", "--no-remote", "--profile", profile] + args,
                            **popen)


def stop(proc, timeout=15, terminate=True):
    """Ends a browser (asked already when `terminate` is false), killing it if
    it does not end within `timeout` seconds."""
    if terminate:
        proc.terminate()
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
