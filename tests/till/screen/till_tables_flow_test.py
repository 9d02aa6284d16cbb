#!/usr/bin/python3
"""Table service on the real Norvik_Client under Xvfb (no window manager) against the real
Norvik_Server --headless on loopback, driven by xdotool on the controls the till's screen map
(NORVIK_UI_MAP) shows.

A Fine Dining till with a kitchen printer on a file port, the coffee flagged for it: three lines on
T1, parked, the coffee's docket in the kitchen's file; on the table plan T1 dragged onto T2, where the
transfer list leaves one muffin on T1 and moves the rest; then T2's bill split at the payment: the
muffin paid now, the coffee after. T1 paid through the plan's Pay: free, nothing parked, its table on
the receipt. T2 ordered and opened again, then the till killed: started again, it shows T2 held, not
free. In a Bistro store a fresh table's order is asked to be part of a bistro sale, paid and kept on
the table until the bistro sale is complete, when it goes to the kitchen. SIGTERM at the plan ends
the till; started again, the industry changed to Manual in Setup: a restart is asked for, and the
sales then parked by Suspend / Resume are parked under their names, and the muffin, flagged for the
kitchen in the item editor first, goes to the kitchen with its sale. With the server killed after
two kitchen items are rung, the Total's order waits for it: started again and the till's question
answered, the docket prints once and the sale is booked once. A sale part paid in cash survives a
kill and a SIGTERM: each restart's log-on opens it on the sales form with its part paid, and the rest
by card books it once. Each move is checked in the DBF files: the parked rows, the transfer's memo
row and the sales with their lines, each booked once.

usage: till_tables_flow_test.py CLIENT SERVER SHOP_DATA"""

import os
import shutil
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from loopback import request, start_headless_server  # noqa: E402
from xvfb_flow import (RECEIPT_TERMINAL, cached_item, check, choose, clerk_slot, control_if, dbf_rows, fail,  # noqa: E402
                       grid_focused, keypad, log_on_at_the_screen, past_log_on, put_rows, read, run_flow,
                       sale_lines, sell, start_shop, start_till, terminal_folder, write)

CLIENT, SERVER, SHOP = sys.argv[1:4]
WAIT = 60  # seconds; only reached when something is broken
BAR = "\u00a6"
PLAN = "Select Active Table"
SETUP = "General Store Setup"
EDITOR = "Orbit 7 POS PLU Editor"


def kitchen_printer(data):
    """The coffee (1001) flagged for kitchen printer 1, whose printer PKITCHEN (a parallel printer) is terminal 001's LPT2."""
    import dbf
    t = dbf.Table(os.path.join(data, "PLU__100.DBF"))
    t.open(dbf.READ_WRITE)
    try:
        for row in t:
            if row["plu_num"].strip() == "1001":
                with row:
                    row["kp1"] = True
    finally:
        t.close()
    t = dbf.Table(os.path.join(data, "PRNTPORT.DBF"))
    t.open(dbf.READ_WRITE)
    try:
        t.append({"filename": "PKITCHEN", "porttype": "P", "portname": "LPT2", "portid": "100001"})
    finally:
        t.close()


