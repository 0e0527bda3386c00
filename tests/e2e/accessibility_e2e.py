"""Every window of the real tallyport binary, walked through the accessibility interface as a
screen reader user would.

In the login window, the main window, the save dialog, both pickers and the message boxes, every
control that takes the focus has a role and a name, and Tab goes through them in the order the
window's form (its .ui file) gives: a group of radio buttons is one stop, entered at its first
button, and controls that are hidden or disabled are passed over. A combo box is named by its
label, as screen readers on this desktop take it.

During an export the main window is busy, as its state and a state-changed event say, and the
status line is heard: its text interface reads the status and each change comes as a text-changed
event. While the export waits for a table that another program holds, the line of the wait is a
status bar that names the table, and the window is busy. The fund grid's column headers sort
through their actions exactly as clicks and Shift+clicks on them do, and Ctrl+S and Ctrl+Shift+S
do the same from the keyboard.
"""
import os
import sys
import time
import xml.etree.ElementTree as ET

import pyatspi

from atspi_driver import (CONTROL, SHIFT, answer, check, demo_environment, exit_program, fail, find, hold_table,
                          key, log_in, make_demo, message_box, press, pump, radio, run, showing_windows, start,
                          wait_for, window)

BINARY, MAKE_DEMO = sys.argv[1], sys.argv[2]
SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
KEY_TAB, KEY_LEFT, KEY_RIGHT, KEY_S = 0xff09, 0xff51, 0xff53, 0x73
ITEM_ROLES = {pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_COLUMN_HEADER,
              pyatspi.ROLE_TABLE_ROW_HEADER}
VAGUE_ROLES = {pyatspi.ROLE_UNKNOWN, pyatspi.ROLE_INVALID, pyatspi.ROLE_FILLER, pyatspi.ROLE_PANEL,
               pyatspi.ROLE_REDUNDANT_OBJECT}

EVENTS = []


def heard(event):
    try:
        EVENTS.append((event.type, event.source.getRoleName(), event.source.name, event.detail1,
                       event.any_data if isinstance(event.any_data, str) else None))
    except Exception:
        pass


def has(node, state):
    return node.getState().contains(state)


def descendants(node):
    try:
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is None:
                continue
            yield child
            if child.getRole() not in ITEM_ROLES:
                yield from descendants(child)
    except Exception:
        return


def identity(node):
    """What a screen reader calls a control: its name, or for a combo box (whose name is its
    value here) the label it is labelled by, else the group around it."""
    if node.getRole() != pyatspi.ROLE_COMBO_BOX:
        return node.name
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY and relation.getNTargets():
            return relation.getTarget(0).name.replace("&", "").rstrip(":")
    parent = node.parent
    return parent.name if parent is not None else ""


def controls(win):
    """The controls of a window that take the focus, as shown now."""
    return [n for n in descendants(win) if n.getRole() not in ITEM_ROLES
            and has(n, pyatspi.STATE_FOCUSABLE) and has(n, pyatspi.STATE_SHOWING)]


def check_names(win):
    bad = ["%s %r" % (c.getRoleName(), identity(c)) for c in controls(win)
           if c.getRole() in VAGUE_ROLES or not identity(c).strip()]
    if bad:
        fail("controls of %r without a role or a name: %r" % (win.name, bad))


def form(ui_file, names=None):
    """A form's tab stops in order, as (class, parent, name): the name a screen reader hears,
    from the accessible name, the text, or for a combo box its label or its group."""
    names = names or {}
    root = ET.parse(os.path.join(SOURCE, ui_file)).getroot()
    widgets, parent_of = {}, {}
    for w in root.iter("widget"):
        widgets[w.get("name")] = w
        for child in w.findall("widget"):
            parent_of[child.get("name")] = w.get("name")

    def prop(w, name):
        for p in w.findall("property"):
            if p.get("name") == name:
                value = p.find("string")
                if value is None:
                    value = p.find("cstring")
                return (value.text or "") if value is not None else ""
        return ""

    def combo_label(name):
        for w in widgets.values():
            if w.get("class") == "QLabel" and prop(w, "buddy") == name:
                return prop(w, "text").replace("&", "").rstrip(":")
        group = widgets[parent_of[name]]
        return (prop(group, "accessibleName") or prop(group, "title")).strip()

    stops = []
    for stop in root.find("tabstops"):
        w = widgets[stop.text]
        is_combo = w.get("class") in ("QComboBox", "TDriveComboBox")
        if stop.text in names:
            name = names[stop.text]
        elif is_combo:
            name = combo_label(stop.text)
        else:
            name = prop(w, "accessibleName") or prop(w, "text").replace("&", "")
        if not name.strip():
            fail("%s: the tab stop %s has no name, no label and no group" % (ui_file, stop.text))
        stops.append((w.get("class"), parent_of.get(stop.text), name))
    return stops


