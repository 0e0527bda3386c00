"""The real tallyport binary driven through the accessibility interface.

A demo installation is written, the program is started, a user without the
export permission is refused, a user with it logs in, a choice is changed and
the window is closed; the next start shows the saved choice again.
"""
import os
import sqlite3
import sys

import pyatspi

from atspi_driver import (demo_environment, exit_program, fail, find, log_in, make_demo, press, radio, run, start,
                          start_logged_in, texts, type_into, wait_for, window)

BINARY, MAKE_DEMO = sys.argv[1], sys.argv[2]


def is_checked(win, name):
    return radio(win, name).getState().contains(pyatspi.STATE_CHECKED)


def settings_memo(people_dir):
    """The memo of the settings record, read straight from the table file."""
    path = os.path.join(people_dir, "awgerpt.zeldat")
    con = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        row = con.execute('SELECT "ReportInformation" FROM records WHERE "ID" = 20003').fetchone()
        return None if row is None else row[0]
    finally:
        con.close()


def main(root):
    demo = make_demo(MAKE_DEMO, root, "tiny")

    # First run: a refusal, then a good log-in, a choice, and close.
    proc = start(BINARY, demo_environment(demo.root))
    login = log_in("visitor", "visitor")
    box = window("Error!")
    if "User doesn't have required permissions. Login cancelled" not in texts(box):
        fail("permission refusal not shown: %r" % texts(box))
    press(box, "OK")
    # The refusal empties the password once the box has gone; type only after that.
    password = find(login, pyatspi.ROLE_PASSWORD_TEXT, "Password")
    wait_for("the password emptied",
             lambda: True if password.queryText().characterCount == 0 else None)
    type_into(login, "User Name", "OFFICE")
    type_into(login, "Password", "office")
    press(login, "OK")
    main_window = window("Tallyport")
    if not is_checked(main_window, "Contributors in the People Module"):
        fail("a first start should choose the People module")
    radio(main_window, "All Synods").queryAction().doAction(0)
    wait_for("All Synods checked", lambda: True if is_checked(main_window, "All Synods") else None)
    exit_program(main_window, proc)

    memo = settings_memo(demo.people_dir)
    if memo is None or not memo.startswith("0\r\n"):
        fail("settings record not saved as expected: %r" % memo)

    # Second run: the saved choice is back.
    proc, main_window = start_logged_in(BINARY, demo)
    if not is_checked(main_window, "All Synods"):
        fail("the saved contributors choice was not restored")
    exit_program(main_window, proc)
    print("e2e: login refused and accepted, settings saved and restored")


run(main)
