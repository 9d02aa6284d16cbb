#!/usr/bin/python3
"""A manager's back office on the real Norvik_Client under Xvfb (no window manager) against the real
Norvik_Server --headless on loopback, driven by xdotool on the controls the till's screen map
(NORVIK_UI_MAP) shows:

Setup, "PLU Items": find item 1001, a new first price on the Prices page, Post, Done; the store's
item table (PLU__100.DBF) holds it, the server's push brings it into the till's item cache, and a
sale at the till sells 1001 at it. Then the start screen's Reports menu prints the clerk report and the best sellers by dollars for a
date range from yesterday to today on the receipt printer, whose port Ports.ini maps to a file.

usage: till_backoffice_flow_test.py CLIENT SERVER SHOP_DATA"""

import datetime
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from xvfb_flow import (RECEIPT_TERMINAL, cached_item, check, control_if, dbf_rows, fail, keypad,  # noqa: E402
                       log_on_at_the_screen, pay_cash, read, run_flow, sell, spin_text, start_shop,
                       start_till, terminal_folder, write)

CLIENT, SERVER, SHOP = sys.argv[1:4]
WAIT = 60  # seconds; only reached when something is broken
BAR = "\u00a6"
ITEM, OLD, NEW = "1001", "2.50", "3.75"
EDITOR = "Orbit 7 POS PLU Editor"


def run(root, procs):
    data, port, display = start_shop(SHOP, SERVER, root, WAIT, procs)

    # Clerk 7 sells, is a manager and runs every report; the clerk log-on screen.
    write(os.path.join(data, "Tillex.INI"), "[Options]\r\nSimpleClerk=0\r\n"
          "[ClerkS]\r\n100    7=00100000110011100000\r\n[ClerkR]\r\n100    7=11111111111111\r\n")
    state, receipts = terminal_folder(root, data, RECEIPT_TERMINAL)
    till = start_till(CLIENT, root, state, data, display, port, WAIT, procs)
    till.await_window("Welcome", "the start screen")
    check(price_in_table(data) == OLD, f"{ITEM} sells at {OLD} before the edit")

    edit_price(till, data)
    till.until(lambda: cached_price(state) == NEW, f"the server's push of {ITEM} into the till's item cache")
    check(True, f"the till's item cache holds {ITEM} at {NEW}")

    # A sale at the till: the edited item at its new price, and 1002 as it was.
    till.click("Welcome", "Main Screen")
    log_on_at_the_screen(till)
    sell(till, ITEM)
    sell(till, "1002")
    check(line_price(till, 1) == NEW, f"the sale's line for {ITEM} shows {NEW}")
    pay_cash(till, "ID_Q10")
    till.keys("F1")
    till.click_item("Menu", "MenuList", "Exit")
    keypad(till, "Enter Clerk ID", "7")
    till.await_window("Welcome", "the start screen again")
    heads = dbf_rows(os.path.join(data, "POSHEAD.DBF"))
    totals = [f"{h['invtotal']:.2f}" for h in heads]
    check(totals == ["8.70"], f"one sale booked at 3.75 + 4.95 ({totals})")
    lines = [(r["code"], f"{r['price']:.2f}") for r in dbf_rows(os.path.join(data, "POSLINE.DBF"))]
    check(lines == [(ITEM, NEW), ("1002", "4.95")], f"the sale's lines at their prices ({lines})")

    today = datetime.date.today()
    start = today - datetime.timedelta(days=1)
    clerk_report(till, receipts, start, today)
    best_sellers(till, receipts, start, today)
    check(till.proc.poll() is None, "the till runs on")


def price_in_table(data):
    rows = [r for r in dbf_rows(os.path.join(data, "PLU__100.DBF")) if r["plu_num"] == ITEM]
    return f"{rows[0]['price1']:.2f}" if len(rows) == 1 else None


def cached_price(state):
    """PRICE1 of the item in the till's item cache, once it is there."""
    price = cached_item(state, ITEM, "PRICE1")
    return None if price is None else f"{float(price):.2f}"


def edit_price(till, data):
    """Setup, Items, PLU Items; Find 1001; Prices; Price 1 on the keypad; Post; Done; Close Setup."""
    till.click("Welcome", "CM_Setup")
    keypad(till, "Enter Clerk ID", "7")
    till.click_item("General Store Setup", "SetupList", "Items")
    till.until(lambda: any(i["text"] == "PLU Items" for i in
                           (control_if(till, "General Store Setup", "SubList") or {}).get("items", [])),
               "the Items entries")
    till.click_item("General Store Setup", "SubList", "PLU Items")
    till.await_window(EDITOR, "the item editor")
    till.click(EDITOR, "NavFind")
    keypad(till, "Scan PLU number or ? for caption", ITEM)
    till.until(lambda: till.control(till.await_window(EDITOR), "PLU_NUM").get("text", "").strip() == ITEM,
               f"the editor on {ITEM}")
    tabs = till.control(till.await_window(EDITOR), "qt_tabwidget_tabbar")
    till.click_rect(next(i for i in tabs["items"] if i["text"] == "Prices")["rect"])
    price = till.until(lambda: control_if(till, EDITOR, "PRICE1"), "the Prices page")
    check(OLD in price.get("text", ""), f"Price 1 shows {OLD} ({price.get('text')!r})")
    till.click_rect(price["rect"])
    # The keypad offers the price as it stands: select it all and type the new one over it.
    pad = till.await_window("Enter Money")
    entry = till.control(pad, "ID_NumEdit")
    till.click_rect(entry["rect"])
    till.keys("ctrl+a")
    till.type(NEW)
    till.keys("Return")
    till.until(lambda: NEW in till.control(till.await_window(EDITOR), "PRICE1").get("text", ""),
               f"Price 1 showing {NEW}")
    till.click(EDITOR, "NavPost")
    till.until(lambda: price_in_table(data) == NEW, f"PRICE1 of {ITEM} posted to the item table")
    check(True, f"PLU__100.DBF holds {ITEM} at {NEW}")
    till.click(EDITOR, "Done")
    # The setup menu has the keys again once the editor closed.
    till.await_window("General Store Setup", "the setup menu after the editor")
    till.click_item("General Store Setup", "SetupList", "Close Setup")
    till.await_window("Welcome", "the start screen after Setup")


