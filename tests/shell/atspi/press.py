#!/usr/bin/python3
"""Finds objects by role and name through AT-SPI, as a screen reader does, and presses them.

Usage: press.py SECONDS ROLE:NAME... (ROLE "button" or "link"), pressed in the order given.
Exit status 0 once all were pressed, 1 when one did not show up in time, 77 when pyatspi is
missing.
"""
import sys
import time

try:
    import pyatspi
except ImportError:
    print("SKIP: python3-pyatspi is not installed")
    sys.exit(77)

ROLES = {"button": pyatspi.ROLE_PUSH_BUTTON, "link": pyatspi.ROLE_LINK}


def find(acc, role, name, depth=0):
    """The first object of that role and name under acc (depth first), or None."""
    if acc is None or depth > 40:
        return None
    try:
        if acc.getRole() == role and acc.name == name:
            return acc
        for i in range(acc.childCount):
            found = find(acc.getChildAtIndex(i), role, name, depth + 1)
            if found is not None:
                return found
    except Exception:  # an object that went away while it was read
        return None
    return None


def press(acc):
    """Runs the object's press action; False when it has none."""
    action = acc.queryAction()
    for i in range(action.nActions):
        if action.getName(i).lower() in ("press", "click", "activate", "jump"):
            return action.doAction(i)
    return action.nActions > 0 and action.doAction(0)


def press_named(role, name, deadline):
    """Waits for the object to show up in an application and presses it."""
    while time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            acc = find(app, role, name)
            if acc is not None and press(acc):
                print("pressed %s %r in %r" % (pyatspi.Role(role), name, app.name))
                return True
        time.sleep(0.3)
    print("no %s named %r" % (pyatspi.Role(role), name))
    return False


def main():
    deadline = time.time() + float(sys.argv[1])
    for wanted in sys.argv[2:]:
        role, _, name = wanted.partition(":")
        if not press_named(ROLES[role], name, deadline):
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
