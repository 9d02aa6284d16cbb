#!/usr/bin/python3
"""A clerk's counter work on the real Norvik_Client under Xvfb (no window manager) against the real
Norvik_Server --headless on loopback, driven by xdotool on the controls the till's screen map
(NORVIK_UI_MAP) shows:

A cash sale; then a sale whose first line is tapped open in the sale-line editor ("Item Details")
and its quantity changed on the keypad, put on a debtor's account through the payment form's
"Charge Acc." and the debtor chooser (searched by short name, selected, confirmed, a purchase order
number). The sale's header and lines, the debtor's balance and the invoice are checked in the DBF
files. The electronic journal from the sales menu opens on that charge sale, which is reprinted on
the receipt printer's file with the account's balance counted once; back on the cash sale, $4.95 is
moved from cash to the card on the Media Change page. Then the customer pays the invoice through
"Receive Invoice Payment": the balance, the invoice, the payment header and log, and its receipt;
the sales menu's "Debtor Browse" (the debtor lookup) shows the account paid off.
Last a layby: "Layby Acc.", a deposit, the frequent shopper found in the shopper chooser; the layby
header owing the rest, the deposit's sale and the layby receipt; then the rest paid through "Receive
Layby Payment" and that payment's receipt with the layby's items. Then the manager leaves the sales
form for Setup, where the departments page renames the department the sales made and the special
days page adds today at a 10 % surcharge, which the next sale carries. Last the cash-up: a second
charge sale paid in part in cash with a 5-cent rounding, the shift report from the sales menu and the Z
from the start screen, whose sales, Cash in Drawer and rounding count are the tally of the day.

usage: till_account_flow_test.py CLIENT SERVER SHOP_DATA"""

import datetime
import os
import re
import shutil
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from loopback import request  # noqa: E402
from xvfb_flow import (RECEIPT_TERMINAL, check, choose, click_cell, control_if, dbf_rows, fail, grid,  # noqa: E402
                       keypad, log_on_at_the_screen, past_log_on, pay_cash, read, run_flow, sell,
                       start_shop, start_till, terminal_folder, write)

CLIENT, SERVER, SHOP = sys.argv[1:4]
WAIT = 60  # seconds; only reached when something is broken
BAR = "\u00a6"
ACCOUNT, SHORT, ORDER = "500", "HARBOUR", "PO77"
SHOPPER = "12345"


