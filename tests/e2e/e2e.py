#!/usr/bin/env python3
"""The terminal as an operator meets it: the real `zentavo --demo` on an X display of its own,
worked only through the X server (keys, text, clicks), its outcomes read from the demo server's
database, the printed files and the X window lists.

    e2e.py --build BUILD --wm openbox|none --group sale|windows [--store demo|postgresql]
           [--out DIR] [--pending NAMES] [--pictures DOCS]

--store postgresql
                 the same scenarios against a `zentavo-banca` front end serving the demo data from
                 a private PostgreSQL cluster (tools/pg-cluster), the terminal installed as a desk
                 for it (`zentavo --config`); the outcomes read from PostgreSQL. Without
                 PostgreSQL's programs the run is skipped (exit status 77)

--group sale     first login with the machine binding, a sale on the demo's PDF printer and one on
                 a file channel, the payment of a winning ticket, a cancellation, a printed report,
                 the printed ticket's code scanned, a report saved as CSV and PDF, the desk journal
--group windows  every window opened from the menus, the F-keys and the buttons, and closed by each
                 of its ways; a window opened twice is one window
--pending NAMES  scenarios (comma-separated) that wait for work not done yet: they are skipped,
                 with the behaviour they wait for named in the output
--pictures DOCS  also refresh the README's pictures in DOCS (the login window, the main window with
                 the sale screen, a printed ticket)

Each run keeps its files in OUT (default: the current folder) under e2e-<wm>-<group>[-postgresql]/: the
terminal's log, the demo's files and, for every failed scenario, a screenshot of the moment.
Exit status 0 when every scenario that ran passed.
"""

import argparse
import datetime
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import traceback
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from central import PostgresCentral, Unavailable  # noqa: E402
from xsession import Display, Failure, Terminal, boxes, pdf_text, today_in, wait_for  # noqa: E402

# The exit status of a run that cannot take place here (PostgreSQL is not installed): skipped.
SKIPPED_STATUS = 77

# The MDI area's own colour: where it shows, no window covers it.
AREA_BACKGROUND = (0x00, 0x40, 0x80)
# Less changed than this (a blinking text cursor, a focus frame) is "nothing changed".
SMALL_CHANGE = 400
# A window on the screen changes at least this much.
WINDOW_CHANGE = 8000


