#!/usr/bin/python3
"""Table service on the real Norvik_Client under Xvfb (no window manager) against the real
Norvik_Server --headless on loopback, driven by xdotool on the controls the till's screen map
(NORVIK_UI_MAP) shows.

A Fine Dining till: three lines on T1, parked; on the table plan T1 dragged onto T2, where the
transfer list leaves one muffin on T1 and moves the rest; then T2's bill split at the payment: the
muffin paid now, the coffee after. Each move is checked in the DBF files: the parked rows of both
tables, the transfer's memo row and the two sales with their lines, each booked once.

usage: till_tables_flow_test.py CLIENT SERVER SHOP_DATA"""

import os
import shutil
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from loopback import request  # noqa: E402
from xvfb_flow import (RECEIPT_TERMINAL, check, dbf_rows, fail, grid_focused, log_on_at_the_screen,  # noqa: E402
                       past_log_on, run_flow, sale_lines, sell, start_shop, start_till, terminal_folder,
                       write)

CLIENT, SERVER, SHOP = sys.argv[1:4]
WAIT = 60  # seconds; only reached when something is broken
BAR = "\u00a6"
PLAN = "Select Active Table"


def run(root, procs):
    data, port, display = start_shop(SHOP, SERVER, root, WAIT, procs)
    for n, table in enumerate(("T1", "T2"), 1):
        made = request(port + 1, f"TABLE{BAR}100{BAR}NEW{BAR}{table}{BAR}{n}{BAR} {BAR} {BAR}{BAR}0{BAR}", WAIT)
        check(made[-2].startswith(f"STAT{BAR}OK"), f"table {table} made on the server")

    # Fine Dining with the clerk log-on screen; clerk 7 may change the sale.
    write(os.path.join(data, "Tillex.INI"), "[Options]\r\nSimpleClerk=0\r\n[Reg]\r\nIndustry=1\r\n"
          "[ClerkS]\r\n100    7=00100000110011000000\r\n")
    state, receipts = terminal_folder(root, data, RECEIPT_TERMINAL)
    till = start_till(CLIENT, root, state, data, display, port, WAIT, procs)
    till.click("Welcome", "Main Screen")
    log_on_at_the_screen(till, PLAN)

    # T1's order, parked by Suspend.
    till.click(PLAN, "T1 available")
    grid_focused(till, "on table T1")
    for code in ("1001", "1002", "1002"):
        sell(till, code)
    till.click("Tillex", "SB_11")
    back_to_plan(till)
    parked = table_rows(data)
    check(parked == {"T1": ["1001", "1002", "1002"]}, f"T1's order parked ({parked})")

    # T1 dragged onto T2: every line listed to move; one muffin dragged back to stay on T1.
    plan = till.until(lambda: plan_with(till, "T1 U", "T2 available"), "T1 in use, T2 free on the plan")
    drag(till, till.control(plan, "T1 U")["rect"], till.control(plan, "T2 available")["rect"])
    moving = "Transfer Table Items"
    window = till.await_window(moving)
    check(till.control(window, "ID_PayNow").get("text") == "Transfer to T2", "the list that moves is T2's")
    check(till.control(window, "ID_PayLater").get("text") == "Leave on T1", "the list that stays is T1's")
    now = till.control(window, "ID_Now")
    check([row_desc(i) for i in now["items"]] == ["Flat White", "Blueberry Muffin", "Blueberry Muffin"],
          f"the three lines listed to move ({[row_desc(i) for i in now['items']]})")
    drag(till, now["items"][1]["rect"], till.control(window, "ID_Later")["rect"])
    till.until(lambda: [row_desc(i) for i in till.control(till.await_window(moving), "ID_Later")["items"]]
               == ["Blueberry Muffin"], "one muffin on the list that stays")
    till.click(moving, "CM_Accept")
    shown_plan(till, "the table plan after the transfer")
    till.until(lambda: table_rows(data) == {"T1": ["1002"], "T2": ["1001", "1002"]},
               "the moved lines parked on T2, the muffin left on T1")
    check(True, "T2 holds the moved lines, T1 the one left")
    memo = [(h["tr_type"], h["comment"], h["customer"]) for h in dbf_rows(os.path.join(data, "POSHEAD.DBF"))]
    check(memo == [("M", "T1", "T2")], f"the transfer's memo row, from T1 to T2 ({memo})")

    # T2's bill split at the payment: the muffin now, the coffee later.
    plan = till.until(lambda: plan_with(till, "T2 U"), "T2 in use on the plan")
    # The window system hands the keys back a moment after the list closed; wait for it.
    till.until(lambda: till.map()["active"] == PLAN, "the plan has the keys again once the transfer list closed")
    till.click_rect(till.control(plan, "T2 U")["rect"])
    grid_focused(till, "on table T2")
    check(sale_lines(till) == ["1001", "1002"], "T2 opens with the moved lines")
    till.keys("F12")
    till.await_window("Receive Payment")
    till.click("Receive Payment", "SB_Split")
    split = "Split Items from Bill"
    window = till.await_window(split)
    later = till.control(window, "ID_Later")
    check([row_desc(i) for i in later["items"]] == ["Flat White", "Blueberry Muffin"],
          f"both lines to pay later at first ({[row_desc(i) for i in later['items']]})")
    drag(till, later["items"][1]["rect"], till.control(window, "ID_Now")["rect"])
    till.until(lambda: [row_desc(i) for i in till.control(till.await_window(split), "ID_Now")["items"]]
               == ["Blueberry Muffin"], "the muffin to pay now")
    till.click(split, "CM_Accept")
    till.until(lambda: sale_value(till) == "4.95", "the payment of the muffin's $4.95")
    till.click("Receive Payment", "ID_Q5")
    till.click("Receive Payment", "CM_MethodOK")
    till.until(lambda: len(sales(data)) == 1, "the muffin's sale booked")
    # $5.00 for $4.95: the change is shown in a box the clerk closes.
    till.click("Give Change", "CM_Yes")
    # The payment goes on with the lines left to pay later.
    till.until(lambda: sale_value(till) == "2.50", "the payment of the coffee's $2.50")
    check(True, "the payment asks for the coffee's $2.50 next")
    till.click("Receive Payment", "CM_MethodOK")
    till.until(lambda: len(sales(data)) == 2, "the coffee's sale booked")

    booked = sales(data)
    check([total for total, _ in booked] == ["4.95", "2.50"], f"two sales: the muffin, then the coffee ({booked})")
    check([codes for _, codes in booked] == [["1002"], ["1001"]], f"each sale with its own line ({booked})")
    till.until(lambda: table_rows(data) == {"T1": ["1002"]}, "T2 free once its bill is paid")
    check(True, "T1 keeps the muffin left on it; T2 is free")
    check(till.proc.poll() is None, "the till runs on")
    # SIGTERM at the table plan: the end-of-sale cycle stops asking for tables and the till ends.
    till.proc.send_signal(signal.SIGTERM)
    try:
        rc = till.proc.wait(WAIT)
    except subprocess.TimeoutExpired:
        fail("SIGTERM did not end the till at the table plan")
    check(rc == 0, f"SIGTERM ends the till at the table plan with 0 (rc {rc})")


