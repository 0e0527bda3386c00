"""An export in the real tallyport binary, driven through the accessibility interface.

A large demo installation is written and a user logs in. Cancel while the
extract is built ends the export without a dialog or a message. Export builds the extract,
the save dialog opens on the documents folder, a comma-delimited file is saved
and "Extract Complete" is shown; the file holds the gift lines of the default
range. Leaving the dialog gives "File not saved." then "Extract was Canceled.";
the dialog's defaults save an Excel workbook that LibreOffice reads with the
same rows in the same order.
"""
import csv
import io
import os
import re
import sqlite3
import subprocess
import sys
import time

import pyatspi

from atspi_driver import (answer, choose_first_file_type, exit_program, fail, find, from_julian, hold_table, julian,
                          make_demo, press, run, shown_range, showing_windows, start_logged_in, texts, type_into,
                          wait_for, window, year_back)

BINARY, MAKE_DEMO = sys.argv[1], sys.argv[2]


# A button pressed through the accessibility interface clicks itself after a
# short animation; a lock held past it lets the click land while the builder
# waits. Held under the half second after which the window shows the wait
# (where Cancel gives the wait up and says so), the click lands after it.
CLICK_DELAY = 0.4
CANCELED = "Extract was Canceled."


def workbook_rows(path, root):
    """The rows of a workbook as LibreOffice reads them, through its CSV export."""
    out = os.path.join(root, "converted")
    profile = "file://" + os.path.join(root, "office-profile")
    # Away from the test's display and buses: the office would join them.
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": root, "LC_ALL": "C.UTF-8"}
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless",
                    # Comma-separated, quoted with ", in UTF-8.
                    "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76",
                    "--outdir", out, path], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=120, env=env)
    converted = os.path.join(out, os.path.splitext(os.path.basename(path))[0] + ".csv")
    with open(converted, newline="", encoding="utf-8") as f:
        return [row for row in csv.reader(f) if row]


def read_only(people_dir, table):
    """A table file's address, opened for reading only."""
    return "file:%s?mode=ro" % os.path.join(people_dir, table + ".zeldat")


def expected_lines(people_dir, first, last):
    """The gift lines of the range that the extract takes."""
    con = sqlite3.connect(read_only(people_dir, "AWCBDET1"), uri=True)
    try:
        con.execute("ATTACH '%s' AS p" % read_only(people_dir, "awpeindv"))
        con.execute("ATTACH '%s' AS f" % read_only(people_dir, "AWCBTABL"))
        return con.execute(
            'SELECT count(*) FROM p.records p JOIN main.records g '
            'ON g."Family_Number" = p."Family_Number" AND g."Individual_Number" = p."Individual_Number" '
            'JOIN f.records f ON f."Fund_Number" = g."Fund_Number" '
            'WHERE g."Posted_Date" BETWEEN ? AND ? AND coalesce(g."Posted_Flag", \'\') <> \'1\'',
            (julian(first), julian(last))).fetchone()[0]
    finally:
        con.close()


def quietest_day(people_dir, first):
    """The day from the 2nd to the 9th of first's month with the fewest gift
    lines, but some: the demo's weekly collection day has many times a
    weekday's."""
    con = sqlite3.connect(read_only(people_dir, "AWCBDET1"), uri=True)
    try:
        counts = con.execute('SELECT "Posted_Date", count(*) FROM records WHERE "Posted_Date" BETWEEN ? AND ? '
                             'GROUP BY "Posted_Date"',
                             (julian(first.replace(day=2)), julian(first.replace(day=9)))).fetchall()
        return from_julian(min(counts, key=lambda count: count[1])[0])
    finally:
        con.close()