def control_named(win, name):
    return next((c for c in descendants(win) if c.getRole() not in ITEM_ROLES
                 and has(c, pyatspi.STATE_FOCUSABLE) and identity(c) == name), None)


def expected_stops(win, stops):
    """The controls Tab reaches, in the form's order."""
    out, previous = [], None
    for cls, parent, name in stops:
        node = control_named(win, name)
        if node is None:
            fail("%r: the form's tab stop %r is no control named so; the window has %r"
                 % (win.name, name, [identity(c) for c in controls(win)]))
        if not (has(node, pyatspi.STATE_SHOWING) and has(node, pyatspi.STATE_SENSITIVE)):
            continue
        if cls == "QRadioButton" and previous == (cls, parent):
            continue
        out.append(name)
        previous = (cls, parent)
    return out


def focused(win):
    """The control with the focus. Items are passed over: the current item of a list says it is
    focused whether or not its list has the focus."""
    return next((c for c in descendants(win) if c.getRole() not in ITEM_ROLES
                 and has(c, pyatspi.STATE_FOCUSED)), None)


def date_part(control):
    """The selected part of a date field, None for other controls."""
    if control is None or control.getRole() != pyatspi.ROLE_SPIN_BUTTON:
        return None
    text = control.queryText()
    return text.getSelection(0) if text.getNSelections() else ()


def walk_tabs(win, stops):
    """Checks the names and roles and that the window opened on its first stop, then goes round
    the window with Tab."""
    check_names(win)
    want = expected_stops(win, stops)
    opened_on = wait_for("the focus in %r" % win.name, lambda: focused(win))
    if identity(opened_on) != want[0]:
        fail("%r opens with the focus on %r, not on its first stop %r" % (win.name, identity(opened_on), want[0]))
    first = control_named(win, want[0])
    first.queryComponent().grabFocus()
    wait_for("%r focused" % want[0], lambda: True if focused(win) is not None
             and identity(focused(win)) == want[0] else None)
    seen = [want[0]]
    now = first
    # A date field takes a Tab for each of its parts before it lets the focus go.
    for _ in range(4 * len(want)):
        # A Tab inside a date field selects its next part: that shows the Tab
        # was taken, so there is no focus change to wait for. The program
        # answers between whole events, so the focus read after it is final.
        part = date_part(now)
        key(KEY_TAB, settle=0)
        end = time.time() + 1.0
        now = focused(win)
        while time.time() < end and (now is None or identity(now) == seen[-1]):
            if part is not None and date_part(now) != part:
                now = focused(win)
                break
            pump(0.05)
            now = focused(win)
        if now is not None and identity(now) != seen[-1]:
            seen.append(identity(now))
        if len(seen) == len(want) + 1:
            break
    if seen != want + [want[0]]:
        fail("%r: Tab went %r; the form gives %r" % (win.name, seen, want))
    return want


def busy(win):
    return has(win, pyatspi.STATE_BUSY)


def busy_events(name):
    return [e[3] for e in EVENTS if e[0] == "object:state-changed:busy" and e[2] == name]


def status_texts():
    """What the status line announced, in order: (inserted or deleted, text)."""
    return [(e[0].rsplit(":", 1)[1], e[4]) for e in EVENTS
            if e[0].startswith("object:text-changed") and e[1] == "status bar" and e[2] == "Export status"]


def walk_box(text):
    """A message box: its controls named; OK closes it."""
    box = message_box(text)
    check_names(box)
    answer(text)