def run(root, procs):
    def prepare(data):
        add_debtor(data)
        add_shopper(data)
    data, port, display = start_shop(SHOP, SERVER, root, WAIT, procs, prepare)
    # The debtor was appended beside the server: its indexes written anew.
    reindexed = request(port + 1, "REINDEX", WAIT)
    check(reindexed[-2].startswith(f"STAT{BAR}OK"), "the server rebuilt the general indexes")

    # Clerk 7 may change lines and sell on account, and prints the journal; the log-on screen.
    write(os.path.join(data, "Tillex.INI"), "[Credit]\r\nCardName1=VISA\r\n[Options]\r\nSimpleClerk=0\r\n"
          "[ClerkS]\r\n100    7=01100011111111111111\r\n[ClerkR]\r\n100    7=11111111111111\r\n")
    state, receipts = terminal_folder(root, data, RECEIPT_TERMINAL)
    till = start_till(CLIENT, root, state, data, display, port, WAIT, procs)
    till.await_window("Welcome", "the start screen")
    till.click("Welcome", "Main Screen")
    log_on_at_the_screen(till)

    # A cash sale first: the journal's charge sale is the last one.
    sell(till, "1002")
    pay_cash(till, "ID_Q5")

    # The second sale: 1001 tapped open in the line editor, its quantity 1 -> 3.
    sell(till, "1001")
    sell(till, "1002")
    click_cell(till, "Tillex", "ID_Sell", 1, column(till, "Description"))
    till.await_window("Item Details", "the line editor on 1001")
    till.click("Item Details", "CM_KeyQty")
    pad = till.await_window("Enter Quantity")
    till.click_rect(till.control(pad, "ID_NumEdit")["rect"])
    till.keys("ctrl+a")
    till.type("3")
    till.keys("Return")
    till.until(lambda: qty_shown(till.control(till.await_window("Item Details"), "ID_Qty")) == 3,
               "the line editor showing quantity 3")
    till.click("Item Details", "CM_Done")
    till.until(lambda: till.map()["active"] == "Tillex" and line_qty(till, 1) == 3, "line 1 at quantity 3")
    check(line_qty(till, 2) == 1, "line 2 unchanged")

    # On account: Charge Acc., the debtor found by short name, selected and confirmed.
    till.keys("F12")
    till.await_window("Receive Payment")
    till.click("Receive Payment", "CM_ChargePay")
    # A debtor sale asks for the clerk's ID.
    keypad(till, "Enter Clerk ID", "7")
    choose_debtor(till)
    till.await_window("Correct Debtor?")
    till.click("Correct Debtor?", "CM_Yes")
    keypad(till, "Please enter customer Purchase Order number", ORDER)
    till.await_window("Clerk Log On", "the log-on screen after the charge sale")
    till.click("Clerk Log On", "ClerkBtn0")
    till.await_window("Tillex", "the sales form after the charge sale")
    check_charge(data)

    # The electronic journal opens on the charge sale; Print reprints it.
    printed_before = read(receipts)
    till.keys("F1")
    till.click_item("Menu", "MenuList", "Electronic Journal")
    keypad(till, "Enter Clerk ID", "7")
    journal = till.await_window("Electronic Journal")
    check(till.control(journal, "DBText3").get("text", "").strip() == "CHG",
          "the journal opens on the charge sale")
    till.click("Electronic Journal", "CM_Print")
    reprint = till.until(lambda: reprinted(read(receipts), printed_before), "the charge sale reprinted")
    check(re.search(r"T O T A L +\$ +12\.45\r\n", reprint) is not None, "the reprint's total is $12.45")
    check("Acc Code: HARBOUR\r\n" in reprint and "Order No.   - PO77\r\n" in reprint,
          "the reprint names the account and the order")
    # The account owes the sale once: the balance read afresh already holds it.
    check(re.search(r"TOTAL OUTSTANDING +\$ +12\.45\r\n", reprint) is not None,
          "the reprint's outstanding balance is $12.45")
    media_change(till, data)
    till.click("Electronic Journal", "CM_OK")
    till.await_window("Tillex", "the sales form after the journal")

    # The customer pays the invoice: Total with no sale, "Receive Invoice Payment", the debtor, the
    # amount the keypad offers (the balance), cash, Process.
    printed_before = read(receipts)
    till.keys("F12")
    till.click("Misc Payment Operations", "Receive Invoice Payment")
    choose_debtor(till)
    pad = till.await_window("Enter Money")
    check(till.control(pad, "ID_NumEdit").get("text", "").strip() in ("12.45", "$12.45"),
          "the keypad offers the balance")
    till.click_rect(till.control(pad, "ID_NumEdit")["rect"])
    till.keys("Return")
    till.await_window("Receive Debtor Payment")
    till.click("Receive Debtor Payment", "ID_Q20")
    till.click("Receive Debtor Payment", "CM_MethodOK")
    confirm = till.await_window("Debtor Invoice Payment")
    check(till.control(confirm, "ID_Payment").get("text", "").strip() == "$12.45", "the confirmation shows $12.45")
    till.click("Debtor Invoice Payment", "&Process")
    receipt = till.until(lambda: payment_receipt(read(receipts), printed_before), "the payment's receipt")
    check(re.match(r" +Payment Received +\$ +12\.45\r\n", receipt) is not None
          and re.search(r"TOTAL OUTSTANDING +\$ +0\.00\r\n", receipt) is not None,
          "the payment's receipt: $12.45 received, nothing outstanding")
    check_payment(data)

    past_log_on(till, "Tillex", "the sales form after the payment")

    # The sales menu's debtor lookup shows the account paid off.
    till.keys("F1")
    till.click_item("Menu", "MenuList", "Debtor Browse")
    # No debtor is current after the payment: the lookup opens on its search.
    till.await_window("Debtor Lookup")
    choose_debtor(till, "Debtor Lookup", select=False)
    balance = till.control(till.await_window("Debtor Lookup"), "ID_CURRENTBAL").get("text", "").strip()
    check(balance in ("0.00", "$0.00", "0"), f"the lookup shows {SHORT} owing nothing ({balance!r})")
    till.click("Debtor Lookup", "CM_Select")
    till.await_window("Tillex", "the sales form after the lookup")

    # A layby: two items, "Layby Acc.", a $2.00 deposit, the frequent shopper found, paid in cash.
    sell(till, "1001")
    sell(till, "1002")
    till.keys("F12")
    till.await_window("Receive Payment")
    till.click("Receive Payment", "CM_Layby")
    pad = till.await_window("Layby Deposit")
    till.click_rect(till.control(pad, "ID_NumEdit")["rect"])
    till.keys("ctrl+a")
    till.type("2.00")
    till.keys("Return")
    till.await_window("Frequent Shoppers", "the shopper chooser")
    till.click("Frequent Shoppers", "ID_FAcc")
    typed_in(till, SHOPPER, "Frequent Shoppers")
    till.click("Frequent Shoppers", "CM_Find")
    till.until(lambda: any(c.get("text", "").strip() == SHOPPER and c["name"] != "ID_FAcc"
                           for c in till.await_window("Frequent Shoppers")["controls"]),
               f"the chooser on shopper {SHOPPER}")
    till.click("Frequent Shoppers", "CM_Select")
    till.await_window("Receive Layby Deposit")
    till.click("Receive Layby Deposit", "CM_MethodOK")
    till.until(lambda: laybys(data), "the layby booked")
    check_layby(data)
    till.until(lambda: re.search(r"Total Layby DEPOSIT +\$ +2\.00\r\n(?:.*\r\n)*? +LAY-BY AMOUNT +\$ +5\.45\r\n",
                                 read(receipts)), "the layby receipt: $2.00 deposit, $5.45 to pay")
    check(True, "the layby receipt printed with its deposit and the amount left")

    # The layby paid off: Total on the empty sale, "Receive Layby Payment", the shopper's layby,
    # Pay, the $5.45 owing in cash; its receipt names the layby and its items, cleared.
    past_log_on(till, "Tillex", "the sales form after the layby")
    till.keys("F12")
    till.click("Misc Payment Operations", "Receive Layby Payment")
    till.until(lambda: till.map()["active"] in ("Customer Layby Details", "Frequent Shoppers"),
               "the shopper's laybys or the shopper chooser")
    if till.map()["active"] == "Frequent Shoppers":
        till.click("Frequent Shoppers", "ID_FAcc")
        typed_in(till, SHOPPER, "Frequent Shoppers")
        till.click("Frequent Shoppers", "CM_Find")
        till.until(lambda: any(c.get("text", "").strip() == SHOPPER and c["name"] != "ID_FAcc"
                               for c in till.await_window("Frequent Shoppers")["controls"]),
                   f"the chooser on shopper {SHOPPER}")
        till.click("Frequent Shoppers", "CM_Select")
    till.click("Customer Layby Details", "Pay")
    pad = till.await_window("Layby Payment")
    till.click_rect(till.control(pad, "ID_NumEdit")["rect"])
    till.keys("ctrl+a")
    till.type("5.45")
    till.keys("Return")
    till.await_window("Receive Layby Payment")
    till.click("Receive Layby Payment", "CM_MethodOK")
    paid = lambda: re.search(r"Layby Number : \d+\r\n(?:.*\r\n)*?  Layby Details: \r\nFlat White +2\.50\r\n"
                             r"Blueberry Muffin +4\.95\r\n-{40}\r\n(?:.*\r\n)*? +Paid Today: +\$ +5\.45\r\n"
                             r"(?:.*\r\n)*? +Balance Owing: +\$ +0\.00\r\n(?:.*\r\n)*?Layby paid in full\r\n",
                             read(receipts))
    till.until(paid, "the layby payment's receipt: the layby, its two items, nothing owing")
    check(laybys(data) == [(SHOPPER, "7.45", "0.00")], f"the layby paid off ({laybys(data)})")

    # The manager names department 01 in Setup: Exit to the start screen, Setup, Items, Departments.
    past_log_on(till, "Tillex", "the sales form after the layby payment")
    till.keys("F1")
    till.click_item("Menu", "MenuList", "Exit")
    keypad(till, "Enter Clerk ID", "7")
    till.await_window("Welcome", "the start screen")
    name_department(till, data)
    special_day(till, data)

    # The next sale carries today's surcharge.
    till.click("Welcome", "Main Screen")
    log_on_at_the_screen(till)
    sell(till, "1002")
    pay_cash(till, "ID_Q10")
    surcharged = lambda: [(money(h["invtotal"]), money(h["surch_amt"])) for h in booked(data, "POSHEAD.DBF", "number")
                          if h["tr_type"] == "PUR" and h["number"] != "1"]
    got = till.until(surcharged, "the surcharged sale booked")
    check(got == [("5.45", "0.50")], f"the sale after the special day: $4.95 and a 10% surcharge of $0.50 ({got})")
    check(till.proc.poll() is None, "the till runs on")
    cash_up(till, data, receipts)


