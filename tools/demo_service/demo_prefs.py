#!/usr/bin/env python3
"""Puts the demo tenant into the demo profile's preference file, as the
settings dialog would ("settings_anonymous_tenant_id"), so that the
application browses it anonymously. Other keys of the file stay.

    demo_prefs.py <config dir> <application executable> <tenant id> [--auto-refresh]

prints the file's path. --auto-refresh also switches auto-refresh on, as the
settings would, so that the listing follows the live feed of the service.
"""
import json
import os
import sys

KEY = "settings_anonymous_tenant_id"
AUTO_REFRESH_KEY = "settings_auto_refresh_enabled"


def app_config_dir(config_home, executable):
    # Qt's AppConfigLocation under XDG_CONFIG_HOME: <organisation>/<application>;
    # the application sets neither name, so Qt takes the executable's base name
    # (up to its first dot) and no organisation folder.
    name = os.path.basename(executable).split(".")[0]
    return os.path.join(config_home, name)


def main():
    args = sys.argv[1:]
    auto_refresh = "--auto-refresh" in args
    args = [a for a in args if a != "--auto-refresh"]
    if len(args) != 3:
        sys.exit(__doc__)
    config_home, executable, tenant = args
    path = os.path.join(app_config_dir(config_home, executable), "preferences.json")
    values = {}
    try:
        with open(path, encoding="utf-8") as f:
            values = json.load(f)
        if not isinstance(values, dict):
            values = {}
    except (OSError, ValueError):
        values = {}
    values[KEY] = tenant
    if auto_refresh:
        values[AUTO_REFRESH_KEY] = True
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".part", "w", encoding="utf-8") as f:
        json.dump(values, f, indent=2)
    os.replace(path + ".part", path)
    print(path)


if __name__ == "__main__":
    main()
