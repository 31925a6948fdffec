#!/usr/bin/python3
# Prints the accessibility tree of one running program, as a screen reader reads it:
# one line per object, "depth TAB role TAB name TAB text TAB x TAB y TAB width TAB height",
# the name and the text as hexadecimal UTF-8 bytes (they may hold tabs and line breaks).
# Usage: accessible_tree.py PROCESS-ID
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def hexed(s):
    return (s or "").encode("utf-8").hex()


def walk(node, depth, out):
    try:
        role = node.get_role_name()
        name = node.get_name()
    except Exception:
        return
    interfaces = node.get_interfaces()
    text = ""
    if "Text" in interfaces:
        text = Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
    x = y = w = h = -1
    if "Component" in interfaces:
        r = Atspi.Component.get_extents(node, Atspi.CoordType.SCREEN)
        x, y, w, h = r.x, r.y, r.width, r.height
    out.append("%d\t%s\t%s\t%s\t%d\t%d\t%d\t%d" % (depth, role, hexed(name), hexed(text), x, y, w, h))
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, depth + 1, out)


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    out = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            walk(app, 0, out)
    print("\n".join(out))


main()