def cash_up(till, data, receipts):
    """A second charge sale (1001, $2.50), $2.48 of it paid in cash: $2.50 taken after the 5-cent
    rounding. Then the shift report from the sales menu and the Z from the start screen's Reports:
    their Cash in Drawer, the Z's rounding count and the shift report's sales equal the tally of the
    day's headers."""
    past_log_on(till, "Tillex", "the sales form for the second charge sale")
    sell(till, "1001")
    till.keys("F12")
    till.await_window("Receive Payment")
    till.click("Receive Payment", "CM_ChargePay")
    past_keypad(till, "Enter Clerk ID", "7", "Debtors")
    choose_debtor(till)
    till.await_window("Correct Debtor?")
    till.click("Correct Debtor?", "CM_Yes")
    keypad(till, "Please enter customer Purchase Order number", "PO78")
    till.await_window("Clerk Log On", "the log-on screen after the second charge sale")
    till.click("Clerk Log On", "ClerkBtn0")
    till.await_window("Tillex", "the sales form after the second charge sale")
    till.keys("F12")
    till.click("Misc Payment Operations", "Receive Invoice Payment")
    past_keypad(till, "Enter Clerk ID", "7", "Debtors")
    choose_debtor(till)
    pad = till.await_window("Enter Money")
    till.click_rect(till.control(pad, "ID_NumEdit")["rect"])
    till.keys("ctrl+a")
    till.type("2.48")
    till.keys("Return")
    till.await_window("Receive Debtor Payment")
    till.click("Receive Debtor Payment", "ID_Q5")
    till.click("Receive Debtor Payment", "CM_MethodOK")
    till.await_window("Debtor Invoice Payment")
    till.click("Debtor Invoice Payment", "&Process")
    pays = lambda: [(money(h["invtotal"]), money(h["cash_amt"]), money(h["change_amt"]))
                    for h in booked(data, "POSHEAD.DBF", "number") if h["tr_type"] == "PAY"][1:]
    got = till.until(pays, "the second payment booked")
    check(got == [("2.48", "5.00", "2.50")], f"$2.48 paid with $5.00: $2.50 change ({got})")
    # The tally from the day's headers: the sales, and the cash each sale or payment left in the drawer.
    heads = booked(data, "POSHEAD.DBF", "number")
    sales = sum(h["invtotal"] or 0 for h in heads if h["tr_type"] in ("PUR", "CHG", "LBY"))
    cash = sum((h["cash_amt"] or 0) - (h["change_amt"] or 0) - (h["cashout"] or 0)
               for h in heads if h["tr_type"] in ("PUR", "LBY", "LPY", "PAY"))
    tally = {"Net Sales": f"{sales:.2f}", "Cash in Drawer": f"{cash:.2f}"}
    check(tally == {"Net Sales": "33.05", "Cash in Drawer": "27.85"}, f"the day's tally ({tally})")

    # The shift report from the sales menu, its journal cleared.
    past_log_on(till, "Tillex", "the sales form for the shift report")
    before = read(receipts)
    till.keys("F1")
    till.click_item("Menu", "MenuList", "End of Shift")
    till.await_window("Are you Sure ?")
    till.click("Are you Sure ?", "CM_Yes")
    shift = till.until(lambda: re.search(r"\*+  SHIFT REPORT  \*+.*?Report for Trans\..*?\r\n",
                                         read(receipts)[len(before):], re.S), "the shift report printed").group(0)
    shown = {label: amount for label, amount in re.findall(r"^ +(Net Sales|Cash in Drawer) +\$ +(-?\d+\.\d\d)\r$",
                                                            shift, re.M)}
    check(shown == tally, f"the shift report's sales and drawer are the tally ({shown})")

    # The Z: the start screen's Reports, End of Day, printed and confirmed.
    past_log_on(till, "Tillex", "the sales form after the shift report")
    till.keys("F1")
    till.click_item("Menu", "MenuList", "Exit")
    past_keypad(till, "Enter Clerk ID", "7", "Welcome")
    till.await_window("Welcome", "the start screen for the Z")
    before = read(receipts)
    till.click("Welcome", "CM_Reports")
    past_keypad(till, "Enter Clerk ID", "7", "Menu")
    menu = till.await_shown("Menu", lambda w: any(i["text"] == "End of Day" for c in w["controls"]
                                                  for i in c.get("items", [])), "the Reports menu")
    day = next(i for c in menu["controls"] for i in c.get("items", []) if i["text"] == "End of Day")
    till.click_rect(day["rect"])
    till.await_window("Are you Sure ?")
    till.click("Are you Sure ?", "CM_Yes")
    till.await_window("Please Check", "the Z's question")
    till.click("Please Check", "CM_Yes")
    till.await_window("Welcome", "the start screen after the Z")
    z = till.until(lambda: re.search(r"SALES SUMMARY.*?END OF REPORT", read(receipts)[len(before):], re.S),
                   "the Z printed").group(0)
    rows = {label: (count, amount) for label, count, amount in
            re.findall(r"^(Net Sales|Cash in Drawer|Rounding) +(-?\d+) +(-?\d+\.\d\d)\r$", z, re.M)}
    check({label: rows.get(label, ("", ""))[1] for label in tally} == tally,
          f"the Z's sales and drawer are the tally and the shift report's ({rows})")
    # One rounding, counted once: the payment's 2 cents. The surcharged sale's 10 % of $4.95 comes
    # to 5.445, its line is charged 5.45 and its total is 5.45: nothing lies between them.
    check(rows.get("Rounding") == ("1", "0.02"), f"the Z counts each rounding once ({rows.get('Rounding')})")