def export_walk(main_window, people_dir):
    """An export that first waits for the gifts another program holds, then is left in the save
    dialog: the wait's line, the busy window and the status, heard as a screen reader would."""
    EVENTS.clear()
    gifts = hold_table(people_dir, "AWCBDET1")
    try:
        press(main_window, "Export")
        line = wait_for("the line of the wait", lambda: next(
            (n for n in descendants(main_window) if n.getRole() == pyatspi.ROLE_STATUS_BAR
             and n.name.startswith("Waiting for") and has(n, pyatspi.STATE_SHOWING)), None))
        if "AWCBDET1" not in line.name or line.queryText().getText(0, -1) != line.name:
            fail("the line of the wait reads %r / %r" % (line.name, line.queryText().getText(0, -1)))
        if not busy(main_window):
            fail("the main window is not busy while it waits for a locked table")
        cancel = find(main_window, pyatspi.ROLE_PUSH_BUTTON, "Cancel export")
        if not (has(cancel, pyatspi.STATE_FOCUSABLE) and has(cancel, pyatspi.STATE_SHOWING)):
            fail("Cancel export cannot be reached during the wait")
    finally:
        gifts.close()
    dialog = window("Save Extract File As")
    status = find(main_window, pyatspi.ROLE_STATUS_BAR, "Export status")
    if status.queryText().getText(0, -1) != "Creating Extract File":
        fail("the status line reads %r while the save dialog is open" % status.queryText().getText(0, -1))
    if not busy(main_window):
        fail("the main window is not busy while its export runs")
    walk_tabs(dialog, form("extract/rptExtracts.ui"))
    press(dialog, "Cancel")
    walk_box("File not saved.")
    walk_box("Extract was Canceled.")
    wait_for("the main window no longer busy", lambda: None if busy(main_window) else True)
    wait_for("the status line emptied", lambda: True if status_texts()[-1:] == [("delete", "Creating Extract File")]
             else None)
    announced = status_texts()
    want = [("insert", "Building File"), ("delete", "Building File"), ("insert", "Creating Extract File"),
            ("delete", "Creating Extract File")]
    if announced != want:
        fail("the status line announced %r, not %r" % (announced, want))
    if busy_events("Tallyport") != [1, 0]:
        fail("busy state changes of the main window: %r" % busy_events("Tallyport"))
    if status.queryText().getText(0, -1) != "":
        fail("the status line still reads %r" % status.queryText().getText(0, -1))


def picker_walk(main_window):
    check(radio(main_window, "Selected Synods"))
    press(main_window, "Select synods")
    picker = window("Selection")
    walk_tabs(picker, form("dialogs/DualList.ui", {"lbSource": "Synods", "lbDestination": "Selected Synods"}))
    press(picker, "Close")
    wait_for("the synod picker closed", lambda: None if any(w.name == "Selection" for w in showing_windows())
             else True)


def header(grid, column):
    return grid.queryTable().getColumnHeader(column)


def grid_rows(grid):
    table = grid.queryTable()
    return [(table.getAccessibleAt(r, 0).name, table.getAccessibleAt(r, 1).name) for r in range(table.nRows)]


def sort_state(grid):
    return (header(grid, 0).description, header(grid, 1).description)