def run(root, procs):
    data, port, display = start_shop(SHOP, SERVER, root, WAIT, procs, kitchen_printer)
    for n, table in enumerate(("T1", "T2"), 1):
        made = request(port + 1, f"TABLE{BAR}100{BAR}NEW{BAR}{table}{BAR}{n}{BAR} {BAR} {BAR}{BAR}0{BAR}", WAIT)
        check(made[-2].startswith(f"STAT{BAR}OK"), f"table {table} made on the server")

    # Fine Dining with the clerk log-on screen; clerk 7 is a manager who may change the sale.
    write(os.path.join(data, "Tillex.INI"), "[Options]\r\nSimpleClerk=0\r\n[Reg]\r\nIndustry=1\r\n"
          "[ClerkS]\r\n100    7=00100000110011100000\r\n[ClerkR]\r\n100    7=11111111111111\r\n")
    state, receipts = terminal_folder(root, data, RECEIPT_TERMINAL + "Port11=PKITCHEN\r\nOutput11=Printer\r\n")
    kitchen = os.path.join(root, "kitchen.prn")
    write(kitchen, "")
    with open(os.path.join(state, "Ports.ini"), "a", newline="") as f:
        f.write(f"LPT2={kitchen}\r\n")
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
    docket = till.until(lambda: read(kitchen).endswith("1 Flat White\r\n\r\n") and read(kitchen),
                        "the coffee's kitchen docket")
    check("Table T1" in docket and "Muffin" not in docket, f"the docket for T1 holds the coffee only ({docket!r})")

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

    # T1 paid through the plan's Pay: booked with its table on the receipt, the table free with
    # nothing parked on it and nothing busy for Unlock Tables to bring back.
    plan = ready_plan(till, "T1 U")
    till.click_rect(till.control(plan, "Pay")["rect"])
    till.click_rect(till.control(plan, "T1 U")["rect"])
    till.await_window("Receive Payment")
    till.click("Receive Payment", "CM_MethodOK")
    till.until(lambda: len(sales(data)) == 3, "T1's sale booked")
    check(sales(data)[2] == ("4.95", ["1002"]), f"T1's muffin paid ({sales(data)})")
    till.until(lambda: read(receipts).count("T O T A L") == 3, "T1's receipt, the third")
    receipt = read(receipts).split("Store : ")[-1]
    check("Table : T1" in receipt and "Blueberry Muffin" in receipt, f"T1's receipt names its table ({receipt!r})")
    ready_plan(till, "T1 available")
    check(table_rows(data) == {}, f"nothing parked once T1 is paid ({table_rows(data)})")
    check(table_stat(port, "T1") == "", "T1 free on the server: nothing for Unlock Tables")

    # T2 ordered and parked, opened again, then the till killed: the server keeps the order.
    plan = ready_plan(till, "T2 available")
    till.click_rect(till.control(plan, "T2 available")["rect"])
    grid_focused(till, "on table T2")
    sell(till, "1001")
    till.click("Tillex", "SB_11")
    till.until(lambda: table_rows(data) == {"T2": ["1001"]}, "T2's order parked")
    plan = ready_plan(till, "T2 U")
    till.click_rect(till.control(plan, "T2 U")["rect"])
    grid_focused(till, "on table T2 again")
    check(sale_lines(till) == ["1001"], "T2 opens with its order")
    till.proc.kill()
    till.proc.wait(WAIT)

    # Started again (now a Bistro store): T2 is held, not free, while it holds the order.
    put_rows(os.path.join(data, "Tillex.DBF"), {"Reg:Industry": "3"})
    till.start()
    procs.append(till.proc)
    till.click("Welcome", "Main Screen")
    log_on_at_the_screen(till, PLAN)
    ready_plan(till, "T2 B")
    check(table_rows(data) == {"T2": ["1001"]}, "T2's order kept while its till was away")

    # A fresh table's order asked to be part of a bistro sale: paid, then kept on the table.
    dockets = len(read(kitchen))
    plan = ready_plan(till, "T1 available")
    till.click_rect(till.control(plan, "T1 available")["rect"])
    grid_focused(till, "on table T1 in the Bistro store")
    sell(till, "1001")
    till.keys("F12")
    till.click("Please Select", "CM_Yes")
    till.await_window("Receive Payment")
    till.click("Receive Payment", "CM_MethodOK")
    till.until(lambda: len(sales(data)) == 4, "the first bistro order booked")
    till.click("Bistro Sale Complete", "CM_No")
    ready_plan(till, "T1 K")
    check(table_rows(data) == {"T1": ["1001"], "T2": ["1001"]}, f"the paid order kept on T1 ({table_rows(data)})")
    check(read(kitchen)[dockets:] == "", "nothing to the kitchen while the bistro sale goes on")
    # The next order on the bistro table is paid without the question; then the sale is complete.
    plan = ready_plan(till, "T1 K")
    till.click_rect(till.control(plan, "T1 K")["rect"])
    grid_focused(till, "on bistro table T1")
    check(sale_lines(till) == [], "a bistro table opens without the orders paid on it")
    sell(till, "1001")
    till.keys("F12")
    till.await_window("Receive Payment")
    till.click("Receive Payment", "CM_MethodOK")
    till.until(lambda: len(sales(data)) == 5, "the second bistro order booked")
    till.click("Bistro Sale Complete", "CM_Yes")
    docket = till.until(lambda: read(kitchen)[dockets:].count("Flat White") == 2 and read(kitchen)[dockets:],
                        "the bistro order's docket")
    check(docket.count("Table T1") == 1,
          f"both orders of the bistro sale on T1's docket ({docket!r})")
    ready_plan(till, "T1 available")
    check(table_rows(data) == {"T2": ["1001"]}, f"T1 released once the bistro sale is complete ({table_rows(data)})")
    check(till.proc.poll() is None, "the till runs on")
    # SIGTERM at the table plan: the end-of-sale cycle stops asking for tables and the till ends.
    till.proc.send_signal(signal.SIGTERM)
    try:
        rc = till.proc.wait(WAIT)
    except subprocess.TimeoutExpired:
        fail("SIGTERM did not end the till at the table plan")
    check(rc == 0, f"SIGTERM ends the till at the table plan with 0 (rc {rc})")

    # The industry changed to Manual in Setup: the tills are to be restarted for it; meanwhile the
    # same till's sales parked by Suspend / Resume are parked under their names, T2's order kept.
    till.start()
    procs.append(till.proc)
    till.click("Welcome", "CM_Setup")
    keypad(till, "Enter Clerk ID", "7")
    # First the muffin flagged for kitchen printer 1 in the item editor.
    till.click_item(SETUP, "SetupList", "Items")
    till.until(lambda: any(i["text"] == "PLU Items" for i in
                           (control_if(till, SETUP, "SubList") or {}).get("items", [])), "the Items entries")
    till.click_item(SETUP, "SubList", "PLU Items")
    till.await_window(EDITOR, "the item editor")
    till.click(EDITOR, "NavFind")
    keypad(till, "Scan PLU number or ? for caption", "1002")
    till.until(lambda: till.control(till.await_window(EDITOR), "PLU_NUM").get("text", "").strip() == "1002",
               "the editor on 1002")
    tabs = till.control(till.await_window(EDITOR), "qt_tabwidget_tabbar")
    till.click_rect(next(i for i in tabs["items"] if i["text"] == "Kitchen")["rect"])
    x, y, _, h = till.until(lambda: control_if(till, EDITOR, "KP1"), "the Kitchen page")["rect"]
    # On the box itself.
    till.xdo("mousemove", str(x + 8), str(y + h // 2), "click", "1")
    till.click(EDITOR, "NavPost")
    till.until(lambda: kitchen_flag(data, "1002"), "Kitchen Print #1 of 1002 posted to the item table")
    check(True, "the muffin flagged for the kitchen in the item editor")
    till.click(EDITOR, "Done")
    till.await_window(SETUP, "the setup menu after the editor")
    till.click_item(SETUP, "SetupList", "General")
    till.await_shown(SETUP, lambda w: any(c["name"] == "ID_Industry" for c in w["controls"]), "the General page")
    choose(till, SETUP, "ID_Industry", "Manual")
    till.click_item(SETUP, "SetupList", "Close Setup")
    till.await_window("Industry Type", "the box that asks for the tills' restart")
    check(True, "the industry change says the tills are to be restarted")
    till.click("Industry Type", "CM_Yes")
    till.await_window("Welcome", "the start screen after Setup")
    till.until(lambda: str(cached_item(state, "1002", "KP1")) in ("True", "1", "T"),
               "the muffin's kitchen flag in the till's item cache")
    dockets = len(read(kitchen))
    till.click("Welcome", "Main Screen")
    log_on_at_the_screen(till, "Tillex")
    for code, name in (("1002", "BOB"), ("1001", "AL")):
        grid_focused(till, f"for {name}'s sale")
        sell(till, code)
        till.click("Tillex", "SB_11")
        keypad(till, "Name of suspended sale", name)
        till.until(lambda: table_rows(data).get(name) == [code], f"{name}'s sale parked under the name")
        till.await_window("Clerk Log On", "the log-on screen for the next sale")
        till.click("Clerk Log On", "ClerkBtn0")
    check(table_rows(data) == {"T2": ["1001"], "BOB": ["1002"], "AL": ["1001"]},
          f"both sales parked by name, T2's order kept ({table_rows(data)})")
    docket = till.until(lambda: "Flat White" in read(kitchen)[dockets:] and read(kitchen)[dockets:],
                        "the dockets of the parked sales")
    check("Sale ID : BOB" in docket and "Blueberry Muffin" in docket,
          f"the muffin flagged in the editor goes to the kitchen with BOB's sale ({docket!r})")
    check(till.proc.poll() is None, "the till runs on")
    kitchen_when_the_server_returns(till, root, data, port, procs, kitchen)
    part_paid_after_stops(till, data, procs)


def kitchen_when_the_server_returns(till, root, data, port, procs, kitchen):
    """Two kitchen items rung, the server killed, Total: the order cannot go; the server started
    again and Yes to the till's question: the docket prints once with both items, and the sale is
    booked once."""
    dockets = len(read(kitchen))
    booked = len(sales(data))
    grid_focused(till, "for the kitchen sale")
    sell(till, "1001")
    sell(till, "1002")
    server = procs[0]
    server.kill()
    server.wait()
    server.stdout.close()
    till.keys("F12")
    till.await_window("Cannot find server", "the question whether the server was started")
    started = start_headless_server(SERVER, os.path.join(root, "C"), WAIT, port)
    check(started is not None, "the server started again where the till looks for it")
    procs.append(started[0])
    till.click("Cannot find server", "CM_Yes")
    # The order's failure, told while the server was away, is answered on the way to the payment.
    while till.until(lambda: till.map()["active"] in ("Kitchen Docket", "Receive Payment")
                     and till.map()["active"], "the payment or the kitchen's box") == "Kitchen Docket":
        till.click("Kitchen Docket", "CM_Yes")
        till.until(lambda: till.map()["active"] != "Kitchen Docket", "the kitchen's box closed")
    till.click("Receive Payment", "CM_MethodOK")
    past_log_on(till, "Tillex", "the sales form after the kitchen sale")
    got = till.until(lambda: len(sales(data)) > booked and sales(data), "the kitchen sale booked")
    check(got[booked:] == [("7.45", ["1001", "1002"])], f"the kitchen sale booked once ({got[booked:]})")
    docket = till.until(lambda: "Blueberry Muffin" in read(kitchen)[dockets:] and read(kitchen)[dockets:],
                        "the kitchen docket once the server is back")
    check(docket.count("Flat White") == 1 and docket.count("Blueberry Muffin") == 1,
          f"both items on the kitchen docket, once ({docket!r})")


def part_paid_after_stops(till, data, procs):
    """A sale part paid in cash, the till killed: started again, the log-on opens it on the sales
    form with its part paid and then says so; ended by SIGTERM and started again, the same; the rest
    paid by card books it once with both payments."""
    stop(till, signal.SIGTERM, "at the sales form")
    put_rows(os.path.join(data, "Tillex.DBF"), {"Options:AllowPartPay": "1", "Credit:CardName1": "VISA"})
    till.start()
    procs.append(till.proc)
    till.click("Welcome", "Main Screen")
    log_on_at_the_screen(till, "Tillex")
    booked = len(sales(data))
    sell(till, "1001")
    sell(till, "1002")
    till.keys("F12")
    till.await_window("Receive Payment")
    till.click_item("Receive Payment", "ID_Pay", "Part Payment")
    keypad(till, "Part Pay: How Much?", "5.00", over=True)
    till.await_window("Receive Part Payment")
    till.click("Receive Part Payment", "CM_MethodOK")
    till.until(lambda: till.map()["active"] == "Tillex" and os.path.exists(held(till)), "the part payment held")
    check(sale_lines(till) == ["1001", "1002"], "the part-paid sale stays on the sales form")
    for how in (signal.SIGKILL, signal.SIGTERM):
        stop(till, how, "with the part-paid sale")
        till.start()
        procs.append(till.proc)
        till.click("Welcome", "Main Screen")
        till.await_window("Clerk Log On", "the log-on screen after the restart")
        check(not any(w["title"] == "Part Paid Sale" for w in till.windows()), "nothing said before the log-on")
        till.until(lambda: clerk_slot(till, 0).split("\n")[0] == "JOHN", "JOHN in the first slot")
        till.click("Clerk Log On", "ClerkBtn0")
        box = till.await_window("Part Paid Sale", "the part-paid sale's box after the log-on")
        said = " ".join(c.get("text", "") for c in box["controls"])
        check("open again: 5.00 of it is paid" in said, f"the box says the sale is open again ({said!r})")
        check(shown_lines(till) == ["1001", "1002"], "the sale is on the sales form under the box")
        till.click("Part Paid Sale", "CM_Yes")
        grid_focused(till, "on the part-paid sale")
        check(not any(w["title"] == "Part Paid Sale" for w in till.windows()), "the box is said once")
        check(len(sales(data)) == booked, "nothing booked by the restart")
    till.keys("F12")
    till.await_window("Receive Payment")
    till.until(lambda: sale_value(till) is not None, "the payment form")
    till.click_item("Receive Payment", "ID_Pay", "VISA")
    till.until(lambda: till.map()["focus"] == "ID_CreditAmt", "the card amount")
    till.keys("ctrl+a")
    till.type("2.45")
    till.click("Receive Payment", "CM_MethodOK")
    till.await_window("Credit Card Confirmation")
    till.click("Credit Card Confirmation", "CM_Yes")
    past_log_on(till, "Tillex", "the sales form after the rest was paid")
    got = till.until(lambda: len(sales(data)) > booked and sales(data), "the part-paid sale booked")
    # Its tenders are kept as part-payment lines too.
    check(got[booked:] == [("7.45", ["1001", "1002", "PPCASH", "PPCARD1"])],
          f"the part-paid sale booked once ({got[booked:]})")
    head = dbf_rows(os.path.join(data, "POSHEAD.DBF"))[-1]
    paid = (f"{(head['cash_amt'] or 0) - (head['change_amt'] or 0):.2f}", f"{head['ccard1_amt'] or 0:.2f}")
    check(paid == ("5.00", "2.45"), f"the sale holds both payments: cash 5.00, card 2.45 ({paid})")
    check(not os.path.exists(held(till)), "nothing held once the sale is booked")


def held(till):
    return os.path.join(till.state, "finalise", "held.sale")


def stop(till, how, where):
    """The till ended by how (SIGKILL or SIGTERM); SIGTERM ends it with 0."""
    till.proc.send_signal(how)
    try:
        rc = till.proc.wait(WAIT)
    except subprocess.TimeoutExpired:
        fail(f"signal {how} did not end the till {where}")
    if how == signal.SIGTERM:
        check(rc == 0, f"SIGTERM ends the till {where} with 0 (rc {rc})")


def shown_lines(till):
    """The sale's codes on the sales form, shown under whatever box is on top of it."""
    form = next(w for w in till.windows() if w["title"] == "Tillex")
    sell_grid = next(c for c in form["controls"] if c["name"] == "ID_Sell")
    return [r[2].strip() for r in sell_grid["rows"][1:] if r[2].strip()]


def back_to_plan(till):
    """After Suspend a Fine Dining till asks for the clerk, then shows the table plan."""
    return past_log_on(till, PLAN, "the table plan")


def ready_plan(till, *names):
    """The table plan showing names and taking the keys; the log-on screen, whenever it asks for
    the clerk on the way, answered with the clerk's slot."""
    def state():
        m = till.map()
        if not m:
            return None
        if m["active"] == "Clerk Log On":
            return "log-on"
        return plan_with(till, *names) if m["active"] == PLAN else None
    while True:
        got = till.until(state, f"the table plan with {names}")
        if got != "log-on":
            return got
        till.click("Clerk Log On", "ClerkBtn0")
        till.until(lambda: till.map()["active"] != "Clerk Log On", "the log-on screen answered")


def kitchen_flag(data, code):
    """KP1 of the item in the item table."""
    return any(r["kp1"] for r in dbf_rows(os.path.join(data, "PLU__100.DBF")) if r["plu_num"] == code)


def table_stat(port, name):
    """STAT of the table as the server gives it (GET)."""
    got = request(port + 1, f"TABLE{BAR}100{BAR}GET{BAR}{name}", WAIT)
    row = next((line.split(BAR) for line in got if line.startswith(f"STORE{BAR}")), [])
    return row[5].strip() if len(row) > 5 else None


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