def past_keypad(till, title, text, then):
    """The keypad titled title answered with text when it asks (a confirmed clerk is not asked
    again); then the window then."""
    till.until(lambda: any(w["title"] in (title, then) for w in till.windows()), f"«{title}» or «{then}»")
    if any(w["title"] == title for w in till.windows()):
        keypad(till, title, text)


def media_change(till, data):
    """Back to the cash sale; on the Media Change page $4.95 moved from Cash to VISA, Move Now: the
    sale's header holds it on the card, a memo header records the move."""
    title = "Electronic Journal"
    till.click(title, "RepeatButton1")
    till.until(lambda: till.control(till.await_window(title), "DBText3").get("text", "").strip() == "PUR",
               "the journal on the cash sale")
    tabs = till.control(till.await_window(title), "qt_tabwidget_tabbar")
    till.click_rect(next(i for i in tabs["items"] if i["text"] == "Media Change")["rect"])
    till.until(lambda: control_if(till, title, "CM_Move"), "the Media Change page")
    choose(till, title, "ID_MoveFrom", "Cash")
    choose(till, title, "ID_MoveTo", "VISA")
    till.click(title, "ID_MoveAmt")
    pad = till.await_window("Enter Money")
    till.click_rect(till.control(pad, "ID_NumEdit")["rect"])
    till.keys("ctrl+a")
    till.type("4.95")
    till.keys("Return")
    till.until(lambda: till.control(till.await_window(title), "ID_MoveAmt").get("text", "") == "$4.95",
               "the amount $4.95")
    till.click(title, "CM_Move")
    # The manager's gate.
    keypad(till, "Enter Clerk ID", "7")
    moved = lambda: [h for h in booked(data, "POSHEAD.DBF", "number") if h["number"] == "1"
                     and money(h["ccard1_amt"]) == "4.95"]
    head = till.until(moved, "the cash sale's $4.95 on VISA")[0]
    check((money(head["cash_amt"]), money(head["ccard1_amt"]), money(head["invtotal"]))
          == ("0.05", "4.95", "4.95"), "the cash sale's header: $0.05 cash, $4.95 VISA, total unchanged")
    memo = [(h["comment"], h["customer"]) for h in booked(data, "POSHEAD.DBF", "number")
            if h["comment"].startswith("MEDIA")]
    check(memo == [("MEDIA Cash>VISA 4.95", "1")], f"a memo header records the move ({memo})")