def click(node, modifiers=0):
    # Apart from the click before by more than the double-click time.
    pump(0.6)
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if modifiers:
        pyatspi.Registry.generateKeyboardEvent(modifiers, None, pyatspi.KEY_LOCKMODIFIERS)
    pyatspi.Registry.generateMouseEvent(x + w // 2, y + h // 2, "b1c")
    if modifiers:
        pyatspi.Registry.generateKeyboardEvent(modifiers, None, pyatspi.KEY_UNLOCKMODIFIERS)
    pump(0.3)


def settle(grid, before):
    """Waits for the grid's order to change from `before`."""
    return wait_for("the grid sorted", lambda: (lambda rows: rows if rows != before else None)(grid_rows(grid)),
                    timeout=10)


def by_code(grid):
    """Back to the grid's first order, Code ascending only, by clicks on the Code header."""
    for _ in range(3):
        if sort_state(grid) == ("Sorted ascending", "Not sorted"):
            return grid_rows(grid)
        before = sort_state(grid)
        click(header(grid, 0))
        wait_for("a click on Code", lambda: True if sort_state(grid) != before else None, timeout=10)
    fail("clicks on Code did not sort by it alone: %r" % (sort_state(grid),))


def fund_grid_walk(main_window):
    check(radio(main_window, "Selected Funds"))
    press(main_window, "Select funds")
    dialog = window("Selection")
    walk_tabs(dialog, form("dialogs/CustDualList.ui"))
    grid = find(dialog, pyatspi.ROLE_TABLE, "Funds")
    code, description = header(grid, 0), header(grid, 1)
    actions = code.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    if names != ["Press", "Sort further"]:
        fail("a column header offers %r" % names)

    # Press sorts as a click does.
    first = by_code(grid)
    description.queryAction().doAction(0)
    pressed = settle(grid, first)
    pressed_state = sort_state(grid)
    by_code(grid)
    click(description)
    clicked = settle(grid, first)
    if (pressed, pressed_state) != (clicked, sort_state(grid)) or pressed_state != ("Not sorted", "Sorted ascending"):
        fail("Press on Description gave %r, a click %r" % (pressed_state, sort_state(grid)))

    # Sort further adds the column as Shift+click does: from Description, Code as the second key.
    code.queryAction().doAction(1)
    wait_for("Code added to the sort", lambda: True if sort_state(grid)[0] == "Sort key 2, ascending" else None)
    further = grid_rows(grid), sort_state(grid)
    by_code(grid)
    click(description)
    settle(grid, first)
    click(code, SHIFT)
    wait_for("Code added by Shift+click", lambda: True if sort_state(grid)[0] == "Sort key 2, ascending" else None)
    if further != (grid_rows(grid), sort_state(grid)):
        fail("Sort further gave %r, Shift+click %r" % (further[1], sort_state(grid)))

    # The keyboard: Ctrl+S in the Description column, then Ctrl+Shift+S in the Code column.
    by_code(grid)
    grid.queryComponent().grabFocus()
    wait_for("the grid focused", lambda: True if has(grid, pyatspi.STATE_FOCUSED) else None)
    key(KEY_RIGHT)
    key(KEY_S, CONTROL)
    if settle(grid, first) != pressed or sort_state(grid) != pressed_state:
        fail("Ctrl+S in the Description column gave %r" % (sort_state(grid),))
    key(KEY_LEFT)
    key(KEY_S, CONTROL | SHIFT)
    wait_for("Code added by Ctrl+Shift+S", lambda: True if sort_state(grid)[0] == "Sort key 2, ascending" else None)
    if (grid_rows(grid), sort_state(grid)) != further:
        fail("Ctrl+Shift+S gave %r" % (sort_state(grid),))
    by_code(grid)
    press(dialog, "Return")
    wait_for("the fund picker closed", lambda: None if any(w.name == "Selection" for w in showing_windows())
             else True)
    return len(pressed)


def main(root):
    demo = make_demo(MAKE_DEMO, root, "small")
    for event in ("object:state-changed:busy", "object:text-changed"):
        pyatspi.Registry.registerEventListener(heard, event)

    proc = start(BINARY, demo_environment(demo.root))
    login = window("Login to Tallyport")
    walk_tabs(login, form("login/login.ui"))
    log_in("visitor", "visitor")
    walk_box("User doesn't have required permissions. Login cancelled")
    password = find(login, pyatspi.ROLE_PASSWORD_TEXT, "Password")
    wait_for("the password emptied", lambda: True if password.queryText().characterCount == 0 else None)
    log_in("admin", "admin")

    main_window = window("Tallyport")
    if main_window.getRole() != pyatspi.ROLE_FRAME:
        fail("the main window is a %s, not a frame" % main_window.getRoleName())
    check(radio(main_window, "All Funds"))
    check(radio(main_window, "Contributors in the People Module"))
    main_stops = walk_tabs(main_window, form("extract/Main.ui"))
    export_walk(main_window, demo.people_dir)
    picker_walk(main_window)
    funds = fund_grid_walk(main_window)
    exit_program(main_window, proc)
    print("e2e: Tab went round the login, the main window (%s), the save dialog and both pickers in their "
          "forms' order, every control named; the export's wait, busy state and status were heard; the "
          "grid's %d funds sorted through its headers' actions and Ctrl+S as through clicks"
          % (", ".join(main_stops), funds))


run(main)
