#!/usr/bin/python3
"""Drives the running program through the accessibility bus (AT-SPI), by the
names a screen reader announces, as a user of one would.

  atspi_driver.py APP wait WINDOW                 a window of that title is shown
  atspi_driver.py APP box                         prints the open message box's text, presses its OK
  atspi_driver.py APP rows WINDOW LIST            prints the list's rows, cells joined by " | "
  atspi_driver.py APP select WINDOW LIST ROW      selects row ROW (0 = first)
  atspi_driver.py APP press WINDOW BUTTON         presses the button (or the link) of that name
  atspi_driver.py APP labels WINDOW               prints the window's texts, one a line
  atspi_driver.py APP buttons WINDOW              prints the window's button names, one a line
  atspi_driver.py APP role WINDOW                 prints the window's role, as a screen reader announces it
  atspi_driver.py APP sensitive WINDOW BUTTON     prints yes when the button takes clicks, else no
  atspi_driver.py APP fill WINDOW ROLE N TEXT     types TEXT into the window's N-th field of ROLE (0 = first)
  atspi_driver.py APP press-any BUTTON            presses the button of that name in any window of APP
  atspi_driver.py APP choose ITEM                 chooses the item of an open menu
Each waits up to KORVEL_ATSPI_WAIT seconds (default 30) for what it needs and
exits 1 (with a reason) when it never comes.
"""
import os
import sys
import time

import pyatspi

WAIT = float(os.environ.get("KORVEL_ATSPI_WAIT", "30"))


def alive(app):
    try:
        os.kill(app.get_process_id(), 0)
        return True
    except Exception:
        return False


def application(name):
    # a program that ended a moment ago may still be listed; it would never answer
    found = None
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name and alive(app):
            found = app
    return found


def walk(node, depth=0):
    yield node
    if depth > 20:
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def find(root, role, name=None):
    for node in walk(root):
        try:
            if node.getRoleName() == role and (name is None or node.name == name):
                return node
        except Exception:  # a node that went away meanwhile
            continue
    return None


def until(what, probe):
    end = time.time() + WAIT
    while time.time() < end:
        try:
            found = probe()
        except Exception:
            found = None
        if found is not None:
            return found
        time.sleep(0.2)
    sys.exit("never found: " + what)


def window(app_name, title):
    def probe():
        app = application(app_name)
        if app is None:
            return None
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            if w is not None and w.name == title and w.getState().contains(pyatspi.STATE_SHOWING):
                return w
        return None
    return until("window '%s'" % title, probe)


def message_box(app_name):
    # the newest box: one opened while another waits is the one that takes the click
    def probe():
        app = application(app_name)
        newest = None
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            if w is not None and w.getRoleName() in ("alert", "dialog") and \
                    w.getState().contains(pyatspi.STATE_SHOWING):
                newest = w
        return newest
    return until("a message box", probe)


def rows(table):
    t = table.queryTable()
    out = []
    for r in range(t.nRows):
        out.append(" | ".join(t.getAccessibleAt(r, c).name for c in range(t.nColumns)))
    return out


def press(button):
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("click", "press", "activate"):
            action.doAction(i)
            return
    action.doAction(0)


def main(argv):
    app, command, args = argv[1], argv[2], argv[3:]
    if command == "wait":
        window(app, args[0])
    elif command == "box":
        box = message_box(app)
        texts = [n.name for n in walk(box) if n.getRoleName() == "label" and n.name]
        print("\n".join(texts))
        # a log box also has a button for its details: only OK closes it
        ok = until("the box's OK button", lambda: find(box, "push button", "OK"))
        press(ok)
    elif command == "rows":
        w = window(app, args[0])
        table = until("list '%s'" % args[1], lambda: find(w, "table", args[1]))
        print("\n".join(rows(table)))
    elif command == "select":
        w = window(app, args[0])
        table = until("list '%s'" % args[1], lambda: find(w, "table", args[1]))
        # the row's first cell by the table's own count: column headers come first among the children
        cell = table.queryTable().getAccessibleAt(int(args[2]), 0)
        table.querySelection().selectChild(cell.getIndexInParent())
    elif command == "press":
        w = window(app, args[0])
        press(until("button '%s'" % args[1],
                    lambda: find(w, "push button", args[1]) or find(w, "link", args[1])))
    elif command == "labels":
        w = window(app, args[0])
        print("\n".join(n.name for n in walk(w) if n.getRoleName() == "label" and n.name))
    elif command == "centre":
        # where a button is on the screen, for clicks that go through X as a user's do
        w = window(app, args[0])
        button = until("button '%s'" % args[1],
                       lambda: find(w, "push button", args[1]) or find(w, "link", args[1]))
        box = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        print("%d %d" % (box.x + box.width // 2, box.y + box.height // 2))
    elif command == "row-centre":
        w = window(app, args[0])
        table = until("list '%s'" % args[1], lambda: find(w, "table", args[1]))
        box = table.queryTable().getAccessibleAt(int(args[2]), 0).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        print("%d %d" % (box.x + box.width // 2, box.y + box.height // 2))
    elif command == "box-text":
        box = message_box(app)
        print("\n".join(n.name for n in walk(box) if n.getRoleName() == "label" and n.name))
    elif command == "fill":
        w = window(app, args[0])
        fields = until("field %s %s" % (args[1], args[2]),
                       lambda: [n for n in walk(w) if n.getRoleName() == args[1]][int(args[2])])
        fields.queryEditableText().setTextContents(args[3])
    elif command in ("press-any", "choose"):
        role = "push button" if command == "press-any" else "menu item"

        def probe():
            for node in walk(application(app)):
                if node.getRoleName() == role and node.name == args[0] and \
                        node.getState().contains(pyatspi.STATE_SHOWING):
                    return node
            return None
        press(until("%s '%s' of %s" % (role, args[0], app), probe))
    elif command == "buttons":
        w = window(app, args[0])
        print("\n".join(n.name for n in walk(w) if n.getRoleName() == "push button"))
    elif command == "role":
        print(window(app, args[0]).getRoleName())
    elif command == "sensitive":
        w = window(app, args[0])
        button = until("button '%s'" % args[1], lambda: find(w, "push button", args[1]))
        print("yes" if button.getState().contains(pyatspi.STATE_SENSITIVE) else "no")
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