def back_to_plan(till):
    """After Suspend a Fine Dining till asks for the clerk, then shows the table plan."""
    return past_log_on(till, PLAN, "the table plan")


def shown_plan(till, what="the table plan"):
    """The table plan once it is the modal window: without a window manager nothing activates it
    again after the transfer list closes, and a tap on it is what works it."""
    return till.until(lambda: till.map()["modal"] == PLAN and till.top(), what)


def plan_with(till, *names):
    """The table plan, the modal window, once it shows every one of names (table and state)."""
    m = till.map()
    if not m or m["modal"] != PLAN:
        return None
    window = till.top()
    shown = {n for c in window["controls"] for n in (c["name"], c.get("access"))}
    return window if all(n in shown for n in names) else None


def drag(till, source, target):
    """Presses on the middle of source, moves over target and lets go there."""
    sx, sy, sw, sh = source
    tx, ty, tw, th = target
    till.xdo("mousemove", str(sx + sw // 2), str(sy + sh // 2), "mousedown", "1")
    till.xdo("mousemove", str((sx + tx) // 2 + 5), str((sy + ty) // 2 + 5))
    till.xdo("mousemove", str(tx + tw // 2), str(ty + th // 2), "mouseup", "1")


def row_desc(item):
    """The description of a split list's row (kind, quantity, description, seat, line: tab-joined)."""
    return item["text"].split("\t")[2].strip()


def table_rows(data):
    """The parked lines by table name (SUSP_100.DBF), in order; rows with a blank name are free
    slots the server reuses."""
    parked = {}
    for r in dbf_rows(os.path.join(data, "SUSP_100.DBF")):
        if r["name"]:
            parked.setdefault(r["name"], []).append(r["code"])
    return parked


def sales(data):
    """The booked sales (not memo rows) as (total, [codes])."""
    lines = {}
    for line in dbf_rows(os.path.join(data, "POSLINE.DBF")):
        lines.setdefault(line["trsnum"].strip(), []).append(line["code"])
    return [(f"{h['invtotal']:.2f}", lines.get(h["number"].strip(), []))
            for h in dbf_rows(os.path.join(data, "POSHEAD.DBF")) if h["tr_type"] != "M"]


def sale_value(till):
    """The sale value the payment form shows, once it takes the keys."""
    m = till.map()
    if not m or m["active"] != "Receive Payment":
        return None
    for c in till.top()["controls"]:
        if c["name"] == "ID_SaleValue":
            return c.get("text", "").replace("$", "").strip()
    return None


run_flow("norvik-tables-", run, WAIT)