def name_department(till, data):
    """Setup, Items, Departments: a tap on department 01's description, its new name on the
    keyboard, Close Setup; the store's sales totals hold the name."""
    till.click("Welcome", "CM_Setup")
    keypad(till, "Enter Clerk ID", "7")
    till.click_item("General Store Setup", "SetupList", "Items")
    till.until(lambda: any(i["text"] == "Departments" for i in
                           (control_if(till, "General Store Setup", "SubList") or {}).get("items", [])),
               "the Items entries")
    till.click_item("General Store Setup", "SubList", "Departments")
    # The page opens inside the setup window.
    title = "General Store Setup"
    till.until(lambda: control_if(till, title, "ID_Grid"), "the department names")
    names = [(r["numbr"], r["descrip"]) for r in departments(data)]
    check(names == [("01", "Department 01")], f"the sales made department 01 under its default name ({names})")
    # A tap on its description: the keyboard offers the name; a new one typed over it.
    click_cell(till, title, "ID_Grid", 0, 1)
    pad = till.await_window("Enter Department Name")
    till.click_rect(till.control(pad, "ID_AlphaEdit")["rect"])
    till.keys("ctrl+a")
    till.type("COFFEE BAR")
    till.keys("Return")
    till.await_window(title, "the setup window after the name")
    # Closing the page posts the change.
    till.click_item(title, "SetupList", "Close Setup")
    till.await_window("Welcome", "the start screen after Setup")
    names = [(r["numbr"], r["descrip"]) for r in departments(data)]
    check(names == [("01", "COFFEE BAR")], f"TRSUM100.DBF names department 01 COFFEE BAR ({names})")


