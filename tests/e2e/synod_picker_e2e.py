"""The synod picker in the real tallyport binary, driven through the accessibility interface.

A demo installation is written and a user logs in. Selected Synods is chosen
and its Select button opens the picker: both lists and all six arrow buttons
are named, Remove all empties the chosen list, one synod is picked with the
keyboard and the Add button, and Close writes the choice back. Two funds are
picked in the fund picker as well. A comma-delimited export then holds exactly
the gift lines of those funds given by that synod and by the organisations
directly beneath it, worked out here from the suite's tables; after a restart
the picker opens with that synod chosen.
"""
import collections
import csv
import decimal
import io
import os
import sqlite3
import sys

import pyatspi

from atspi_driver import (KEY_DOWN, KEY_HOME, answer, choose_first_file_type, exit_program, fail, find, julian,
                          key, make_demo, press, run, showing_windows, shown_range, start_logged_in, type_into,
                          wait_for, window, year_back)
from picker_e2e import pick_funds

BINARY, MAKE_DEMO = sys.argv[1], sys.argv[2]
ARROWS = ["Add all", "Add", "Remove", "Remove all", "Move up", "Move down"]


def table(people_dir, name):
    con = sqlite3.connect("file:%s?mode=ro" % os.path.join(people_dir, name + ".zeldat"), uri=True)
    con.row_factory = sqlite3.Row
    return con


def pick_synod(people_dir):
    """An organisation with others beneath it that itself lies beneath another."""
    con = table(people_dir, "aworname")
    try:
        rows = con.execute('SELECT "OrgID", "ParentID", "Name" FROM records ORDER BY "OrgID"').fetchall()
    finally:
        con.close()
    parents = {r["ParentID"] for r in rows}
    ids = {r["OrgID"] for r in rows}
    for r in rows:
        if r["OrgID"] in parents and r["ParentID"] in ids:
            return r["OrgID"], r["Name"]
    fail("the demo suite has no synod with congregations beneath it")


def expected_rows(people_dir, synod_id, funds, first, last):
    """(congregation id, amount) of each gift line of the funds (descriptions, any case)
    that the synod brings in, read from the tables."""
    con = table(people_dir, "aworname")
    try:
        con.execute("ATTACH 'file:%s?mode=ro' AS g" % os.path.join(people_dir, "AWCBDET1.zeldat"))
        con.execute("ATTACH 'file:%s?mode=ro' AS f" % os.path.join(people_dir, "AWCBTABL.zeldat"))
        wanted = {f.casefold() for f in funds}
        numbers = [n for n, d in con.execute('SELECT "Fund_Number", "Fund_Description" FROM f.records')
                   if (d or "").casefold() in wanted]
        rows = con.execute(
            'SELECT o."Pin", g."Fund_Amount" FROM main.records o '
            'JOIN g.records g ON g."Family_Number" = o."Family_Number" AND g."Individual_Number" = 1 '
            'WHERE (o."OrgID" = ? OR o."ParentID" = ?) '
            'AND g."Posted_Date" BETWEEN ? AND ? AND coalesce(g."Posted_Flag", \'\') <> \'1\' '
            'AND g."Fund_Number" IN (%s)' % ",".join("?" * len(numbers)),
            (synod_id, synod_id, julian(first), julian(last), *numbers)).fetchall()
    finally:
        con.close()
    return collections.Counter(
        (pin or "", None if amount is None else decimal.Decimal(amount) / 10000) for pin, amount in rows)


def exported_rows(path):
    rows = list(csv.reader(io.StringIO(open(path, "rb").read().decode("cp1252"))))
    out = collections.Counter()
    for row in rows:
        amount = row[3].replace(",", "")
        out[(row[0], decimal.Decimal(amount) if amount else None)] += 1
    return out


