#!/usr/bin/python3
"""A café's day on the real Norvik_Client under Xvfb (no window manager, as a kiosk till runs) against
the real Norvik_Server on loopback, driven as a person does: xdotool keys and clicks on the controls
that the till's screen map (NORVIK_UI_MAP) shows where they are.

Log on at the log-on screen (Options:SimpleClerk off), three cash sales, a VISA and cash split, a
refund, a line voided after moving the cursor, a sale parked under a name, Quit; then with
SimpleClerk on: log on at the keypad (Escape first), a paid sale and the next clerk prompt; then Fine
Dining without a table plan: one log-on, a line, Suspend without a table keeps it. Two identical
sales while the server does not answer are kept pending and booked, with their receipts, before the
next sale once it answers again. The till stays up
throughout, each sale is booked once, the voided line is the one shown, and the receipt
printer's port, mapped to a plain file, holds every receipt whole and in order.
Last the same till as a touch-only counter (taps, no key) with its frequent shoppers on the shopper
server: a pay-out of 12.50 through Cash Out is booked; Open Drawer without the right, the manager's
keypad given up with its Cancel key, is refused with a box and books nothing; the empty sale's menu
cancelled ends no sale (no clerk keypad), books nothing; the payment form of the shop shows no
room-charge button; a card payment with the card terminal on a pty that never answers, the wait's
Cancel tapped: the wait ends with a box that says so, the payment is back, nothing booked; a sale
cancelled with Options:CancelExplain and no reasons stored takes a reason typed on the keyboard and is
left; a shopper chosen on the shopper server; with that server stopped, the Shopper key says so and
clears the shopper; a line's editor closed with Done, the next item typed is a new line and Total opens
the payment.

usage: till_day_flow_test.py CLIENT SERVER SHOP_DATA SHOPPER"""

import os
import re
import select
import shutil
import signal
import subprocess
import sys
import threading
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from loopback import free_pair, request  # noqa: E402
from xvfb_flow import (check, checkout_head_row, checkout_line_row, checkout_scenario,  # noqa: E402
                       click_cell, control_if, dbf_rows, fail, grid, grid_focused, keypad, log_on_at_the_screen,
                       next_clerk, past_log_on, pay_cash, put_rows, read, run_flow, sale_lines, sell,
                       start_shop, start_till, tender_amount_fields, terminal_folder, write)

CLIENT, SERVER, SHOP, SHOPPER = sys.argv[1:5]
WAIT = 60  # seconds; only reached when something is broken
BAR = "\u00a6"