def special_day(till, data):
    """Setup, Price Modifiers, Special Days: a new day (every store, today) at 10 %; Close Setup
    posts it to SURCHRG.DBF."""
    till.click("Welcome", "CM_Setup")
    keypad(till, "Enter Clerk ID", "7")
    title = "General Store Setup"
    till.click_item(title, "SetupList", "Price Modifiers")
    till.until(lambda: any(i["text"] == "Special Days" for i in
                           (control_if(till, title, "SubList") or {}).get("items", [])),
               "the Price Modifiers entries")
    till.click_item(title, "SubList", "Special Days")
    till.until(lambda: control_if(till, title, "DBGrid1"), "the special days")
    till.click(title, "Insert")
    till.until(lambda: len(control_if(till, title, "DBGrid1").get("rowPlaces", [])) == 1, "the new day's row")
    click_cell(till, title, "DBGrid1", 0, 2)
    till.until(lambda: till.map()["modal"] not in ("", title), "the percentage keypad")
    pad = till.top()
    till.click_rect(till.control(pad, "ID_NumEdit")["rect"])
    till.keys("ctrl+a")
    till.type("10")
    till.keys("Return")
    till.await_window(title, "the setup window after the percentage")
    till.click_item(title, "SetupList", "Close Setup")
    till.await_window("Welcome", "the start screen after Setup")
    days = [(r["store"], r["date"], f"{r['perc']:.1f}") for r in dbf_rows(os.path.join(data, "SURCHRG.DBF"))
            if r["date"]]
    check(days == [("???", datetime.date.today(), "10.0")], f"SURCHRG.DBF: every store, today, 10 % ({days})")


def departments(data):
    """The department rows of the store's sales totals (category 1)."""
    return [r for r in dbf_rows(os.path.join(data, "TRSUM100.DBF")) if r["categ"] == "1"]


def laybys(data):
    return [(r["customer"], money(r["invtotal"]), money(r["owing"]))
            for r in booked(data, "LAYBYHED.DBF", "number")]