def open_picker(main_window):
    contributors = wait_for("Selected Synods",
                            lambda: find(main_window, pyatspi.ROLE_RADIO_BUTTON, "Selected Synods"))
    if not contributors.getState().contains(pyatspi.STATE_CHECKED):
        contributors.queryAction().doAction(0)
    press(main_window, "Select synods")
    picker = window("Selection")
    for name in ("Synods", "Selected Synods"):
        wait_for("the list %r" % name, lambda: find(picker, pyatspi.ROLE_LIST, name))
    for name in ARROWS + ["Close"]:
        wait_for("the button %r" % name, lambda: find(picker, pyatspi.ROLE_PUSH_BUTTON, name))
    return picker


def items(lst):
    return [lst.getChildAtIndex(i).name for i in range(lst.childCount)]


def selected(lst):
    return [c.name for c in (lst.getChildAtIndex(i) for i in range(lst.childCount))
            if c.getState().contains(pyatspi.STATE_SELECTED)]


def main(root):
    demo = make_demo(MAKE_DEMO, root, "small")
    people_dir, documents = demo.people_dir, demo.documents
    synod_id, synod = pick_synod(people_dir)

    proc, main_window = start_logged_in(BINARY, demo)
    picker = open_picker(main_window)
    source = find(picker, pyatspi.ROLE_LIST, "Synods")
    chosen = find(picker, pyatspi.ROLE_LIST, "Selected Synods")
    if items(chosen):
        press(picker, "Remove all")
        wait_for("the chosen list emptied", lambda: True if not items(chosen) else None)
    offered = items(source)
    if synod not in offered:
        fail("%r is not offered: %r" % (synod, offered))
    # The keyboard: into the source list, to its top, down to the synod.
    source.queryComponent().grabFocus()
    wait_for("the source list focused",
             lambda: True if source.getState().contains(pyatspi.STATE_FOCUSED) else None)
    key(KEY_HOME)
    for _ in range(offered.index(synod)):
        key(KEY_DOWN)
    wait_for("%r selected" % synod,
             lambda: True if selected(source) == [synod] else None)
    press(picker, "Add")
    wait_for("%r chosen" % synod, lambda: True if items(chosen) == [synod] else None)
    press(picker, "Close")
    wait_for("the picker closed",
             lambda: None if any(w.name == "Selection" for w in showing_windows()) else True)
    funds = pick_funds(main_window, [0, 2])

    # The three years of the demo's gifts, not only the default month.
    from_date = wait_for("the From date", lambda: find(main_window, pyatspi.ROLE_SPIN_BUTTON, "From"))
    to_date = wait_for("the To date", lambda: find(main_window, pyatspi.ROLE_SPIN_BUTTON, "to"))
    widened = year_back(from_date, 3)[1]
    first_day, last_day = shown_range(widened, to_date.queryText().getText(0, -1))

    press(main_window, "Export")
    dialog = window("Save Extract File As")
    type_into(dialog, "File name", "Synod")
    choose_first_file_type(dialog)
    press(dialog, "Save")
    answer("Extract Complete")
    path = os.path.join(documents, "Synod.csv")
    if not os.path.exists(path):
        fail("no file %s" % path)
    got = exported_rows(path)
    want = expected_rows(people_dir, synod_id, funds, first_day, last_day)
    if not want:
        fail("no gift lines for %r of %r in the range: the check would prove nothing" % (synod, funds))
    if got != want:
        fail("exported %d lines, expected %d; extra %r, missing %r"
             % (sum(got.values()), sum(want.values()), list((got - want).items())[:5],
                list((want - got).items())[:5]))
    exit_program(main_window, proc)

    # The choice survives a restart.
    proc, main_window = start_logged_in(BINARY, demo)
    picker = open_picker(main_window)
    chosen = find(picker, pyatspi.ROLE_LIST, "Selected Synods")
    if items(chosen) != [synod]:
        fail("after a restart the picker shows %r chosen" % items(chosen))
    press(picker, "Close")
    exit_program(main_window, proc)
    print("e2e: picked %r with the keyboard and Add and the funds %r; the export holds the %d gift lines "
          "of those funds given by it and the organisations beneath it; the choice came back after a restart"
          % (synod, funds, sum(want.values())))


run(main)