def line_price(till, row):
    """The unit price shown on the sale's row (the column the title row heads "$")."""
    rows = next(c for c in till.await_window("Tillex")["controls"] if c["name"] == "ID_Sell")["rows"]
    for col, title in enumerate(rows[0]):
        if title.strip() == "$":
            return f"{float(rows[row][col]):.2f}"
    fail(f"no price column in {rows[0]}")


def report_menu(till, caption):
    """The start screen's Reports, the manager's ID, then a tap on caption in the big menu."""
    till.click("Welcome", "CM_Reports")
    keypad(till, "Enter Clerk ID", "7")

    def has(w):
        return any(i["text"] == caption for c in w["controls"] for i in c.get("items", []))
    menu = till.await_shown("Menu", has, "the Reports menu")
    item = next(i for c in menu["controls"] for i in c.get("items", []) if i["text"] == caption)
    # A touch till (Options:TouchScreen, on by default): a tap on the line chooses it.
    till.click_rect(item["rect"])


def set_date(till, title, name, day):
    """Types a date into a date field as a person does: a double click selects the day (the field's
    first section), then the digits of day, month and year, each section moving on to the next
    when full; waits until the field shows it."""
    x, y, w, h = till.control(till.await_window(title), name)["rect"]
    till.xdo("mousemove", str(x + 8), str(y + h // 2), "click", "--repeat", "2", "1")
    till.type(day.strftime("%d%m%Y"))
    wanted = day.strftime("%d/%m/%Y")
    till.until(lambda: spin_text(till, title, name) == wanted, f"{name} showing {wanted}")


def printed(receipts, heading, count=1):
    """The report blocks on the printer's file from heading to END OF REPORT, once count are whole."""
    text = read(receipts)
    blocks = re.findall(re.escape(heading) + r".*?END OF REPORT", text, re.S)
    return blocks if len(blocks) >= count else None


def clerk_report(till, receipts, start, end):
    report_menu(till, "Clerk Report")
    title = "Clerk Report"
    till.await_window(title)
    set_date(till, title, "ID_StartDate", start)
    check(spin_text(till, title, "ID_EndDate") == end.strftime("%d/%m/%Y"), "the end date is today")
    till.click(title, "CM_PrnRPT")
    block = till.until(lambda: printed(receipts, "C L E R K    R E P O R T"), "the clerk report printed")[0]
    lines = block.split("\r\n")
    check(f"   From {start:%d/%m/%Y} to {end:%d/%m/%Y}" in lines, f"the report's range ({lines[1]})")
    check("Report for JOHN" in lines, "the report is JOHN's")
    check(any(re.fullmatch(r"  Gross Sales +2 +8\.70", line) for line in lines),
          f"JOHN's gross sales: 2 items, $8.70 ({lines[4:]})")
    till.click(title, "CM_DoneBW")
    till.await_window("Welcome", "the start screen after the clerk report")


def best_sellers(till, receipts, start, end):
    report_menu(till, "Best/Worst Selling Items")
    title = "Best Worst Report"
    till.await_window(title)
    tabs = next(c for c in till.await_window(title)["controls"]
                if c["name"] == "qt_tabwidget_tabbar" and any(i["text"] == "Date to Date Range" for i in c["items"]))
    till.click_rect(next(i for i in tabs["items"] if i["text"] == "Date to Date Range")["rect"])
    till.until(lambda: spin_text(till, title, "ID_BWStart"), "the date range page")
    set_date(till, title, "ID_BWStart", start)
    # A radio button takes a click on its mark or caption, not on the empty rest of its row.
    x, y, w, h = till.control(till.await_window(title), "Dollar")["rect"]
    till.xdo("mousemove", str(x + 8), str(y + h // 2), "click", "1")
    till.click(title, "CM_PrnBW")
    block = till.until(lambda: printed(receipts, "BEST SELLING PLU ITEMS - DATE TO DATE"),
                       "the best sellers printed")[0]
    lines = block.split("\r\n")
    check(f"   From {start:%d/%m/%y} To {end:%d/%m/%y}" in lines, f"the best sellers' range ({lines[1]})")
    ranked = [line.split()[0] + " " + line.split()[-1] for line in lines if re.match(r"^ *100[12] ", line)]
    # By dollars 1002 ($4.95) leads 1001 ($3.75); by quantity, one each, 1001 would lead as met first.
    check(ranked == ["1002 4.95", f"{ITEM} {NEW}"], f"the best sellers by dollars ({ranked})")
    till.click(title, "CM_DoneBW")
    till.await_window("Welcome", "the start screen after the best sellers")


run_flow("norvik-backoffice-", run, WAIT)