def check_layby(data):
    """The layby on the shopper owing the rest, its deposit header and lines."""
    check(laybys(data) == [(SHOPPER, "7.45", "5.45")], f"the layby owes $5.45 of $7.45 ({laybys(data)})")
    heads = [(h["number"], money(h["invtotal"]), money(h["cash_amt"]))
             for h in booked(data, "POSHEAD.DBF", "number") if h["tr_type"] == "LBY"]
    check(len(heads) == 1 and heads[0][2] == "2.00", f"one layby header with the $2.00 deposit ({heads})")
    lines = [r["code"] for r in booked(data, "POSLINE.DBF", "code") if r["trsnum"] == heads[0][0]]
    check(lines == ["1001", "1002"], f"the layby's lines ({lines})")


def add_shopper(data):
    """One frequent shopper in TRACKER.DBF (python3-dbf), card valid for a year."""
    import dbf
    t = dbf.Table(os.path.join(data, "TRACKER.DBF"))
    t.open(dbf.READ_WRITE)
    try:
        t.append({"accountnum": SHOPPER, "surname": "LEE", "firstname": "ANN",
                  "exp_date": datetime.date.today() + datetime.timedelta(days=365)})
    finally:
        t.close()


def choose_debtor(till, title="Debtors", select=True):
    """The debtor chooser: the short name on the Search page, Find Now, Select."""
    till.await_window(title, "the debtor chooser")
    till.click(title, "ID_FShortName")
    typed_in(till, SHORT, title)
    till.click(title, "CM_Find")
    # The Edit page, showing the debtor found, replaces the Search page.
    till.until(lambda: (control_if(till, title, "ID_SHRTNAME") or {}).get("text", "").strip() == SHORT,
               f"the chooser on {SHORT}")
    if select:
        till.click(title, "CM_Select")


def check_payment(data):
    """The payment booked once: the balance and the invoice paid off, a "PAY" header."""
    debtor = [(d["accountnum"], money(d["currentbal"])) for d in dbf_rows(os.path.join(data, "DEBTORS.DBF"))]
    check(debtor == [(ACCOUNT, "0.00")], f"the debtor's balance is $0.00 ({debtor})")
    invoices = [(i["tr_type"], money(i["invtotal"]), money(i["owing"]))
                for i in booked(data, "INVHEAD.DBF", "number")]
    check(invoices[0] == ("INV", "12.45", "0.00") and len(invoices) == 2,
          f"the invoice paid off, one payment row ({invoices})")
    pays = [(h["tr_type"], money(h["invtotal"]), h["debtor_acc"], money(h["cash_amt"]), money(h["change_amt"]))
            for h in booked(data, "POSHEAD.DBF", "number") if h["tr_type"] == "PAY"]
    check(pays == [("PAY", "12.45", ACCOUNT, "20.00", "7.55")],
          f"one payment header: $20.00 cash, $7.55 change ({pays})")
    log = [(r["invnumber"], money(r["amount"]), money(r["totalpay"]))
           for r in booked(data, "ARPAYLOG.DBF", "customer")]
    check(log == [("PAYMENT", "0.00", "12.45"), ("1", "12.45", "12.45")],
          f"the payment log: the payment and its share on invoice 1 ({log})")


def money(value):
    """A numeric field as text with two places; an empty field is 0."""
    return f"{value or 0:.2f}"


def add_debtor(data):
    """One charge customer in DEBTORS.DBF (python3-dbf), no balance, its account number
    right-justified as the till keeps it (python3-dbf writes texts left-justified: the field's bytes
    are set after); the server re-indexes."""
    import dbf
    path = os.path.join(data, "DEBTORS.DBF")
    t = dbf.Table(path)
    t.open(dbf.READ_WRITE)
    try:
        t.append({"shrtname": SHORT, "tname": "Harbour Hardware", "limit": 1000, "currentbal": 0,
                  "addr1": "1 Quay St", "city": "PORTVIEW"})
        rows = len(t)
    finally:
        t.close()
    with open(path, "r+b") as f:
        head = f.read(32)
        header, record = struct.unpack("<HH", head[8:12])
        offset = 1  # the deletion flag
        while True:
            field = f.read(32)
            if field[0] == 0x0D:
                fail("DEBTORS.DBF has no ACCOUNTNUM")
            if field[:11].rstrip(b"\0") == b"ACCOUNTNUM":
                break
            offset += field[16]
        f.seek(header + (rows - 1) * record + offset)
        f.write(ACCOUNT.rjust(field[16]).encode("cp1252"))


