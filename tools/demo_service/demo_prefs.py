#!/usr/bin/env python3
"""Puts the demo tenant into the demo profile's preference file, as the
settings dialog would ("settings_anonymous_tenant_id"), so that the
application browses it anonymously. Other keys of the file stay.

    demo_prefs.py <config dir> <tenant id>    prints the file's path
"""
import json
import os
import sys

# QStandardPaths' AppConfigLocation of the application under a config home:
# the executable's name, since no organisation or application name is set.
APP_DIR = "quovex_browser"
KEY = "settings_anonymous_tenant_id"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    config_home, tenant = sys.argv[1], sys.argv[2]
    path = os.path.join(config_home, APP_DIR, "preferences.json")
    values = {}
    try:
        with open(path, encoding="utf-8") as f:
            values = json.load(f)
        if not isinstance(values, dict):
            values = {}
    except (OSError, ValueError):
        values = {}
    values[KEY] = tenant
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".part", "w", encoding="utf-8") as f:
        json.dump(values, f, indent=2)
    os.replace(path + ".part", path)
    print(path)


if __name__ == "__main__":
    main()
