"""Drives the real tallyport binary through the desktop accessibility interface,
as a screen reader would: windows and controls are found by role and name.

Also what every script does around that: a demo installation in a temporary
folder, the program started and logged into, left through Exit, and the
suite's dates as the table files hold them."""
import collections
import datetime
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

TIMEOUT = 30.0
KEY_HOME, KEY_DOWN, KEY_RETURN = 0xff50, 0xff54, 0xff0d
# The modifier masks of the desktop's key synthesis.
SHIFT, CONTROL = 1 << 0, 1 << 2
# The suite stores a date as its Julian day number.
JULIAN_OFFSET = 1721425
_proc = [None]

# A demo installation: its folder, the folder of its table files and the
# user's documents folder, where the save dialog opens.
Demo = collections.namedtuple("Demo", "root people_dir documents")


def run(main):
    """Runs main(root) with a temporary folder, and afterwards ends a program
    a failed script left running and removes the folder."""
    root = tempfile.mkdtemp(prefix="tallyport-e2e-")
    try:
        main(root)
    finally:
        stop()
        shutil.rmtree(root, ignore_errors=True)


def make_demo(make_demo_suite, root, size):
    """Writes a demo installation of the given size under root."""
    demo = os.path.join(root, "suite")
    subprocess.run([make_demo_suite, demo, "--size", size], check=True, stdout=subprocess.DEVNULL)
    return Demo(demo, os.path.join(demo, "Suite", "ZELDATA"), os.path.join(demo, "home", "Documents"))


def julian(day):
    return day.toordinal() + JULIAN_OFFSET


def from_julian(number):
    return datetime.date.fromordinal(number - JULIAN_OFFSET)


def hold_table(people_dir, table):
    """Takes a table file's write lock, as another program of the suite would."""
    con = sqlite3.connect(os.path.join(people_dir, table + ".zeldat"), timeout=30, isolation_level=None)
    con.execute("BEGIN EXCLUSIVE")
    return con


def demo_environment(demo):
    """The environment that points the program at a demo installation."""
    env = dict(os.environ)
    env.update({
        "XDG_CONFIG_DIRS": os.path.join(demo, "etc", "xdg"),
        "XDG_CONFIG_HOME": os.path.join(demo, "home", ".config"),
        "APPDATA": os.path.join(demo, "home", "AppData", "Roaming"),
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "QT_ACCESSIBILITY": "1",
        "QT_QPA_PLATFORM": "xcb",
    })
    return env


def start(binary, env):
    _proc[0] = subprocess.Popen([binary], env=env)
    return _proc[0]


def start_logged_in(binary, demo, user="admin", password="admin"):
    """Starts the program on a demo installation and logs in; returns the
    process and the main window."""
    proc = start(binary, demo_environment(demo.root))
    log_in(user, password)
    return proc, window("Tallyport")


def exit_program(main_window, proc):
    """Exit in the main window; the program must end by itself, with 0."""
    press(main_window, "Exit")
    finish(proc)


def finish(proc):
    """Waits for the program to end by itself; it must exit with 0."""
    try:
        code = proc.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        proc.kill()
        fail("tallyport did not end after its window closed")
    if code != 0:
        fail("exit code %d" % code)


def stop():
    """Ends a program left running by a failed script."""
    proc = _proc[0]
    if proc is not None and proc.poll() is None:
        proc.kill()
        proc.wait()


def describe(node, depth=0):
    """The accessible tree under a node, for the failure report."""
    lines = []
    try:
        lines.append("  " * depth + "%s %r" % (node.getRoleName(), node.name))
        for i in range(node.childCount):
            lines += describe(node.getChildAtIndex(i), depth + 1)
    except Exception:
        pass
    return lines


def app_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def fail(message):
    print("FAIL:", message)
    app = app_of(_proc[0].pid) if _proc[0] is not None else None
    if app is not None:
        print("\n".join(describe(app)[:80]))
    sys.exit(1)


def pump(seconds=0.0):
    """Delivers the events that have come in to the listeners registered, for `seconds` at least."""
    end = time.time() + seconds
    context = GLib.MainContext.default()
    while True:
        while context.iteration(False):
            pass
        if time.time() >= end:
            return
        time.sleep(0.02)


def wait_for(what, probe, timeout=TIMEOUT):
    end = time.time() + timeout
    while time.time() < end:
        pump()
        found = probe()
        if found is not None:
            return found
        time.sleep(0.2)
    fail("timed out waiting for " + what)


def find(node, role, name=None):
    """First node, the given one included, with this role (and name)."""
    try:
        if node.getRole() == role and (name is None or node.name == name):
            return node
        for i in range(node.childCount):
            hit = find(node.getChildAtIndex(i), role, name)
            if hit is not None:
                return hit
    except Exception:
        return None
    return None


def texts(node):
    out = []
    try:
        if node.getRole() in (pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC):
            out.append(node.name)
        for i in range(node.childCount):
            out += texts(node.getChildAtIndex(i))
    except Exception:
        pass
    return out