def main(root):
    # Large enough that building takes a while: Cancel must reach it.
    demo = make_demo(MAKE_DEMO, root, "large")
    people_dir, documents = demo.people_dir, demo.documents

    proc, main_window = start_logged_in(BINARY, demo)

    # Cancel while building: no dialog, no message, the progress controls go.
    # Three years of gifts keep the builder busy long enough for the click to land.
    from_date = wait_for("the From date", lambda: find(main_window, pyatspi.ROLE_SPIN_BUTTON, "From"))
    to_date = wait_for("the To date", lambda: find(main_window, pyatspi.ROLE_SPIN_BUTTON, "to"))
    month_text = from_date.queryText().getText(0, -1)
    # The range the window chose, not one worked out again from this clock:
    # a month may end between the two.
    first_day, last_day = shown_range(month_text, to_date.queryText().getText(0, -1))
    widened = year_back(from_date, 3)[1]
    press(main_window, "Export")
    cancel = wait_for("the Cancel button shown",
                      lambda: (lambda b: b if b is not None and b.getState().contains(pyatspi.STATE_SHOWING) else None)(
                          find(main_window, pyatspi.ROLE_PUSH_BUTTON, "Cancel export")))
    # The press is taken while the builder services the window, and clicks a
    # moment later. Holding the gifts locked meanwhile stops the builder at
    # its next read, so it cannot finish before the click, however fast it
    # is; once the lock is gone the click is the next thing the window does.
    cancel.queryAction().doAction(0)
    gifts = hold_table(people_dir, "AWCBDET1")
    time.sleep(CLICK_DELAY)
    gifts.close()
    # The Cancel button is hidden as the export's last step: after it, no
    # dialog can open any more. On a slow machine the hold may outlast the
    # half second; then the window showed the wait, and Cancel gave it up
    # with "Extract was Canceled.".
    def canceled_box():
        return next((w for w in showing_windows() if any(CANCELED in t for t in texts(w))), None)
    wait_for("the Cancel button hidden again or the wait given up",
             lambda: True if canceled_box() is not None
             or not cancel.getState().contains(pyatspi.STATE_SHOWING) else None)
    if canceled_box() is not None:
        answer(CANCELED)
        wait_for("the Cancel button hidden again",
                 lambda: None if cancel.getState().contains(pyatspi.STATE_SHOWING) else True)
    shown = showing_windows()
    if any(w.name == "Save Extract File As" for w in shown):
        fail("the save dialog opened after Cancel during building")
    if len(shown) != 1:
        fail("a window besides the main one after Cancel during building: %r" % [w.name for w in shown])

    # Back to the default month for the export that is written.
    from_date.queryEditableText().setTextContents(month_text)
    wait_for("the From date restored",
             lambda: True if from_date.queryText().getText(0, -1) == month_text else None)

    # Export, Save as comma-delimited: the file and "Extract Complete".
    press(main_window, "Export")
    dialog = window("Save Extract File As")
    # The label under the folder list reads the chosen folder.
    if documents not in texts(dialog):
        fail("the dialog did not open on the documents folder: %r" % texts(dialog))
    type_into(dialog, "File name", "Gifts")
    choose_first_file_type(dialog)
    press(dialog, "Save")
    answer("Extract Complete")
    path = os.path.join(documents, "Gifts.csv")
    if not os.path.exists(path):
        fail("no file %s" % path)
    data = open(path, "rb").read()
    lines = data.split(b"\r\n")
    if lines[-1] != b"" or not lines[:-1]:
        fail("the file is not CR LF lines: %r" % data[:200])
    pattern = re.compile(rb'^"[^"]*","[^"]*","[^"]+","-?[\d.,]*"$')
    bad = [l for l in lines[:-1] if not pattern.match(l)]
    if bad:
        fail("lines not in the comma-delimited form: %r" % bad[:3])
    want = expected_lines(people_dir, first_day, last_day)
    if len(lines) - 1 != want:
        fail("%d lines written, %d gift lines in the range" % (len(lines) - 1, want))

    # Leaving the dialog: two boxes, nothing written.
    press(main_window, "Export")
    dialog = window("Save Extract File As")
    press(dialog, "Cancel")
    answer("File not saved.")
    answer("Extract was Canceled.")

    # The dialog's defaults: an Excel workbook named Untitled, then "Extract
    # Complete"; LibreOffice reads the same rows, in the same order, as the
    # comma-delimited file of the same range. One weekday keeps the office's
    # reading short: it takes seconds for every thousand rows that each carry
    # a format. The day is put in place of the To date's, which cannot be
    # mistaken for the month (it is above 12); From first, so that From never
    # passes To.
    to_text = to_date.queryText().getText(0, -1)
    day = quietest_day(people_dir, first_day)
    one_day = re.sub(r"\b%d\b" % last_day.day, str(day.day), to_text, count=1)
    for field, what in ((from_date, "From"), (to_date, "To")):
        field.queryEditableText().setTextContents(one_day)
        wait_for("the %s date set to %r" % (what, one_day),
                 lambda: True if field.queryText().getText(0, -1) == one_day else None)
    press(main_window, "Export")
    dialog = window("Save Extract File As")
    type_into(dialog, "File name", "Days")
    choose_first_file_type(dialog)
    press(dialog, "Save")
    answer("Extract Complete")
    days = open(os.path.join(documents, "Days.csv"), "rb").read()
    csv_rows = list(csv.reader(io.StringIO(days.decode("cp1252"))))
    if not csv_rows:
        fail("no gift lines on %s" % day)

    press(main_window, "Export")
    dialog = window("Save Extract File As")
    press(dialog, "Save")
    answer("Extract Complete")
    workbook = os.path.join(documents, "Untitled.xls")
    if not os.path.exists(workbook):
        fail("no workbook %s" % workbook)
    sheet_rows = workbook_rows(workbook, root)
    if len(sheet_rows) != len(csv_rows):
        fail("%d rows in the workbook, %d in the comma-delimited file" % (len(sheet_rows), len(csv_rows)))
    for number, (got, want_row) in enumerate(zip(sheet_rows, csv_rows), start=1):
        if got[:2] != want_row[:2] or not got[2] or float(got[3] or 0) != float(want_row[3] or 0):
            fail("workbook row %d is %r, the extract's is %r" % (number, got, want_row))

    exit_program(main_window, proc)
    print("e2e: Cancel while building ended silently; export saved %d lines with Extract Complete; "
          "leaving the dialog ended as it should; the default workbook holds the same %d rows"
          % (want, len(csv_rows)))


run(main)