def column(till, title):
    """The sale grid's column headed title."""
    rows = grid(till, till.await_window("Tillex"))["rows"]
    for col, text in enumerate(rows[0]):
        if text.strip() == title:
            return col
    fail(f"no column {title!r} in {rows[0]}")


def line_qty(till, row):
    rows = grid(till, till.await_window("Tillex"))["rows"]
    return qty_shown({"text": rows[row][column(till, "Qty")]})


def qty_shown(control):
    try:
        return float(control.get("text", "").strip())
    except ValueError:
        return None


def typed_in(till, text, owner="Debtors"):
    """The alpha keyboard a touch-screen box of owner opens: text, Enter."""
    till.until(lambda: till.map()["modal"] not in ("", owner), "the keyboard")
    pad = till.top()
    entry = next(c for c in pad["controls"] if c["name"] in ("ID_AlphaEdit", "ID_NumEdit"))
    till.click_rect(entry["rect"])
    till.type(text)
    till.keys("Return")
    till.until(lambda: till.map()["modal"] == owner, "the keyboard closed")


def booked(data, table, key):
    """The table's rows that hold key: the server's re-index leaves one blank row in a table that
    had none (its safe pack), which is no booking."""
    return [r for r in dbf_rows(os.path.join(data, table)) if r[key]]


def check_charge(data):
    """The charge sale booked once: header CHG for $12.45 on the account, lines 1001 x3 and 1002,
    the balance and the invoice with its lines on the account."""
    heads = [(h["number"], h["tr_type"], f"{h['invtotal']:.2f}", h["debtor_acc"])
             for h in booked(data, "POSHEAD.DBF", "number")]
    check(heads == [("1", "PUR", "4.95", ""), ("2", "CHG", "12.45", ACCOUNT)],
          f"a cash sale and a charge sale on {ACCOUNT}, booked once ({heads})")
    lines = [(r["trsnum"], r["code"], f"{r['qty']:.0f}", f"{r['linetot']:.2f}")
             for r in booked(data, "POSLINE.DBF", "code")]
    check(lines[1:] == [("2", "1001", "3", "7.50"), ("2", "1002", "1", "4.95")],
          f"the charge sale's lines, 1001 at quantity 3 ({lines})")
    debtor = [(d["accountnum"], f"{d['currentbal']:.2f}") for d in dbf_rows(os.path.join(data, "DEBTORS.DBF"))]
    check(debtor == [(ACCOUNT, "12.45")], f"the debtor's balance is $12.45 ({debtor})")
    invoices = [(i["customer"], i["tr_type"], f"{i['invtotal']:.2f}", f"{i['owing']:.2f}", i["orderno"])
                for i in booked(data, "INVHEAD.DBF", "number")]
    check(invoices == [(ACCOUNT, "INV", "12.45", "12.45", ORDER)],
          f"one invoice owing $12.45 under the order number ({invoices})")
    items = [(i["itemcode"], f"{i['qty']:.0f}") for i in booked(data, "INVLINE.DBF", "itemcode")]
    check(items == [("1001", "3"), ("1002", "1")], f"the invoice's lines ({items})")


def reprinted(text, before):
    """The reprint printed after before, from its banner to its item count, once it is whole (the
    sale's own receipt may still be coming out when the reprint is asked for)."""
    if not text.startswith(before):
        fail("the receipt printer's file was rewritten")
    m = re.search(r"^- - - REPRINT on .*?Total Items : +\d+\r\n", text[len(before):], re.M | re.S)
    return m.group(0) if m else None


def payment_receipt(text, before):
    """The debtor payment's receipt printed after before, once whole to its outstanding balance."""
    m = re.search(r"^ +Payment Received .*?TOTAL OUTSTANDING +\$ +-?\d+\.\d\d\r\n", text[len(before):],
                  re.M | re.S)
    return m.group(0) if m else None


run_flow("norvik-account-", run, WAIT)