def showing_windows():
    app = app_of(_proc[0].pid) if _proc[0] is not None else None
    if app is None:
        return []
    out = []
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        try:
            if w is not None and w.getState().contains(pyatspi.STATE_SHOWING):
                out.append(w)
        except Exception:
            pass
    return out


def window(name):
    return wait_for("window '%s'" % name,
                    lambda: next((w for w in showing_windows() if w.name == name), None))


def message_box(text):
    """The shown window whose text contains `text`."""
    return wait_for("a box saying %r" % text,
                    lambda: next((w for w in showing_windows()
                                  if any(text in t for t in texts(w))), None))


def key(sym, modifiers=0, settle=0.15):
    """A key press as the keyboard gives it, with Shift or Control held down,
    and `settle` seconds for the program to take it; a caller that waits for
    what the key changes gives none."""
    if modifiers:
        pyatspi.Registry.generateKeyboardEvent(modifiers, None, pyatspi.KEY_LOCKMODIFIERS)
    pyatspi.Registry.generateKeyboardEvent(sym, None, pyatspi.KEY_SYM)
    if modifiers:
        pyatspi.Registry.generateKeyboardEvent(modifiers, None, pyatspi.KEY_UNLOCKMODIFIERS)
    pump(settle)


def radio(win, name):
    return wait_for("the radio button %r" % name, lambda: find(win, pyatspi.ROLE_RADIO_BUTTON, name))


def check(button):
    """Checks a radio button through its action, unless it is checked already."""
    if not button.getState().contains(pyatspi.STATE_CHECKED):
        button.queryAction().doAction(0)
    wait_for("%r checked" % button.name,
             lambda: True if button.getState().contains(pyatspi.STATE_CHECKED) else None)


def press(win, name):
    button = wait_for("button '%s'" % name, lambda: find(win, pyatspi.ROLE_PUSH_BUTTON, name))
    button.queryAction().doAction(0)


def answer(text):
    """Presses OK in the box that says `text` and waits until it has gone."""
    box = message_box(text)
    press(box, "OK")
    wait_for("the box %r gone" % text,
             lambda: None if any(text in t for w in showing_windows() for t in texts(w)) else True)
    return box


def type_into(win, name, text):
    field = wait_for("field '%s'" % name, lambda: find(win, pyatspi.ROLE_TEXT, name)
                     or find(win, pyatspi.ROLE_PASSWORD_TEXT, name))
    field.queryEditableText().setTextContents(text)


def log_in(user, password):
    login = window("Login to Tallyport")
    type_into(login, "User Name", user)
    type_into(login, "Password", password)
    press(login, "OK")
    return login


def choose_first_file_type(dialog):
    """Opens the file type list and takes its first item, as a keyboard user would."""
    combo = wait_for("the file type list",
                     lambda: find(dialog, pyatspi.ROLE_COMBO_BOX, "Microsoft Excel 97 (*.xls)"))
    combo.queryAction().doAction(0)
    time.sleep(0.5)
    for sym in (KEY_HOME, KEY_RETURN):
        pyatspi.Registry.generateKeyboardEvent(sym, None, pyatspi.KEY_SYM)
        time.sleep(0.2)
    wait_for("Comma Delimited chosen",
             lambda: find(dialog, pyatspi.ROLE_COMBO_BOX, "Comma Delimited (*.csv)"))


MONTH_NAMES = ["jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"]


def shown_range(from_text, to_text):
    """The From and To dates as the window shows them in the short date format.

    The month may be a name or a number. The default range is a whole month,
    so the To date's day is above 12: it tells which number is the day,
    whatever the order of the format.
    """
    def parts(text):
        month = next((MONTH_NAMES.index(w[:3].lower()) + 1 for w in re.findall(r"[A-Za-z]+", text)
                      if w[:3].lower() in MONTH_NAMES), None)
        numbers = [int(n) for n in re.findall(r"\d+", text)]
        if len(numbers) != (2 if month else 3):
            fail("not a date: %r" % text)
        return month, numbers

    def order(numbers):
        year_at = next(i for i, n in enumerate(numbers) if n > 999)
        rest = [i for i in range(len(numbers)) if i != year_at]
        day_at = next((i for i in rest if numbers[i] > 12), rest[0])
        return year_at, day_at, next((i for i in rest if i != day_at), None)

    to_month, to_numbers = parts(to_text)
    year_at, day_at, month_at = order(to_numbers)

    def date(month, numbers):
        return datetime.date(numbers[year_at], month or numbers[month_at], numbers[day_at])
    return date(*parts(from_text)), date(to_month, to_numbers)


def year_back(date_field, years):
    """Types the date field's own date with its year `years` earlier.

    Returns the text before and after, so the caller can go back to it."""
    before = date_field.queryText().getText(0, -1)
    year = re.search(r"\d{4}", before)
    if year is None:
        fail("no year in the date %r" % before)
    after = before[:year.start()] + str(int(year.group()) - years) + before[year.end():]
    date_field.queryEditableText().setTextContents(after)
    wait_for("the date set to %r" % after,
             lambda: True if date_field.queryText().getText(0, -1) == after else None)
    return before, after
