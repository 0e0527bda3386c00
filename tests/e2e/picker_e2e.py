"""The pickers in the real tallyport binary, driven through the accessibility interface.

A user logs in, chooses Selected Funds, opens the funds' Select and picks two
funds in the grid, as a screen reader user would: rows selected through the
table, the Add button pressed, the dialog left with Return. The export then
holds exactly the gift lines of those two funds, row for row, compared with
rows worked out here from the suite's table files. After a restart the
picker shows the same two funds chosen.

Each picker has a function of its own (pick_funds); the export check takes
whatever the pickers chose.
"""
import collections
import csv
import datetime
import io
import os
import re
import sqlite3
import sys
from decimal import Decimal

import pyatspi

from atspi_driver import (answer, check, choose_first_file_type, exit_program, fail, find, from_julian, julian,
                          make_demo, press, radio, run, start_logged_in, type_into, wait_for, window)

BINARY, MAKE_DEMO = sys.argv[1:3]


def project_code(code, description):
    """The project code of a fund, worked out on its own from the rules of the export."""
    if len(code) in (2, 7):
        result = code
    elif len(description) > 4 and "-" in description[-5:-1]:
        result = description[-2:]
    elif len(description) > 9 and "-" in description[-10:-1]:
        result = description[-7:]
    else:
        result = code
    return result[:25]


def table_rows(path, sql, args=()):
    con = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        return con.execute(sql, args).fetchall()
    finally:
        con.close()


def chosen_funds(dialog):
    listing = wait_for("the Selected Funds list", lambda: find(dialog, pyatspi.ROLE_LIST, "Selected Funds"))
    return [listing.getChildAtIndex(i).name for i in range(listing.childCount)]


def pick_funds(main_window, rows):
    """Opens the funds' Select, empties the choice and adds the grid rows given.

    Returns the descriptions the grid showed for those rows."""
    check(radio(main_window, "Selected Funds"))
    press(main_window, "Select funds")
    dialog = window("Selection")
    grid = wait_for("the Funds grid", lambda: find(dialog, pyatspi.ROLE_TABLE, "Funds"))
    table = grid.queryTable()
    if table.nRows < max(rows) + 1:
        fail("the grid shows %d funds" % table.nRows)
    if chosen_funds(dialog):
        press(dialog, "Remove all")
    wait_for("the choice emptied", lambda: True if not chosen_funds(dialog) else None)
    # The grid opens with its first row selected: start from none.
    for row in range(table.nRows):
        if table.isRowSelected(row):
            table.removeRowSelection(row)
    picked = []
    for row in rows:
        picked.append(table.getAccessibleAt(row, 1).name)
        if not table.addRowSelection(row):
            fail("row %d could not be selected" % row)
    press(dialog, "Add")
    wait_for("the two funds chosen", lambda: True if chosen_funds(dialog) == picked else None)
    press(dialog, "Return")
    wait_for("the picker closed", lambda: None if dialog.getState().contains(pyatspi.STATE_SHOWING) else True)
    return picked


def shown_day(text, month):
    """A date as the export writes it, in the short date format, its month known:
    the month may be a name or a number."""
    numbers = [int(n) for n in re.findall(r"\d+", text)]
    years = [n for n in numbers if n > 999]
    rest = [n for n in numbers if n <= 999]
    if len(years) != 1 or len(rest) not in (1, 2):
        fail("not a date: %r" % text)
    if len(rest) == 1:
        day = rest[0]
    else:
        day = rest[1] if rest[0] == month and rest[1] != month else rest[0]
    return datetime.date(years[0], month, day)


def expected_rows(people_dir, descriptions, first, last):
    """The gift lines of the People module's contributors in the range and funds, as
    (congregation, project, date, amount)."""
    wanted = {d.casefold() for d in descriptions}
    funds = {number: (code or "", description or "") for number, code, description in table_rows(
        os.path.join(people_dir, "AWCBTABL.zeldat"),
        'SELECT "Fund_Number", "Fund_Code", "Fund_Description" FROM records')}
    people = table_rows(os.path.join(people_dir, "awpeindv.zeldat"),
                        'SELECT "Family_Number", "Individual_Number", "Envelope_Number" FROM records')
    envelope = {(f, i): (e or "") for f, i, e in people}
    out = collections.Counter()
    for family, individual, day, fund, amount, flag in table_rows(
            os.path.join(people_dir, "AWCBDET1.zeldat"),
            'SELECT "Family_Number", "Individual_Number", "Posted_Date", "Fund_Number", "Fund_Amount", '
            '"Posted_Flag" FROM records WHERE "Posted_Date" BETWEEN ? AND ?', (julian(first), julian(last))):
        if (family, individual) not in envelope or flag == "1" or fund not in funds:
            continue
        code, description = funds[fund]
        if description.casefold() not in wanted:
            continue
        out[(envelope[(family, individual)][:30], project_code(code, description), from_julian(day),
             Decimal(amount or 0) / 10000)] += 1
    return out


def export_csv(main_window, name, documents):
    press(main_window, "Export")
    dialog = window("Save Extract File As")
    type_into(dialog, "File name", name)
    choose_first_file_type(dialog)
    press(dialog, "Save")
    answer("Extract Complete")
    path = os.path.join(documents, name + ".csv")
    if not os.path.exists(path):
        fail("no file %s" % path)
    return open(path, "rb").read().decode("cp1252")


def written_rows(text, month):
    out = collections.Counter()
    for row in csv.reader(io.StringIO(text)):
        if row:
            out[(row[0], row[1], shown_day(row[2], month), Decimal(row[3].replace(",", ".") or 0))] += 1
    return out


def main(root):
    demo = make_demo(MAKE_DEMO, root, "small")

    proc, main_window = start_logged_in(BINARY, demo)
    check(radio(main_window, "Contributors in the People Module"))
    picked = pick_funds(main_window, [1, 3])

    # The range the window shows: the whole previous month.
    today = datetime.date.today()
    last = today.replace(day=1) - datetime.timedelta(days=1)
    first = last.replace(day=1)
    want = expected_rows(demo.people_dir, picked, first, last)
    if not want:
        fail("no gift lines of %r in %s to %s: nothing to compare" % (picked, first, last))
    got = written_rows(export_csv(main_window, "Picked", demo.documents), first.month)
    if got != want:
        fail("exported rows differ: %d missing, %d not expected, e.g. %r / %r"
             % (sum((want - got).values()), sum((got - want).values()),
                list((want - got))[:2], list((got - want))[:2]))
    exit_program(main_window, proc)

    # The choice is saved with the window and comes back after a restart.
    proc, main_window = start_logged_in(BINARY, demo)
    press(main_window, "Select funds")
    dialog = window("Selection")
    if chosen_funds(dialog) != picked:
        fail("after a restart the picker shows %r, not %r" % (chosen_funds(dialog), picked))
    press(dialog, "Return")
    exit_program(main_window, proc)
    print("e2e: picked %r; the export held exactly their %d gift lines; the choice survived a restart"
          % (picked, sum(want.values())))


if __name__ == "__main__":
    run(main)
