#!/usr/bin/env python3
"""The demo's identity service: the Firebase Authentication emulator that
scripts/setup installs, with one demo account.

    demo_identity.py config <run dir>                  writes firebase.json on free
                                                       loopback ports, prints the auth port
    demo_identity.py wait <host:port> <seconds>        waits until the emulator is ready
    demo_identity.py account <host:port> <email> <password>
                                                       creates the account (kept if it exists)
    demo_identity.py plist <config dir> <application executable>
                                                       writes the application's Firebase
                                                       configuration for the emulator's project
    demo_identity.py forget <config dir> <application executable>
                                                       drops what an earlier run cached in the
                                                       preferences: its discovery record and
                                                       project names (each run serves on new ports)

Only loopback addresses are used; nothing leaves the machine.
"""
import json
import os
import socket
import sys
import time
import urllib.error
import urllib.request

PROJECT_ID = "demo-quovex"
API_KEY = "demo-api-key"


def free_ports(count):
    sockets = []
    try:
        for _ in range(count):
            s = socket.socket()
            s.bind(("127.0.0.1", 0))
            sockets.append(s)
        return [s.getsockname()[1] for s in sockets]
    finally:
        for s in sockets:
            s.close()


def config(run_dir):
    auth, hub, logging = free_ports(3)
    emulators = {
        "auth": {"host": "127.0.0.1", "port": auth},
        "hub": {"host": "127.0.0.1", "port": hub},
        "logging": {"host": "127.0.0.1", "port": logging},
        "ui": {"enabled": False},
    }
    with open(os.path.join(run_dir, "firebase.json"), "w", encoding="utf-8") as f:
        json.dump({"emulators": emulators}, f)
    print(auth)


def loopback(host):
    name = host.rsplit(":", 1)[0]
    if name not in ("127.0.0.1", "localhost"):
        sys.exit("demo_identity.py: the emulator must be on loopback, not " + name)
    return "http://" + host


def wait(host, seconds):
    base = loopback(host)
    deadline = time.monotonic() + float(seconds)
    while time.monotonic() < deadline:
        try:
            with urllib.request.urlopen(base + "/", timeout=2) as answer:
                if json.load(answer).get("authEmulator", {}).get("ready"):
                    return
        except (OSError, ValueError):
            pass
        time.sleep(0.2)
    sys.exit("demo_identity.py: the identity emulator did not get ready within %s s" % seconds)


def account(host, email, password):
    url = loopback(host) + "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=" + API_KEY
    body = json.dumps({"email": email, "password": password, "displayName": "Demo Viewer",
                       "returnSecureToken": True}).encode()
    request = urllib.request.Request(url, data=body, headers={"Content-Type": "application/json"})
    try:
        urllib.request.urlopen(request, timeout=30).close()
    except urllib.error.HTTPError as error:
        if b"EMAIL_EXISTS" not in error.read():
            sys.exit("demo_identity.py: the demo account could not be created (HTTP %d)" % error.code)


def plist(config_home, executable):
    # Qt's AppConfigLocation, as demo_prefs.py finds it.
    name = os.path.basename(executable).split(".")[0]
    directory = os.path.join(config_home, name)
    os.makedirs(directory, exist_ok=True)
    path = os.path.join(directory, "GoogleService-Info.plist")
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<plist version="1.0"><dict>\n'
                "  <key>API_KEY</key><string>%s</string>\n"
                "  <key>PROJECT_ID</key><string>%s</string>\n"
                "</dict></plist>\n" % (API_KEY, PROJECT_ID))
    print(path)


def forget(config_home, executable):
    name = os.path.basename(executable).split(".")[0]
    path = os.path.join(config_home, name, "preferences.json")
    try:
        with open(path, encoding="utf-8") as f:
            values = json.load(f)
    except (OSError, ValueError):
        return
    if not isinstance(values, dict):
        return
    for key in ("quovex.discoveryRecord.v1", "quovex.projectNames.v1"):
        values.pop(key, None)
    with open(path + ".part", "w", encoding="utf-8") as f:
        json.dump(values, f, indent=2)
    os.replace(path + ".part", path)


def main():
    commands = {"config": (config, 1), "wait": (wait, 2), "account": (account, 3),
                "plist": (plist, 2), "forget": (forget, 2)}
    if len(sys.argv) < 2 or sys.argv[1] not in commands:
        sys.exit(__doc__)
    command, count = commands[sys.argv[1]]
    if len(sys.argv) != count + 2:
        sys.exit(__doc__)
    command(*sys.argv[2:])


if __name__ == "__main__":
    main()
