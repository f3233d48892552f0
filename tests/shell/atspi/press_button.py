#!/usr/bin/python3
"""Finds a push button by its name through AT-SPI, as a screen reader does, and presses it.

Usage: press_button.py NAME [SECONDS]. Exit status 0 once pressed, 1 when no such button showed
up in time, 77 when pyatspi is missing.
"""
import sys
import time

try:
    import pyatspi
except ImportError:
    print("SKIP: python3-pyatspi is not installed")
    sys.exit(77)


def find_button(acc, name, depth=0):
    """The first push button named `name` under acc (depth first), or None."""
    if acc is None or depth > 40:
        return None
    try:
        if acc.getRole() == pyatspi.ROLE_PUSH_BUTTON and acc.name == name:
            return acc
        for i in range(acc.childCount):
            found = find_button(acc.getChildAtIndex(i), name, depth + 1)
            if found is not None:
                return found
    except Exception:  # an object that went away while it was read
        return None
    return None


def press(button):
    """Runs the button's press action; False when it has none."""
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i).lower() in ("press", "click", "activate"):
            return action.doAction(i)
    return action.nActions > 0 and action.doAction(0)


def main():
    name = sys.argv[1]
    deadline = time.time() + (float(sys.argv[2]) if len(sys.argv) > 2 else 15)
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            button = find_button(app, name)
            if button is not None:
                print("found %r in %r" % (button.name, app.name))
                if press(button):
                    print("pressed")
                    return 0
        time.sleep(0.3)
    print("no push button named %r" % name)
    return 1


if __name__ == "__main__":
    sys.exit(main())