class Operator:
    """Works the terminal through the X server and checks what the screen and the files show."""

    def __init__(self, display, terminal, folder):
        self.x, self.t, self.folder = display, terminal, folder
        self.main = None
        self.today = today_in()
        self.tickets = {}  # name -> (number, serial, draw)
        self.ignored = []  # boxes of the screen that change by themselves (counters, the cursor)
        self.broken = False  # the sale screen could not be brought back: the next steps cannot run

    # ------------------------------------------------------------------ the screen

    def region(self):
        """The main window's client area (its caption runs a clock and is left out)."""
        m = self.main
        return (m.x, m.y, m.width, m.height)

    def shot(self):
        return self.x.shot()

    def changed(self, before, after=None, red_too=True):
        after = after or self.shot()
        return before.difference(after, self.region(), self.ignored, red_too)

    def calibrate(self, seconds=1.6):
        """Learns what changes on the idle screen (the sale screen's draw counter, a blinking
        cursor): those boxes, a little widened, are left out of every comparison."""
        first = self.shot()
        spans = []
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            time.sleep(0.2)
            spans += first.spans(self.shot(), self.region())
        spans.sort()
        self.ignored = [(x - 6, y - 6, w + 12, h + 12) for x, y, w, h in boxes(spans)]
        big = [b for b in self.ignored if b[2] * b[3] > 4000]
        if big:
            raise Failure(f"the idle screen keeps changing in {big}")

    def settle(self, timeout=10):
        """Waits until the screen stands still (two screenshots 0.2 s apart show no change)."""
        previous = self.shot()

        def still():
            nonlocal previous
            time.sleep(0.2)
            current = self.shot()
            _, area = previous.difference(current, self.region(), self.ignored)
            previous = current
            return current if area < SMALL_CHANGE else None

        return wait_for("the screen to stand still", still, timeout)

    def wait_change(self, before, what, minimum=WINDOW_CHANGE, timeout=15):
        def moved():
            box, area = self.changed(before)
            return (box, area) if area >= minimum else None

        return wait_for(what, moved, timeout)

    def key(self, *keys):
        self.x.key(*keys)

    def back_to_sale_screen(self):
        """After a window closed itself: whatever frame it left on the screen is closed with its
        close box, as an operator would (the window scenarios check that none is left)."""
        for _ in range(3):
            screen = self.settle()
            box, area = self.changed(self.home, screen)
            if area < WINDOW_CHANGE:
                return
            title = self.active_title_bar(screen)
            if not title:
                break
            print(f"        a frame was left: closed with its close box", flush=True)
            self.click_close_box(title)
        raise Failure("the sale screen cannot be brought back")

    def find_label(self, word, region, shot=None):
        """The centre of the first text on the screen (inside region) that contains `word`, as
        read by OCR (tesseract), or None. Buttons are found by their captions, wherever the
        window's layout puts them."""
        shot = shot or self.shot()
        words_wanted = (word,) if isinstance(word, str) else tuple(word)
        for text, centre in self.read_words(shot, region):
            if any(w in text for w in words_wanted):
                return centre
        return None

    def read_words(self, shot, region):
        """The words OCR reads inside region of shot, each with its centre on the screen; read
        once per screenshot and region."""
        key = (id(shot), tuple(region))
        cached = getattr(self, "_ocr", None)
        if cached and cached[0] == key and cached[1] is shot:
            return cached[2]
        picture = self.folder / "ocr.png"
        shot.save_png(picture, region, scale=2)
        words = subprocess.run(["tesseract", str(picture), "stdout", "--psm", "11", "tsv"],
                               env=dict(os.environ, OMP_THREAD_LIMIT="1"), capture_output=True, text=True,
                               timeout=60).stdout
        found = []
        for line in words.splitlines()[1:]:
            cells = line.split("\t")
            if len(cells) == 12 and cells[11].strip():
                left, top, width, height = (int(v) for v in cells[6:10])
                found.append((cells[11], (region[0] + (left + width // 2) // 2, region[1] + (top + height // 2) // 2)))
        self._ocr = (key, shot, found)
        return found

    def click_label(self, word, region, what=None):
        found = wait_for(what or f'"{word}" on the screen', lambda: self.find_label(word, region), 8, 0.3)
        self.x.click(*found)

    def child_region(self, screen=None):
        """The region of the active child window, from its title bar to the main window's bottom."""
        title = self.active_title_bar(screen or self.shot())
        if not title:
            raise Failure("no active child window")
        left, top, right = title
        return (left, top, right - left + 1, self.main.y + self.main.height - top)

    def recover(self):
        """After a failed step: message boxes and modal windows closed, frames left closed with
        their close box, the sale screen brought back (F1), so that the next step starts from it."""
        for _ in range(4):
            if not self.t.dialogs():
                break
            self.key("Escape")
            time.sleep(0.4)
        for attempt in range(5):
            try:
                screen = self.settle(timeout=3)
            except Failure:
                screen = self.shot()
            if self.sale_screen_alone(self.home, screen):
                self.home = screen
                return True
            title = self.active_title_bar(screen)
            if title and attempt < 2:
                self.click_close_box(title)
            else:
                self.key("Escape")  # the active child closes (the sale screen too: F1 opens it again)
                time.sleep(0.3)
                self.key("F1")
            time.sleep(0.3)
        print("        the sale screen could not be brought back", flush=True)
        self.broken = True
        return False

    def notice_shown(self, screen):
        """A notice line (white on pure blue) is on the screen."""
        m = self.main
        hits = sum(1 for y in range(m.y, m.y + m.height, 6) for x in range(m.x, m.x + m.width, 6)
                   if screen.pixel(x, y) == (0, 0, 255))
        return hits > 20

    def sale_screen_alone(self, before, screen=None):
        """No child window's title bar and no top-level window other than the main window is on
        the screen; the sale screen's own changes (a list's colours, a field's focus) may differ
        from `before`."""
        screen = screen or self.shot()
        if self.t.dialogs() or self.active_title_bar(screen, before):
            return False
        # The sale screen's activation runs again when it is back in front: the control that
        # gets the keyboard is painted light cyan instead of white (a field, the list of
        # lotteries), which changes the red part of its pixels only.
        box, area = self.changed(before, screen, red_too=False)
        # A frame without a title bar would still change a wide, tall block of the screen.
        return area < WINDOW_CHANGE or box[3] < 40 or area < 0.5 * box[2] * box[3]

    def active_title_bar(self, screen, since=None):
        """(left, top, right) of the highest active title bar of a child window (a row of at
        least 40 blue pixels) below the menu bar that is not on the sale screen alone (`since`,
        by default the sale screen as it was after the login), or None."""
        since = since or self.home
        changed = {y: (first, last) for y, first, last in since.spans(screen, self.region())}
        for y in sorted(changed):
            if y < self.main.y + 20:
                continue
            first, last = changed[y]
            blue = [x for x in range(first, last + 1)
                    if (lambda r, g, b: b >= 170 and r <= 90 and 120 <= g <= 175)(*screen.pixel(x, y))]
            if len(blue) >= 40:
                return blue[0], y, blue[-1]
        return None

    def click_close_box(self, title):
        left, top, right = title
        self.x.click(right - 12, top + 11)

    def type(self, text):
        self.x.type(text)

    def save(self, name):
        path = self.folder / f"{name}.png"
        self.shot().save_png(path)
        return path

    # ------------------------------------------------------------------ the main window's parts

    def menu(self, top, item):
        """Chooses a menu item as an operator does: a click on the first menu, arrows to the
        menu and the item (separators and hidden items are skipped by the menu itself), Enter.
        A menu reached with an arrow opens with its first item chosen; a clicked one with none."""
        self.x.click(self.main.x + 60, self.main.y + 10)
        time.sleep(0.3)
        keys = ["Right"] * top + ["Down"] * (item + 1 if top == 0 else item) + ["Return"]
        self.key(*keys)

    def focused_on_main(self):
        return self.x.focused_window() == self.main.id

    def check_sale_screen_focus(self, when, before=None, same=True):
        """The sale screen answers its own letter: "O" shows the key help over the ticket and
        "O" again hides it, back to the screen before (or to `before`); with `same` false the
        screen only has to change back from the key help."""
        if not self.focused_on_main():
            raise Failure(f"{when}: the main window does not have the keyboard focus "
                          f"(the focus is on {self.x.focused_window()})")
        before = before or self.settle()
        self.key("o")
        try:
            self.wait_change(before, "the key help to show", minimum=WINDOW_CHANGE, timeout=8)
        except Failure:
            raise Failure(f"{when}: the sale screen does not have the focus (\"O\" shows no key help)")
        shown = self.shot()
        self.key("o")
        if not same:
            self.wait_change(shown, "the key help to hide", minimum=WINDOW_CHANGE, timeout=8)
            return
        try:
            wait_for("the key help to hide", lambda: self.changed(before)[1] < SMALL_CHANGE, 8)
        except Failure:
            raise Failure(f"{when}: the screen differs from the sale screen alone after \"O\" \"O\" "
                          f"{self.changed(before)}")

    # ------------------------------------------------------------------ the server's books

    def last_ticket(self):
        rows = self.t.query("SELECT MAX(NUMERO_TICKET) FROM JUGADAS WHERE CODIGO_VENDEDOR = '000101'")
        return rows[0][0] or 0

    def ticket(self, number):
        rows = self.t.query("SELECT NUMERO_SERIAL, STATUS_TICKET, CODIGO_LOTERIA, NUMERO, MONTO_JUGADO, "
                            "MONTO_PREMIO FROM JUGADAS WHERE CODIGO_USUARIO = '00010101' AND NUMERO_TICKET = ?",
                            number)
        if not rows:
            raise Failure(f"ticket {number} is not on the server")
        return rows

    # ------------------------------------------------------------------ common flows

    def set_clock(self, time_of_day):
        """The house sets the server clock to today at `time_of_day` (zentavo-banca clock); the
        server reads the setting once a second."""
        day = datetime.datetime.strptime(self.today, "%Y%m%d").strftime("%Y-%m-%d")
        self.t.banca("clock", "fixed", f"{day} {time_of_day}")
        time.sleep(1.5)

    def sell(self, animal, amount, product="l"):
        """A keyboard sale: a product's key (L: the next LOTTO ACTIVO draw), the number, Enter,
        the amount, Enter, F12. Returns the number of the ticket the server recorded."""
        before_ticket = self.last_ticket()
        self.key(product)
        self.type(animal)
        self.key("Return")
        self.type(amount)
        self.key("Return")
        time.sleep(0.3)
        self.key("F12")
        number = wait_for("the server to record the ticket",
                          lambda: (self.last_ticket() > before_ticket and self.last_ticket()) or None, 15)
        return number


# ---------------------------------------------------------------------------------- scenarios

SCENARIOS = []
POSTGRESQL_ONLY = set()


def scenario(group, needs=None, postgresql_only=False):
    """A scenario of a group; `needs` names the behaviour it waits for when it is pending;
    `postgresql_only`: it runs only against the server on PostgreSQL (--store postgresql)."""

    def register(function):
        SCENARIOS.append((group, function.__name__, needs, function))
        if postgresql_only:
            POSTGRESQL_ONLY.add(function.__name__)
        return function

    return register


@scenario("sale")
@scenario("windows")
def first_login_binds_the_machine(op):
    x, t = op.x, op.t
    op.main = t.main_window()
    wait_for("the login window", lambda: "Version" in t.main_window().name, 20)
    op.main = t.main_window()
    # The server clock of the run: today at 10:00, while the 12 PM draws are open. The demo server
    # applies the house's clock setting while it runs.
    op.set_clock("10:00:00")
    # The address lookup's notice (white on blue) stands for two seconds; then the password.
    wait_for("the login's notice to go", lambda: not op.notice_shown(op.settle()), 10)
    if op.pictures:
        op.pictures_login = op.shot()
    assert not t.query("SELECT 1 FROM REGISTROS_USUARIOS WHERE CODIGO_USUARIO = '00010101'"), \
        "a fresh demo has no binding"
    op.type("CLAVE01")
    op.key("Return")
    box = t.wait_dialog(".", 20)  # "ATENCION: EL USUARIO NO ESTA REGISTRADO SERIAL =..."
    rows = wait_for("the binding on the server", lambda: t.query(
        "SELECT SERIAL FROM REGISTROS_USUARIOS WHERE CODIGO_USUARIO = '00010101'"), 10)
    serial = rows[0][0]
    if len(serial) != 11 or not serial.isdigit():
        raise Failure(f"the machine serial {serial!r} is not 11 digits")
    op.key("Return")  # the message box's OK
    wait_for("the message box to close", lambda: box.id not in [w.id for w in t.dialogs()] or None)
    op.key("Return")  # "Conectar" once more
    # After the login the sale screen polls the bank's messages: the demo has one unread.
    message = t.wait_dialog("TAQ22", 30)
    op.key("Escape")
    wait_for("the bank's message to close", lambda: message.id not in [w.id for w in t.dialogs()] or None)
    wait_for("the status caption", lambda: "RULET" in t.main_window().name and "CAJA" in t.main_window().name)
    read = t.query("SELECT COUNT(*) FROM MENSAJES_BANCA_CONTROL WHERE CODIGO_VENDEDOR = '000101' AND "
                   "STATUS_MENSAJE = 0")[0][0]
    if read != 0:
        raise Failure(f"{read} bank messages are still unread after they were shown")
    op.main = t.main_window()
    op.settle()
    op.calibrate()
    op.home = op.shot()


FOCUS = "the keyboard focus on the main window without a window manager"


@scenario("sale", needs=FOCUS)
@scenario("windows", needs=FOCUS)
def the_sale_screen_has_the_keyboard_after_the_login(op):
    """The main window fills the screen and has the focus; the sale screen answers its keys."""
    m = op.main
    if m.width < 1300 or m.height < 700:
        raise Failure(f"the main window is not maximised: {m}")
    op.check_sale_screen_focus("after the login", same=False)
    op.home = op.settle()
    if op.pictures:
        op.pictures_main = op.shot()


@scenario("sale", needs=FOCUS)
def sale_on_the_demo_printer(op):
    """Desk 00010101 prints on "WINDOW", the system printer: with no printer queue the demo's
    printer writes the ticket as a PDF file into C:/IMPRESORA."""
    before = set(op.t.printed_pdfs())
    number = op.sell("05", "100")
    pdf = wait_for("the printed ticket", lambda: next(iter(set(op.t.printed_pdfs()) - before), None), 15)
    rows = op.ticket(number)
    serial, status = rows[0][0], rows[0][1]
    if status != 0:
        raise Failure(f"ticket {number} has status {status} (1 is cancelled: the print failed)")
    # The server clock set while the terminal ran (10:00) ruled the sale: the next LOTTO ACTIVO
    # draw is the 12 PM one, and the ticket's time is 10:00.
    sold = op.t.query("SELECT HORA_JUGADA FROM JUGADAS WHERE CODIGO_USUARIO = '00010101' AND NUMERO_TICKET = ?",
                      number)[0][0]
    if rows[0][2] != "LA12" or str(sold) != "1000":
        raise Failure(f"ticket {number} was sold on {rows[0][2]} at {sold}, not on LA12 at 1000")
    time.sleep(0.5)
    text = pdf_text(pdf)
    if not re.search(rf"TICKET:{number}\s+SERIAL:{serial}\b", text) or "(LEON) X 100" not in text:
        raise Failure(f"the printed ticket does not show ticket {number}:\n{text}")
    op.tickets["printer"] = (number, serial, rows[0][2])
    op.printed_pdf = pdf


@scenario("sale", needs=FOCUS)
def sale_on_a_file_channel(op):
    """F7, the desk's print channel C:/TICKET.TXT typed in "Vigente", Enter ("Actualizar");
    the next sale is written to that file."""
    op.key("F7")
    time.sleep(1.0)
    op.settle()
    # The channel field: the sixth field of the parameters window.
    op.key(*(["Tab"] * 5))
    op.key("ctrl+a")
    op.type("C:/TICKET.TXT")
    op.key("Return")
    wait_for("the channel on the server", lambda: op.t.query(
        "SELECT 1 FROM usuarios_taquilla WHERE codigo_usuario = '00010101' AND puerto = 'C:/TICKET.TXT'"), 10)
    op.back_to_sale_screen()
    ticket_file = op.t.drive_c / "TICKET.TXT"
    number = op.sell("05", "50")
    wait_for("the ticket file", lambda: ticket_file.exists() and f"TICKET:{number}" in ticket_file.read_bytes()
             .decode("latin-1"), 15)
    rows = op.ticket(number)
    if rows[0][1] != 0:
        raise Failure(f"ticket {number} has status {rows[0][1]}")
    op.tickets["file"] = (number, rows[0][0], rows[0][2])


@scenario("sale", needs=FOCUS)
def cancellation_of_the_last_ticket(op):
    """A new sale (the next RULETA ACTIVA draw, still open at the server's 10:00); F3 proposes
    it; Enter looks it up, Enter on "ANULAR TICKET" cancels it. It comes before the payment, whose
    result moves the server clock past the 12 PM draws: the sale screen learns the new time only
    at its one-minute clock refresh."""
    number = op.sell("11", "20", product="a")
    op.settle()
    before = op.shot()
    op.key("F3")
    op.wait_change(before, "the cancellation window")
    op.settle()
    op.key("Return")  # the proposed ticket: look it up
    time.sleep(1.0)
    op.settle()
    op.key("Return")  # "ANULAR TICKET"
    wait_for("the cancellation on the server", lambda: op.ticket(number)[0][1] == 1, 10)
    op.tickets["cancelled"] = (number, None, None)


@scenario("sale", needs=FOCUS)
def duplication_of_a_ticket(op):
    """D opens the duplication window; the ticket sold on the file channel typed, Enter looks it
    up; "Duplicar Igual" copies its plays to the same draws (still open at the server's 10:00),
    "Procesar" (Tab, Space) hands them to the sale screen; F12 sells them: the new ticket holds the same play."""
    number, _, draw = op.tickets["file"]
    op.settle()
    before_ticket = op.last_ticket()
    windows = {w.id for w in op.t.windows()}
    op.key("d")
    dialog = wait_for("the duplication window", lambda: next(
        (w for w in op.t.windows() if w.id not in windows), None), 10)
    time.sleep(0.5)
    op.type(str(number))
    op.key("Return")
    region = (dialog.x, dialog.y, dialog.width, dialog.height)
    op.click_label("Igual", region, 'its "Duplicar Igual" button')
    time.sleep(0.5)
    op.save("duplication")
    # "Duplicar Igual" leaves the keyboard in the new amount's field (empty: the amounts stay);
    # its neighbour is "Procesar".
    op.key("Tab", "space")
    wait_for("the duplication window to close", lambda: dialog.id not in {w.id for w in op.t.windows()} or None, 10)
    time.sleep(0.5)
    op.key("F12")
    copy = wait_for("the server to record the ticket",
                    lambda: (op.last_ticket() > before_ticket and op.last_ticket()) or None, 15)
    plays = [(r[2], r[3], r[4], r[1]) for r in op.ticket(copy)]
    if plays != [(draw, "05", 50, 0)]:
        raise Failure(f"ticket {copy} holds {plays}, not the play of ticket {number}: {draw}, 05 x 50")
    op.tickets["duplicated"] = (number, None, None)


@scenario("sale", needs=FOCUS, postgresql_only=True)
def a_sale_after_the_database_restarted(op):
    """PostgreSQL restarts under the front end (tools/pg-cluster restart: its sessions are ended)
    while the server clock is still 10:00; the sale typed next goes on: the ping before the ticket
    finds the link lost, the desk logs in again by itself, and the ticket is recorded once with
    its one play; any other number taken since the restart is cancelled."""
    op.settle()
    before = op.last_ticket()
    op.t.central.restart_database()
    number = op.sell("07", "10")
    rows = op.ticket(number)
    if [(r[1], r[3], r[4]) for r in rows] != [(0, "07", 10)]:
        raise Failure(f"ticket {number} holds {[(r[1], r[2], r[3], r[4]) for r in rows]}, not the one play 07 x 10")
    others = op.t.query("SELECT NUMERO_TICKET, STATUS_TICKET FROM JUGADAS WHERE CODIGO_USUARIO = '00010101' AND "
                        "NUMERO_TICKET > ? AND NUMERO_TICKET <> ?", before, number)
    if any(status != 1 for _, status in others):
        raise Failure(f"besides ticket {number}, tickets {others} stand after the restart")


def ticket_code_on(op, pdf):
    """The code under a printed ticket, read back from its PDF page as a scanner reads the paper:
    the page rendered at 200 dpi (pdftoppm), its CODE128 barcode decoded (zbarimg)."""
    page = op.folder / "ticket-code"
    subprocess.run(["pdftoppm", "-png", "-r", "200", "-f", "1", "-l", "1", "-singlefile", str(pdf), str(page)],
                   check=True, timeout=60)
    read = subprocess.run(["zbarimg", "--raw", "-q", "-Sdisable", "-Scode128.enable", f"{page}.png"],
                          capture_output=True, text=True, timeout=60)
    return read.stdout.strip()


@scenario("sale", needs=FOCUS)
def the_printed_ticket_code_reads_back(op):
    """The barcode under the ticket printed on the demo's printer holds the ticket: form 0, the
    agency 000101, desk 01, the sale date, the ticket number and serial, a check digit."""
    number, serial, _ = op.tickets["printer"]
    code = ticket_code_on(op, op.printed_pdf)
    wanted = f"0{'000101'}{'01'}{op.today[2:]}{number:010d}{serial:04d}"  # form, agency, desk, ...
    if len(code) != 30 or not code.startswith(wanted):
        raise Failure(f"the barcode under ticket {number} reads {code!r}, not {wanted} and a check digit")
    op.ticket_code = code


@scenario("sale", needs=FOCUS)
def a_scan_on_the_sale_screen_is_no_play(op):
    """LOTTO ACTIVO chosen (L), the ticket's code scanned on the sale screen (a burst of digits
    and Enter, which run into the number and amount fields) is taken for no play: the status line
    says so, and the sale typed next holds only its own play."""
    op.settle()
    before_ticket = op.last_ticket()
    op.key("l")
    op.x.scan(op.ticket_code)
    m = op.main
    status_line = (m.x, m.y + m.height - 150, m.width, 150)
    wait_for("the status line to say a code was read", lambda: op.find_label("LEIDO", status_line), 8, 0.3)
    op.type("09")
    op.key("Return")
    op.type("10")
    op.key("Return")
    time.sleep(0.3)
    op.key("F12")
    number = wait_for("the server to record the ticket",
                      lambda: (op.last_ticket() > before_ticket and op.last_ticket()) or None, 15)
    rows = op.ticket(number)
    if len(rows) != 1 or rows[0][3] != "09":
        raise Failure(f"ticket {number} holds {[(r[2], r[3], r[4]) for r in rows]}, not the one play 09 x 10")


@scenario("sale", needs=FOCUS)
def payment_of_a_winning_ticket(op):
    """The server clock moves past the draw of the tickets sold on LEON (LOTTO ACTIVO 12 PM
    closes at 11:55), its result is posted (LEON, 05); F2, the ticket sold on the file channel and
    its serial typed, Enter on "Actualizar Pago". (The printed one is paid by its scanned code.)"""
    number, serial, draw = op.tickets["file"]
    op.set_clock("12:05:00")
    op.t.banca("result", op.today, draw, "05")
    prize = op.ticket(number)[0][5]
    if prize != 1500:
        raise Failure(f"ticket {number} won {prize}, not 30 x 50")
    op.settle()
    before = op.shot()
    op.key("F2")
    op.wait_change(before, "the payment window")
    op.settle()
    op.key("Return")  # the desk, proposed: on to the ticket
    op.type(str(number))
    op.key("Return")
    op.type(str(serial))
    op.key("Return")
    time.sleep(1.0)
    op.settle()
    op.key("Return")  # "Actualizar Pago"
    wait_for("the payment on the server", lambda: op.ticket(number)[0][1] == 3, 10)


@scenario("sale", needs=FOCUS)
def payment_of_a_scanned_ticket(op):
    """F2; the ticket's code scanned into the payment window fills the desk, the ticket and the
    serial and looks the ticket up; Enter on "Actualizar Pago" pays it."""
    number, serial, draw = op.tickets["printer"]
    op.settle()
    before = op.shot()
    op.key("F2")
    op.wait_change(before, "the payment window")
    op.settle()
    op.x.scan(op.ticket_code)
    time.sleep(1.0)
    op.settle()
    op.save("scan-in-the-payment-window")
    op.key("Return")  # "Actualizar Pago"
    wait_for("the payment on the server", lambda: op.ticket(number)[0][1] == 3, 10)


@scenario("sale", needs=FOCUS)
def a_report_printed(op):
    """F6, the lottery results of the day, printed on the desk's channel (C:/TICKET.TXT)."""
    op.settle()
    ticket_file = op.t.drive_c / "TICKET.TXT"
    stamp = ticket_file.stat().st_mtime if ticket_file.exists() else 0
    before = op.shot()
    op.key("F6")
    op.wait_change(before, "the results window")
    op.click_label("Imprimir", op.child_region(op.settle()))
    wait_for("the printed report", lambda: ticket_file.exists() and ticket_file.stat().st_mtime != stamp, 15)


def spanish_amount(value):
    """An amount as the terminal's regional settings show it: 1.234,50."""
    return f"{value:,.2f}".replace(",", " ").replace(".", ",").replace(" ", ".")


def answer_file_dialog(op, path, opened_by):
    """Opens the file dialog (`opened_by`), types `path` into its name field, Enter; checks that
    the dialog had the keyboard and that the main window has it back when it closes."""
    opened_by()
    dialog = op.t.wait_dialog("Guardar", 10)
    wait_for("the file dialog to have the keyboard", lambda: op.x.focused_window() == dialog.id, 5)
    time.sleep(0.3)
    op.save(f"file-dialog-{path.suffix[1:]}")
    op.key("ctrl+a")
    op.type(str(path))
    op.key("Return")
    wait_for("the file dialog to close", lambda: dialog.id not in {w.id for w in op.t.windows()} or None, 10)
    wait_for(f"the file {path.name}", lambda: path.exists() and path.stat().st_size > 0, 10)
    try:
        wait_for("the main window to have the keyboard", op.focused_on_main, 5)
    except Failure:
        raise Failure(f"after the file dialog the focus is on {op.x.focused_window()}, not the main window")


@scenario("sale", needs=FOCUS)
def a_report_saved_as_csv_and_pdf(op):
    """F4, the day's sales; Ctrl+S, a path typed in the file dialog, Enter: the CSV; a right click
    on the grid, "Guardar como PDF...", a path, Enter: the PDF. The report window keeps the
    keyboard after each dialog: Esc closes it."""
    op.settle()
    before = op.shot()
    op.key("F4")
    op.wait_change(before, "the sales window")
    screen = op.settle()
    region = op.child_region(screen)
    csv = op.folder / "ventas-del-dia.csv"
    answer_file_dialog(op, csv, lambda: op.key("ctrl+s"))
    # The day's valid tickets of the desk, summed by the server's books, as the grid shows them.
    sold, prizes = op.t.query("SELECT SUM(MONTO_JUGADO), SUM(MONTO_PREMIO) FROM JUGADAS WHERE "
                              "CODIGO_USUARIO = '00010101' AND FECHA_JUGADA = ? AND STATUS_TICKET <> 1", op.today)[0]
    day = datetime.datetime.strptime(op.today, "%Y%m%d").strftime("%d/%m/%Y")
    wanted = ["Fecha Jugada;Total Jugada;Total Premios;Num. Taquilla",
              f"{day};{spanish_amount(sold)};{spanish_amount(prizes)};01",
              f";{spanish_amount(sold)};{spanish_amount(prizes)};"]
    written = csv.read_bytes().decode("utf-8-sig").splitlines()
    if written != wanted:
        raise Failure(f"the CSV holds {written}, not {wanted}")

    # The grid: below the window's options, the lower part of the window.
    left, top, width, height = region
    grid = (left + width // 2, top + int(height * 0.75))
    pdf = op.folder / "ventas-del-dia.pdf"

    def from_the_menu():
        op.x.right_click(*grid)
        time.sleep(0.5)
        op.save("context-menu")
        op.click_label("PDF", (grid[0], grid[1] - 10, 400, 120), 'the menu item "Guardar como PDF..."')

    answer_file_dialog(op, pdf, from_the_menu)
    printed = pdf_text(pdf)
    if "Reporte de Ventas Resumidas" not in printed or not re.search(
            rf"01 {day[:6]}{day[8:]}\s+{spanish_amount(sold)[:-3]}\s+{spanish_amount(prizes)[:-3]}\n", printed):
        raise Failure(f"the PDF is not the day's sales report:\n{printed}")
    op.key("Escape")
    try:
        wait_for("the sale screen alone", lambda: op.sale_screen_alone(op.home), 8)
    except Failure:
        raise Failure("Esc after the file dialogs leaves the report window (or another frame) on the screen")


@scenario("sale", needs=FOCUS)
def the_desk_journal_of_the_day(op):
    """`zentavo --journal` (with `--demo` on the demo) prints the day: the login, the ticket printed on the demo's
    printer, the cancellation, the duplication and the payments made above; never the password
    typed."""
    done = subprocess.run(op.t.journal_command(), env=op.t.env, cwd=op.t.home / "work", capture_output=True,
                          text=True, timeout=30)
    journal = done.stdout
    (op.folder / "journal.txt").write_text(journal + done.stderr)
    if done.returncode != 0:
        raise Failure(f"zentavo --journal ended with {done.returncode}: {done.stderr.strip()}")
    day = f"{op.today[:4]}-{op.today[4:6]}-{op.today[6:]}"
    printed, serial, _ = op.tickets["printer"]
    wanted = [r"login user=00010101 desk=1 ",
              rf"submission ticket={printed} serial={serial} total=\S+ outcome=printed",
              rf"cancellation ticket={op.tickets['cancelled'][0]} .*outcome=cancelled",
              rf"duplication from_ticket={op.tickets['duplicated'][0]} plays=1",
              rf"payment ticket={op.tickets['file'][0]} .*outcome=paid",
              rf"payment ticket={printed} .*outcome=paid"]
    missing = [w for w in wanted if not re.search(rf"^{day} \d\d:\d\d:\d\d {w}", journal, re.M)]
    if missing:
        raise Failure(f"the journal lacks {missing}:\n{journal}")
    if "CLAVE01" in journal:
        raise Failure(f"the journal holds the password:\n{journal}")


# ------------------------------------------------------------------ every window, every way

# The child windows: name, F-key (or None), menu (top, item) or None, sale screen button (its
# caption as read on the screen) or None, and whether its exit button reads "Salir".
CHILD_WINDOWS = [
    ("A04_PAGA", "F2", (0, 1), "Pagar", True),
    ("A05_ANULA", "F3", (0, 2), "Anular", True),
    ("A10_PARAM", "F7", (0, 3), "metros", True),
    ("A01_ventas", "F4", (1, 0), "Ventas", True),
    ("a02_resultados", "F5", (1, 1), "Cuadre", True),
    ("A06_GANADORES", "F6", (1, 2), "Sorteos", True),
    ("BANCA20", "F11", (1, 3), "Estado", False),
    ("TAQ23", None, (2, 0), "Msg", True),
    ("TAQ20", None, (3, 1), None, False),
    ("A03_TICKETS", "k", None, "Tickets", True),
    ("A00_TAK_CUADRE", None, None, "Cajas", False),
]
# A word each window shows (read by OCR) that tells it from the others reached the same way; a
# tuple gives words of which one is enough.
LABELS = {"A04_PAGA": ("PAGO", "otra"), "A05_ANULA": "ULTIMO", "A10_PARAM": "Vigente", "A01_ventas": "Detallada",
          "a02_resultados": "Resumen", "A06_GANADORES": "Imprimir", "BANCA20": "Comentarios",
          "TAQ23": "Mensaje"}
# Windows that Esc does not close: the account statement's "X" is its cancel button with no action
# of its own, the window closes with its title-bar close box.
WITHOUT_ESCAPE = {"BANCA20"}
# Modal windows: name, menu (top, item), sale screen button; the name starts their caption.
MODAL_WINDOWS = [("TAQ25", (2, 1), "Enviar"), ("TAQ24", (2, 2), None)]


class Trial:
    """Opens and closes windows, one way after the other, and collects what went wrong."""

    def __init__(self, op):
        self.op = op
        self.faults = []

    def cycle(self, name, what, open_it, close_it, modal=False, identify=False):
        op = self.op
        if op.broken:
            self.faults.append(f"{what}: not tried, the sale screen could not be brought back")
            return
        before = op.home
        try:
            windows = {w.id for w in op.t.windows()}
            open_it()
            if modal:
                dialog = wait_for(f"{what} to open", lambda: next(
                    (w for w in op.t.windows() if w.id not in windows), None), 10)
                if not dialog.name.startswith(name):
                    raise Failure(f"the window {dialog.name!r} opened instead")
            else:
                op.wait_change(before, f"{what} to open")
            screen = op.settle()
            if not modal and not (op.folder / f"window-{name}.png").exists():
                # What the window showed, the first time it opened (to compare two stores by eye).
                screen.save_png(op.folder / f"window-{name}.png")
            if not modal and identify and LABELS.get(name):
                if not op.find_label(LABELS[name], op.child_region(screen), screen):
                    raise Failure(f"the window that opened is not {name} (no \"{LABELS[name]}\" in it)")
            close_it(screen)
            if modal:
                wait_for(f"{what} to close", lambda: dialog.id not in {w.id for w in op.t.windows()} or None, 10)
            try:
                wait_for("the sale screen alone", lambda: op.sale_screen_alone(before), 8)
            except Failure:
                raise Failure(f"a frame or window is left on the screen (changed: {op.changed(before, red_too=False)})")
            op.check_sale_screen_focus("afterwards", same=False)
            op.home = op.settle()
        except Failure as fault:
            picture = op.save("failed-" + re.sub(r"[^A-Za-z0-9]+", "-", what))
            self.faults.append(f"{what}: {fault} [{picture.name}]")
            print(f"        {what}: {fault}", flush=True)
            op.recover()

    def done(self):
        if self.faults:
            raise Failure(f"{len(self.faults)} of the ways went wrong:\n          " + "\n          ".join(self.faults))


def close_with_escape(op):
    return lambda screen: op.key("Escape")


def close_with_close_box(op):
    def close(screen):
        title = op.active_title_bar(screen)
        if not title:
            raise Failure("the window has no active title bar with a close box")
        op.click_close_box(title)
    return close


def close_with_salir(op):
    return lambda screen: op.click_label("Salir", op.child_region(screen), "its \"Salir\" button")


def sale_screen_buttons(op):
    """The sale screen's buttons, found once by their captions."""
    if not getattr(op, "buttons", None):
        m = op.main
        strip = (m.x, m.y, m.width, 130)
        shot = op.home
        op.buttons = {}
        for word in {w[3] for w in CHILD_WINDOWS if w[3]} | {w[2] for w in MODAL_WINDOWS if w[2]}:
            found = op.find_label(word, strip, shot)
            if not found:
                raise Failure(f"the sale screen's button \"{word}\" is not on the screen")
            op.buttons[word] = found
    return op.buttons


@scenario("sale", needs=FOCUS)
def the_report_windows_after_the_day(op):
    """After the day's sales, cancellation, duplication and payments, every report window opens
    without a message (a statement the server refused would show one) and closes; what each
    showed is kept as report-<name>.png, to compare the two stores by eye."""
    trial = Trial(op)
    buttons = sale_screen_buttons(op)
    reports = [("A01_ventas", "F4"), ("a02_resultados", "F5"), ("A06_GANADORES", "F6"), ("BANCA20", "F11"),
               ("A03_TICKETS", "k"), ("A00_TAK_CUADRE", "Cajas")]
    for name, way in reports:
        def close(screen, name=name):
            screen.save_png(op.folder / f"report-{name}.png")
            if name in WITHOUT_ESCAPE:
                close_with_close_box(op)(screen)
            else:
                op.key("Escape")
        opener = (lambda b=way: op.x.click(*buttons[b])) if way in buttons else (lambda key=way: op.key(key))
        trial.cycle(name, f"{name} ({way})", opener, close)
    trial.done()


@scenario("windows", needs="the window life cycle: no frame left after Esc, focus back on the sale screen")
def windows_from_the_f_keys_closed_with_esc(op):
    trial = Trial(op)
    for name, key, _, _, _ in CHILD_WINDOWS:
        if name in WITHOUT_ESCAPE:
            # Esc does nothing there: its close box closes it.
            trial.cycle(name, f"{name} ({key}, close box)", lambda key=key: op.key(key), close_with_close_box(op))
        elif key:
            trial.cycle(name, f"{name} ({key}, Esc)", lambda key=key: op.key(key), close_with_escape(op))
    trial.done()


@scenario("windows", needs="the window life cycle: the frame's close box closes the window, focus back")
def windows_from_the_menus_closed_with_their_close_box(op):
    trial = Trial(op)
    for name, _, menu, _, _ in CHILD_WINDOWS:
        if menu and name != "TAQ23":  # TAQ23 has no close box
            trial.cycle(name, f"{name} (menu, close box)", lambda menu=menu: op.menu(*menu), close_with_close_box(op),
                        identify=True)
    for name, menu, _ in MODAL_WINDOWS:
        close = (lambda screen: op.key("alt+F4")) if op.x.window_manager else close_with_escape(op)
        trial.cycle(name, f"{name} (menu, {'the frame' if op.x.window_manager else 'Esc'})",
                    lambda menu=menu: op.menu(*menu), close, modal=True)
    trial.done()


@scenario("windows", needs="the window life cycle: the exit buttons close the frame, focus back")
def windows_from_the_buttons_closed_with_their_exit_button(op):
    trial = Trial(op)
    buttons = sale_screen_buttons(op)
    for name, _, _, button, salir in CHILD_WINDOWS:
        if button:
            close = close_with_salir(op) if salir else close_with_escape(op)
            trial.cycle(name, f"{name} (button, {'Salir' if salir else 'Esc'})",
                        lambda b=button: op.x.click(*buttons[b]), close)
    for name, _, button in MODAL_WINDOWS:
        if button:
            trial.cycle(name, f"{name} (button, Esc)", lambda b=button: op.x.click(*buttons[b]),
                        close_with_escape(op), modal=True)
    trial.done()


@scenario("windows", needs="the window life cycle: windows that close themselves leave no frame")
def windows_that_close_themselves(op):
    """A10_PARAM's "Actualizar" (Enter) and A06_GANADORES after printing close the window."""
    trial = Trial(op)
    trial.cycle("A10_PARAM", "A10_PARAM (F7, Actualizar)", lambda: op.key("F7"), lambda screen: op.key("Return"))
    trial.cycle("A06_GANADORES", "A06_GANADORES (F6, Imprimir)", lambda: op.key("F6"),
                lambda screen: op.click_label("Imprimir", op.child_region(screen)))
    trial.done()


@scenario("windows", needs="single windows: opening a loaded window brings it forward")
def a_window_opened_twice_is_one_window(op):
    trial = Trial(op)
    trial.cycle("A04_PAGA", "A04_PAGA (F2 twice, one Esc)", lambda: op.key("F2", "F2"), close_with_escape(op))
    trial.cycle("A03_TICKETS", "A03_TICKETS (K twice, one Esc)", lambda: op.key("k", "k"), close_with_escape(op))
    trial.done()


@scenario("windows", needs="focus: after a message box the focus returns to the window")
def focus_after_a_message_box(op):
    """F2, Enter on the desk, Enter on an empty ticket: "INDIQUE NUMERO DE TICKET"; after its OK
    the payment window keeps the keyboard, and Esc closes it."""
    trial = Trial(op)

    def close(screen):
        op.key("Return", "Return")
        box = op.t.wait_dialog(".", 10)
        op.key("Return")
        wait_for("the message box to close", lambda: box.id not in {w.id for w in op.t.windows()} or None, 10)
        if not op.focused_on_main():
            raise Failure(f"after the message box the focus is on {op.x.focused_window()}, not the main window")
        op.key("Escape")

    trial.cycle("A04_PAGA", "A04_PAGA (F2, a message box, Esc)", lambda: op.key("F2"), close)
    trial.done()


# ---------------------------------------------------------------------------------- the run


TOOLS = ["Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "import", "convert", "tesseract", "pdftotext",
         "pdftoppm", "zbarimg"]


def run(args):
    missing = [tool for tool in TOOLS if not shutil.which(tool)]
    if missing:
        print(f"missing tools: {' '.join(missing)} (tools/setup installs them)")
        return 1
    build = Path(args.build).resolve()
    executable = build / "src" / "zentavo"
    banca = build / "banca" / "zentavo-banca"
    wm = args.wm == "openbox"
    folder = Path(args.out).resolve() / (f"e2e-{args.wm}-{args.group}" +
                                         ("" if args.store == "demo" else f"-{args.store}"))
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    pending = {name for name in (args.pending or "").split(",") if name}
    selected = [s for s in SCENARIOS if s[0] == args.group and (args.store == "postgresql" or s[1] not in POSTGRESQL_ONLY)]
    if args.only:
        only = set(args.only.split(",")) | {"first_login_binds_the_machine"}
        selected = [s for s in selected if s[1] in only]
    passed, failed, skipped = 0, 0, 0
    started = time.monotonic()
    central = None
    if args.store == "postgresql":
        try:
            central = PostgresCentral(banca, Path(__file__).resolve().parents[2], folder / "central")
        except Unavailable as why:
            print(f"SKIPPED e2e on PostgreSQL: {why}")
            return SKIPPED_STATUS
        print(f"the terminal logs in to zentavo-banca on {central.address}, serving from PostgreSQL", flush=True)
    display = None
    terminal = None
    try:
        display = Display(folder, wm)
        terminal = Terminal(executable, banca, display, folder / "home", central)
        op = Operator(display, terminal, folder)
        op.pictures = bool(args.pictures)
        op.pictures_login = op.pictures_main = None
        for _, name, needs, function in selected:
            if name in pending:
                print(f"SKIPPED {name}: waits for {needs or 'work not done yet'}", flush=True)
                skipped += 1
                continue
            if op.broken:
                # Once more (a message may have gone meanwhile) before the scenario is given up.
                op.broken = False
                if not op.recover():
                    print(f"FAILED  {name}: not run, the sale screen could not be brought back", flush=True)
                    failed += 1
                    continue
            begun = time.monotonic()
            try:
                function(op)
                print(f"passed  {name} ({time.monotonic() - begun:.1f} s)", flush=True)
                passed += 1
            except Exception as error:  # noqa: BLE001 - every fault of a scenario is its failure
                failed += 1
                print(f"FAILED  {name} ({time.monotonic() - begun:.1f} s): {error}", flush=True)
                if not isinstance(error, Failure):
                    traceback.print_exc()
                try:
                    print(f"        screenshot: {op.save('failed-' + name)}", flush=True)
                    print("        windows: " + repr(terminal.windows()), flush=True)
                except Exception as again:  # noqa: BLE001 - the screenshot is a courtesy
                    print(f"        no screenshot: {again}", flush=True)
                if name == "first_login_binds_the_machine":
                    break
                op.recover()
        if args.pictures and failed == 0:
            refresh_pictures(op, Path(args.pictures))
    finally:
        if terminal:
            terminal.close()
            (folder / "zentavo.log").write_text(terminal.log())
        if display:
            display.close()
        if central:
            central.close()
    print(f"e2e {args.wm} {args.group} {args.store}: {time.monotonic() - started:.0f} s")
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    return 0 if failed == 0 else 1


def refresh_pictures(op, docs):
    shots = docs / "screenshots"
    shots.mkdir(parents=True, exist_ok=True)
    if op.pictures_login:
        op.pictures_login.save_png(shots / "login-window.png")
    if op.pictures_main:
        op.pictures_main.save_png(shots / "main-window.png")
    pdf = getattr(op, "printed_pdf", None)
    if pdf:
        page = op.folder / "ticket-page"
        subprocess.run(["pdftoppm", "-png", "-r", "150", "-f", "1", "-l", "1", "-singlefile", str(pdf), str(page)],
                       check=True, timeout=60)
        subprocess.run(["convert", f"{page}.png", "-trim", "+repage", "-bordercolor", "white", "-border", "24",
                        str(shots / "printed-ticket.png")], check=True, timeout=60)


def main():
    # A stopped run still closes the terminal and the X server (the finally clauses).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--wm", choices=["openbox", "none"], required=True)
    parser.add_argument("--group", choices=["sale", "windows"], required=True)
    parser.add_argument("--store", choices=["demo", "postgresql"], default="demo")
    parser.add_argument("--out", default=".")
    parser.add_argument("--pending", default="")
    parser.add_argument("--pictures")
    parser.add_argument("--only", default="", help="run only these scenarios (comma-separated), after the login")
    return run(parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())