def run(root, procs):
    # The receipt printer of this terminal on LPT1, which Ports.ini maps to a plain file.
    data, port, display = start_shop(SHOP, SERVER, root, WAIT, procs)

    # The shared settings: a card tender, the clerk log-on screen.
    write(os.path.join(data, "Tillex.INI"), "[Credit]\r\nCardName1=VISA\r\n[Options]\r\nSimpleClerk=0\r\n"
          # Clerk 7's rights: refunds and changes to the sale among them, not a manager's.
          "[ClerkS]\r\n100    7=00100000110011000000\r\n")
    state, receipts = terminal_folder(root, data,
                                      "[Store]\r\nNumber=100\r\nTermID=001\r\nPLUNotFound=3\r\n"
          "[Print]\r\nPort1=PRCPT\r\nOutput1=Printer\r\n")
    till = start_till(CLIENT, root, state, data, display, port, WAIT, procs)
    till.await_window("Welcome", "the start screen")
    till.click("Welcome", "Main Screen")
    log_on_at_the_screen(till)
    check(till.proc.poll() is None, "the till runs on after the log-on screen closed")
    grid_focused(till, "after log-on")
    # An unknown code with Store:PLUNotFound 3: a box; closing it leaves the till up, the grid focused.
    till.type("9999")
    till.keys("Return")
    box = till.until(lambda: till.map()["modal"] not in ("", "Tillex") and till.map()["modal"],
                     "the not-found box")
    till.keys("Escape")
    till.until(lambda: till.map()["modal"] == "Tillex", "the box closed")
    check(till.proc.poll() is None, f"the till runs on after «{box}» closed")
    grid_focused(till, "after the box")

    # Three cash sales: tendered with the $10 key, exactly, and with $20.
    for codes, tender in ((["1001", "1002"], "ID_Q10"), (["1001"], None), (["1002", "1002"], "ID_Q20")):
        for code in codes:
            sell(till, code)
        pay_cash(till, tender)
    # A VISA and cash split.
    sell(till, "1001")
    sell(till, "1002")
    till.keys("F12")
    till.await_window("Receive Payment")
    till.click_item("Receive Payment", "ID_Pay", "VISA")
    till.until(lambda: till.map()["focus"] == "ID_CreditAmt", "the card amount")
    till.type("5.00")
    till.click_item("Receive Payment", "ID_Pay", "CASH")
    till.until(lambda: till.map()["focus"] == "ID_CashIn", "the cash amount")
    till.click("Receive Payment", "ID_Q5")
    till.click("Receive Payment", "CM_MethodOK")
    # No EFTPOS terminal on this till: the clerk confirms the card amount.
    till.await_window("Credit Card Confirmation")
    till.click("Credit Card Confirmation", "CM_Yes")
    next_clerk(till)

    # A refund: the Refund key after the clerk's own ID, one line, paid out in cash.
    till.click("Tillex", "SB_9")
    keypad(till, "Enter Clerk ID", "7")
    till.until(lambda: till.control(till.await_window("Tillex"), "RefundLabel"), "the refund mode")
    sell(till, "1002")
    till.keys("F12")
    till.await_window("Pay Refund")
    till.click("Pay Refund", "CM_MethodOK")
    next_clerk(till)

    # A line voided after moving the cursor up twice: the line shown current is the one deleted.
    for code in ("1001", "1002", "1001"):
        sell(till, code)
    till.keys("Up")
    # Escape gives the ID up: the cursor stays, and no "not valid" message.
    till.await_window("Enter Clerk ID")
    till.keys("Escape")
    till.until(lambda: till.map()["modal"] == "Tillex", "the keypad given up")
    check(current_row(till) == 4, "Escape on the keypad leaves the cursor on the entry row")
    message = till.control(till.await_window("Tillex"), "ID_Message").get("text", "")
    check("not valid" not in message, f"no password message after Escape ({message!r})")
    till.keys("Up")
    keypad(till, "Enter Clerk ID", "7")
    till.until(lambda: current_row(till) == 3, "the cursor on the third line")
    till.keys("Up")
    till.until(lambda: current_row(till) == 2, "the cursor on the second line")
    shown = grid(till, till.await_window("Tillex"))["rows"][2][2].strip()
    check(shown == "1002", "the second line is shown current")
    till.keys("Delete")
    till.until(lambda: sale_lines(till) == ["1001", "1001"], "the shown line deleted")
    pay_cash(till, "ID_Q5")

    # Park a sale under a name and resume it.
    sell(till, "1002")
    till.click("Tillex", "SB_11")
    keypad(till, "Name of suspended sale", "ANNA")
    next_clerk(till)
    check(sale_lines(till) == [], "the parked sale left the screen")

    # Leave the sales form through the manager menu, then Quit on the start screen.
    till.keys("F1")
    till.click_item("Menu", "MenuList", "Exit")
    keypad(till, "Enter Clerk ID", "7")
    till.await_window("Welcome", "the start screen again")
    till.click("Welcome", "Quit")
    till.await_window("Just Checking . . .")
    till.click("Just Checking . . .", "CM_Yes")
    try:
        rc = till.proc.wait(WAIT)
    except subprocess.TimeoutExpired:
        fail("Quit did not end the till")
    check(rc == 0, f"Quit ends the till with 0 (rc {rc})")
    check(till.status_log().rstrip().endswith("DM.FREE============+"),
          "the till freed its data module at Quit")

    # The same till with Options:SimpleClerk on: the clerk keypad instead of the log-on screen.
    put_rows(os.path.join(data, "Tillex.DBF"), {"Options:SimpleClerk": "1"})
    till.start()
    procs.append(till.proc)
    till.click("Welcome", "Main Screen")
    # Escape with no clerk current: the keypad asks again, afresh.
    entry = lambda: till.control(till.await_window("Enter Clerk ID"), "ID_NumEdit").get("text", "")
    till.click("Enter Clerk ID", "ID_NumEdit")
    till.type("1")
    till.until(lambda: entry() == "*", "a digit typed, masked")
    till.keys("Escape")
    till.until(lambda: entry() == "", "the keypad asking again")
    keypad(till, "Enter Clerk ID", "7")
    till.await_window("Tillex", "the sales form after the clerk keypad")
    grid_focused(till, "after the clerk keypad")
    sell(till, "1002")
    till.keys("F12")
    till.await_window("Receive Payment")
    till.click("Receive Payment", "ID_Q5")
    till.click("Receive Payment", "CM_MethodOK")
    # The next clerk is asked for on a keypad that shows and answers: no freeze after the sale.
    keypad(till, "Enter Clerk ID", "7")
    till.until(lambda: len(whole_receipts(read(receipts))) == 7, "the seventh receipt")
    till.await_window("Tillex", "the sales form for the next sale")
    grid_focused(till, "for the next sale")

    # The server does not answer while two identical sales are finalised: each is kept pending,
    # none lost; once it answers again the next sale books both first, in order, each with its
    # receipt.
    server = procs[0]
    for _ in range(2):
        sell(till, "1002")
        till.keys("F12")
        till.await_window("Receive Payment")
        till.click("Receive Payment", "ID_Q5")
        server.send_signal(signal.SIGSTOP)
        try:
            till.click("Receive Payment", "CM_MethodOK")
            till.await_window("Sale Not Finalised", "the question of the sale without a number")
        finally:
            server.send_signal(signal.SIGCONT)
        till.click("Sale Not Finalised", "CM_No")
        keypad(till, "Enter Clerk ID", "7")
        till.await_window("Tillex", "the sales form after a sale kept pending")
        grid_focused(till, "after a sale kept pending")
    check(len(whole_receipts(read(receipts))) == 7, "no receipt for the sales kept pending")
    sell(till, "1001")
    till.keys("F12")
    till.await_window("Receive Payment")
    till.click("Receive Payment", "ID_Q5")
    till.click("Receive Payment", "CM_MethodOK")
    keypad(till, "Enter Clerk ID", "7")
    till.until(lambda: len(whole_receipts(read(receipts))) == 10, "the tenth receipt")
    till.await_window("Tillex", "the sales form for the next sale")
    grid_focused(till, "for the next sale")
    sell(till, "1001")
    sigterm(till, "the till")

    # Fine Dining: after log-on the table plan asks for the table; the clerk takes T3 and sells on
    # it; Suspend parks the sale on T3 and brings the plan back, where T3 shows in use and opens
    # with its line again. Each time the covers asked for are given up with a tap on Cancel.
    put_rows(os.path.join(data, "Tillex.DBF"), {"Options:SimpleClerk": "0", "Reg:Industry": "1",
                                                "Options:GetCovers": "1"})
    made = request(port + 1, f"TABLE{BAR}100{BAR}NEW{BAR}T3{BAR}3{BAR} {BAR} {BAR}{BAR}0{BAR}", WAIT)
    check(made[-2].startswith(f"STAT{BAR}OK"), "table T3 made on the server")
    till.start()
    procs.append(till.proc)
    till.click("Welcome", "Main Screen")
    log_on_at_the_screen(till, "Select Active Table")
    till.click("Select Active Table", "T3 available")
    # Options:GetCovers asks for the table's covers; a tap on Cancel goes on to the sale.
    till.click("Covers", "CM_Cancel")
    grid_focused(till, "in Fine Dining on table T3")
    sell(till, "1001")
    till.click("Tillex", "SB_11")
    plan = past_log_on(till, "Select Active Table", "the table plan after Suspend")
    got = request(port + 1, f"TABLE{BAR}100{BAR}GET{BAR}T3", WAIT)
    row = next((line.split(BAR) for line in got if line.startswith(f"STORE{BAR}")), [])
    check(row[5:6] == ["U"], f"T3 is parked in use on the server ({got})")
    till.control(plan, "T3 U")
    till.click("Select Active Table", "T3 U")
    till.click("Covers", "CM_Cancel")
    grid_focused(till, "on table T3 again")
    check(sale_lines(till) == ["1001"], "T3 opens with its line")
    check(till.proc.poll() is None, "the Fine Dining till runs on")
    sigterm(till, "the Fine Dining till")
    check_books(data, read(receipts))
    touch_only(till, root, data, procs)


def start_shopper(root):
    """The shopper server headless beside the site server (config root/C) on ports of its own, which
    the till is given too: its process."""
    port = free_pair()
    os.environ["NORVIK_SHOPPER_PORT_BASE"] = str(port)
    proc = subprocess.Popen([SHOPPER, "--headless", "--config-dir", os.path.join(root, "C")],
                            env=dict(os.environ), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    said = b""
    while b"Serving " not in said or not said.endswith(b"\n"):
        ready, _, _ = select.select([proc.stdout], [], [], WAIT)
        chunk = os.read(proc.stdout.fileno(), 4096) if ready else b""
        if not chunk:
            fail("the shopper server did not come up")
        said += chunk
    return proc


SHOPPER_ACCOUNT = "12345"


def add_shopper(data):
    """One frequent shopper in TRACKER.DBF (python3-dbf), card valid for a year."""
    import datetime
    import dbf
    t = dbf.Table(os.path.join(data, "TRACKER.DBF"))
    t.open(dbf.READ_WRITE)
    try:
        t.append({"accountnum": SHOPPER_ACCOUNT, "surname": "LEE", "firstname": "ANN",
                  "exp_date": datetime.date.today() + datetime.timedelta(days=365)})
    finally:
        t.close()


def taps(till, title, names):
    """Taps the controls names of the window title in turn."""
    for name in names:
        till.click(title, name)


def tap_number(till, title, text):
    """The number pad asking title: text tapped key by key, then Accept."""
    till.await_window(title)
    taps(till, title, ["SB_Point" if c == "." else "SB_" + c for c in text] + ["CM_NumOK"])


def tap_text(till, title, text):
    """The keyboard asking title: text tapped key by key, then Enter."""
    till.await_window(title)
    taps(till, title, ["Key_" + c for c in text] + ["CM_Enter"])


def at_sales(till):
    """The sales form, past the clerk keypad that may ask after a drawer event."""
    till.until(lambda: till.map()["active"] in ("Tillex", "Enter Clerk ID"), "the sales form or the clerk keypad")
    if till.map()["active"] == "Enter Clerk ID":
        tap_number(till, "Enter Clerk ID", "7")
    till.await_window("Tillex", "the sales form")


def tap_sell(till, code):
    """The grid's keyboard button, the code tapped on the keyboard; waits for its line."""
    before = sale_lines(till)
    till.click("Tillex", "CM_Keyboard")
    tap_text(till, "Enter String", code)
    till.until(lambda: sale_lines(till) == before + [code], f"a line for {code}")


def touch_only(till, root, data, procs):
    """The till worked by taps alone (Options:TouchScreen is on by default)."""
    autotext = os.path.join(data, "AUTOTEXT.DBF")
    check(dbf_rows(autotext) == [], "no reasons stored")
    # Clerk 7 may pay out and cancel sales; frequent shoppers live on the shopper server, their
    # account typed whole (a card's starts at its first character).
    put_rows(os.path.join(data, "Tillex.DBF"),
             {"Options:SimpleClerk": "1", "Reg:Industry": "0", "Options:CancelExplain": "1",
              "Store:ShopLocal": "0", "Store:ShopServer": "127.0.0.1", "ClerkS:100    7": "00101000110111000000",
              "Options:FS Start": "1"})
    add_shopper(data)
    # The card terminal on COM4, a pty that takes the request and never answers.
    terminal = SilentTerminal()
    state = till.state
    write(os.path.join(state, "Ports.ini"),
          read(os.path.join(state, "Ports.ini")) + f"COM4={terminal.path}\r\n[DSR]\r\nCOM4=on\r\n")
    # The wait is long enough that only the Cancel ends it within the flow.
    put_rows(os.path.join(state, "TillexL.DBF"), {"Store:EFTPOS Port": "COM4", "Store:EFTPOS Timeout": "600"})
    shopper = start_shopper(root)
    procs.append(shopper)
    till.start()
    procs.append(till.proc)
    till.click("Welcome", "Main Screen")
    tap_number(till, "Enter Clerk ID", "7")
    till.await_window("Tillex", "the sales form of the touch till")

    # A pay-out: Total on the empty sale, "Pay Cash Out", the amount on the number pad.
    till.click("Tillex", "SB_12")
    till.click("Misc Payment Operations", "Pay Cash Out")
    till.click("Cash Out", "ECash")
    tap_number(till, "Amount", "12.50")
    till.until(lambda: till.control(till.await_window("Cash Out"), "ECash").get("text") == "12.50",
               "12.50 in the amount box")
    till.click("Cash Out", "OK")
    at_sales(till)
    heads = till.until(lambda: [h for h in dbf_rows(os.path.join(data, "POSHEAD.DBF")) if h["tr_type"] == "PO"],
                       "the pay-out booked")
    check([f"{h['cash_amt']:.2f}" for h in heads] == ["12.50"], "the pay-out of 12.50 is booked once")

    # Open Drawer without the right: the manager's keypad given up with a tap on its Cancel key;
    # the refusal says why, and nothing is booked.
    heads = len(dbf_rows(os.path.join(data, "POSHEAD.DBF")))
    till.click("Tillex", "SB_12")
    till.click("Misc Payment Operations", "Open Drawer")
    till.click("Enter Manager ID", "SpeedButton53")
    box = till.await_window("Contact Store Manager", "the refusal after the manager's keypad given up")
    check("not allowed to open the drawer" in " ".join(c.get("text", "") for c in box["controls"]),
          "the refusal says the clerk may not open the drawer")
    till.click("Contact Store Manager", "CM_Yes")
    till.until(lambda: till.map()["active"] in ("Tillex", "Misc Payment Operations", "Enter Clerk ID"),
               "the refusal closed")
    if till.map()["active"] == "Misc Payment Operations":
        till.click("Misc Payment Operations", "Cancel")
    at_sales(till)
    check(len(dbf_rows(os.path.join(data, "POSHEAD.DBF"))) == heads, "nothing booked for the drawer")

    # Total on the empty sale, the menu given up with a tap on Cancel: no sale ended, so the sales
    # form is back with the same clerk (no keypad) and nothing is booked.
    till.click("Tillex", "SB_12")
    till.click("Misc Payment Operations", "Cancel")
    till.until(lambda: till.map()["active"] in ("Tillex", "Enter Clerk ID"), "the menu closed")
    check(till.map()["active"] == "Tillex", "a cancelled menu asks for no clerk")
    check(len(dbf_rows(os.path.join(data, "POSHEAD.DBF"))) == heads, "nothing booked for a cancelled menu")

    # A shop's payment form: no room-charge button anywhere on it.
    tap_sell(till, "1001")
    till.click("Tillex", "SB_12")
    till.await_window("Receive Payment")
    check(control_if(till, "Receive Payment", "Pay using Room Charge") is None,
          "the shop's payment form shows no room-charge button")
    card_wait_cancelled(till, data, terminal)
    till.click("Receive Payment", "CM_MethodCancel")
    till.await_window("Tillex", "the sale back after the payment form")

    # The sale cancelled whole; its reason, with none stored, typed on the keyboard.
    till.click("Tillex", "SB_2")
    till.click("Cancel Sale Option", "CM_No")
    till.click("Are you sure?", "CM_Yes")
    till.click("Cancel Sale", "EReason")
    tap_text(till, "Reason for Cancel Sale", "SPILT")
    till.until(lambda: till.control(till.await_window("Cancel Sale"), "EReason").get("text") == "SPILT",
               "the reason in its box")
    till.click("Cancel Sale", "OK")
    at_sales(till)
    check(sale_lines(till) == [], "the cancelled sale left the screen")
    cancelled = till.until(lambda: [h for h in dbf_rows(os.path.join(data, "POSHEAD.DBF")) if h["tr_type"] == "C"],
                           "the cancelled sale journalled")
    check([h["comment"] for h in cancelled] == ["SPILT"], "the cancel journalled with its reason")
    check([(r["code"], r["reason"]) for r in dbf_rows(autotext)] == [(3, "SPILT")],
          "the reason kept for the next cancel")

    # A shopper chosen on the shopper server: the account tapped on the keyboard, Select.
    till.click("Tillex", "SB_10")
    till.await_window("Frequent Shoppers", "the shopper chooser")
    till.click("Frequent Shoppers", "ID_ScanAccount")
    till.until(lambda: till.map()["modal"] not in ("", "Frequent Shoppers"), "the keyboard")
    pad = till.top()["title"]
    taps(till, pad, ["Key_" + c for c in SHOPPER_ACCOUNT] + ["CM_Enter"])
    till.until(lambda: till.control(till.await_window("Frequent Shoppers"), "ID_ScanAccount").get("text")
               == SHOPPER_ACCOUNT, "the account in its box")
    till.click("Frequent Shoppers", "CM_ScanSelect")
    till.until(lambda: "Shopper : " in till.control(till.await_window("Tillex"), "ID_Message").get("text", ""),
               "the shopper current on the status line")

    # The shopper server stopped after start-up: the Shopper key says so and clears the shopper,
    # and the till answers on.
    shopper.terminate()
    shopper.wait(WAIT)
    till.click("Tillex", "SB_10")
    box = till.await_window("Sorry", "the shopper server's box")
    text = " ".join(c.get("text", "") for c in box["controls"])
    check("The Frequent Shopper server is not currently connected, so no frequent shopper transactions may be "
          "done at this time." in text, "the box says the shopper server is not connected")
    till.click("Sorry", "CM_Yes")
    till.await_window("Tillex", "the sales form after the box")
    message = till.control(till.await_window("Tillex"), "ID_Message").get("text", "")
    check("Shopper" not in message, f"the shopper cleared ({message!r})")
    tap_sell(till, "1002")
    # The line's editor tapped open on its code cell and closed with Done: the next item scanned
    # (typed into the grid) is a new line, and Total opens the payment.
    click_cell(till, "Tillex", "ID_Sell", 1, 2)
    till.await_window("Item Details", "the line editor on 1002")
    till.click("Item Details", "CM_Done")
    till.until(lambda: till.map()["active"] == "Tillex" and current_row(till) == 2,
               "the entry row current after the line editor")
    sell(till, "1001")
    check(sale_lines(till) == ["1002", "1001"], f"the scanned item is a new line ({sale_lines(till)})")
    till.click("Tillex", "SB_12")
    till.await_window("Receive Payment", "the payment after the line editor")
    till.click("Receive Payment", "CM_MethodCancel")
    till.await_window("Tillex", "the sale back after the payment form")
    check(till.proc.poll() is None, "the touch till answers on")
    sigterm(till, "the touch till")


class SilentTerminal:
    """A card terminal on a pty that reads what the till sends and never answers."""

    def __init__(self):
        self.master, slave = os.openpty()
        tty.setraw(slave)
        self.path = os.ttyname(slave)
        self.got = b""
        threading.Thread(target=self.drain, daemon=True).start()

    def drain(self):
        while True:
            try:
                chunk = os.read(self.master, 256)
            except OSError:
                return
            if not chunk:
                return
            self.got += chunk


def journals(state):
    """The sale journals not yet filed (the finalise folder's files)."""
    folder = os.path.join(state, "finalise")
    if not os.path.isdir(folder):
        return []
    return sorted(f for f in os.listdir(folder) if os.path.isfile(os.path.join(folder, f)))


def card_wait_cancelled(till, data, terminal):
    """The payment's card tapped, Due, OK: the terminal gets the purchase and stays silent; the
    wait's Cancel tapped ends the wait with a box that says so, and the payment is back with
    nothing booked."""
    heads = len(dbf_rows(os.path.join(data, "POSHEAD.DBF")))
    filed = journals(till.state)
    till.click_item("Receive Payment", "ID_Pay", "VISA")
    till.until(lambda: till.map()["focus"] == "ID_CreditAmt", "the card amount")
    till.click("Receive Payment", "CM_Due")
    amount = lambda: till.control(till.await_window("Receive Payment"), "ID_CreditAmt").get("text")
    till.until(lambda: amount() == "$2.50", "the amount due as the card's amount")
    till.click("Receive Payment", "CM_MethodOK")
    wait = till.await_window("Cadmus EFTPOS", "the wait for the card terminal")
    till.until(lambda: b"PUR," in terminal.got, "the purchase request on the terminal's line")
    till.click_rect(till.control(wait, "CM_Cancel")["rect"])
    box = till.await_window("Sorry", "the box that says the wait was cancelled")
    text = " ".join(c.get("text", "") for c in box["controls"])
    check("was cancelled" in text, "the box says the wait was cancelled")
    check(all(w["title"] != "Cadmus EFTPOS" for w in till.windows()), "the wait box is gone")
    till.click("Sorry", "CM_Yes")
    till.await_window("Receive Payment", "the payment dialog back after the cancelled wait")
    check(len(dbf_rows(os.path.join(data, "POSHEAD.DBF"))) == heads, "no sale booked for the cancelled card")
    check(journals(till.state) == filed, "no journal for the cancelled card")


def sigterm(till, which):
    """SIGTERM to the till: it ends with status 0."""
    till.proc.send_signal(signal.SIGTERM)
    try:
        rc = till.proc.wait(WAIT)
    except subprocess.TimeoutExpired:
        fail("SIGTERM did not end the till")
    check(rc == 0, f"SIGTERM ends {which} with 0 (rc {rc})")


def receipt_numbers(text):
    return [int(n) for n in re.findall(r"^Sale No\. +- +(\d+)\r$", text, re.M)]


def whole_receipts(text):
    """The receipts on the port's file that run whole from the heading to the item count, as
    (sale number, total text)."""
    found = []
    for part in text.split("Store : 100 -  Till 001\r\n")[1:]:
        m = re.search(r"\r\nSale No\. +- +(\d+)\r\nTax Invoice\r\n(?:.*\r\n)*?"
                      r" +(?:T O T A L|!!!!   R E F U N D)   \$ +(-?\d+\.\d\d)\r\n(?:.*\r\n)*?"
                      r"Total Items : +-?\d+\r\n", part)
        if m and part.count("Sale No.") == 1 and part.count("Total Items") == 1:
            found.append((int(m.group(1)), m.group(2)))
    return found


def check_books(data, receipts):
    """Each sale booked once with its lines; every receipt whole and in order on the port's file."""
    heads = dbf_rows(os.path.join(data, "POSHEAD.DBF"))
    numbers = [int(h["number"]) for h in heads]
    # The numbers the server handed out while the till no longer waited for them are skipped.
    check(len(numbers) == 10 and numbers[:7] == list(range(1, 8)) and numbers == sorted(set(numbers)),
          f"ten sales booked once each, in order ({numbers})")
    totals = [f"{h['invtotal']:.2f}" for h in heads]
    check(totals == ["7.45", "2.50", "9.90", "7.45", "-4.95", "5.00", "4.95", "4.95", "4.95", "2.50"],
          f"the sales' totals ({totals})")
    split = heads[3]
    check((f"{split['ccard1_amt']:.2f}", f"{split['cash_amt']:.2f}", f"{split['change_amt']:.2f}")
          == ("5.00", "5.00", "2.55"), "the split: $5.00 on VISA, $5.00 cash, $2.55 change")
    # The split books the rows the checkout books for its scenario without a window (and saledrv).
    table_heads, table_lines = checkout_scenario("SplitOnTheDayFlowItems")
    split_head = checkout_head_row(split, tender_amount_fields())
    check([split_head] == table_heads,
          f"the split's row is the checkout table's ({split_head} / {table_heads})")
    lines, split_lines = {}, []
    for line in dbf_rows(os.path.join(data, "POSLINE.DBF")):
        lines.setdefault(int(line["trsnum"]), []).append((line["code"], f"{line['qty']:.0f}"))
        if int(line["trsnum"]) == int(split["number"]):
            split_lines.append(checkout_line_row(line))
    check(split_lines == table_lines,
          f"the split's lines are the checkout table's ({split_lines} / {table_lines})")
    check(lines.get(5) == [("1002", "-1")], f"the refund's line ({lines.get(5)})")
    # The refund, too, books the rows the checkout books for its scenario.
    refund_heads, refund_lines = checkout_scenario("RefundOnTheDayFlowItems")
    refund_head = checkout_head_row(heads[4], tender_amount_fields())
    check([refund_head] == refund_heads,
          f"the refund's row is the checkout table's ({refund_head} / {refund_heads})")
    booked_refund = [checkout_line_row(line) for line in dbf_rows(os.path.join(data, "POSLINE.DBF"))
                     if int(line["trsnum"]) == int(heads[4]["number"])]
    check(booked_refund == refund_lines, f"the refund's lines are the checkout table's ({booked_refund})")
    check(lines.get(6) == [("1001", "1"), ("1001", "1")],
          f"the voided line is the one shown ({lines.get(6)})")
    parked = [(r["name"], r["code"]) for r in dbf_rows(os.path.join(data, "SUSP_100.DBF"))]
    # T3's sale stays parked: the till ended while it held the table again.
    check(parked == [("ANNA", "1002"), ("T3", "1001")], f"the parked sales kept under their names ({parked})")

    check(receipt_numbers(receipts) == numbers, "ten receipts in order on the port's file")
    check(whole_receipts(receipts) == list(zip(numbers, totals)),
          "every receipt whole, with its sale's total")


def current_row(till):
    """The grid's current row (the one drawn highlighted and the keys act on)."""
    return grid(till, till.await_window("Tillex"))["current"][0]


run_flow("norvik-day-", run, WAIT, keep="KEEP_DAY")
