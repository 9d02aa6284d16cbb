#!/usr/bin/python3
"""A manager's setup forms on the real Norvik_Client under Xvfb (no window manager) against the real
Norvik_Server --headless on loopback, driven by xdotool on the controls the till's screen map
(NORVIK_UI_MAP) shows:

Setup, Price Modifiers, "Happy Hour": a new period named on the keyboard, the hours round now, a day
other than today left out and price level 3; HAP_HOUR.DBF holds it and the server's happy-hour
answer names it with its level. "Offers": a new "Buy One Get One Free" offer and a new item group
filled through the item selector; OFFERS.DBF, OFF_NAME.DBF and the item's MIXMATCH hold them, the
server's push brings the group into the till's item cache and a sale of two of the item charges one.
"Reports": a report definition's sections changed in REPORTS.DBF. "Setup Menus": the main menu the
editor makes on an empty menu table, item 1002 put on its button from the editor's item list and the
button renamed; TLEXMENU.DBF holds it and the sales screen shows it. "Hardware Items": the kitchen printers' paper cut taken off; the terminal's TillexL.DBF
holds it once Setup closes. "PLU Items": 1002 made discountable and weighed by its tick boxes (the
till stays up); the menu button's text and face colours chosen on the "Colour" page are stored and
painted on the sales screen. On the sales screen F9 shows the sold item's caption, number and price,
and 1002 sold by a tap on its menu button takes its weight from a scale played on a pty.

usage: till_setup_forms_flow_test.py CLIENT SERVER SHOP_DATA"""

import datetime
import os
import sys
import threading
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from loopback import request  # noqa: E402
from xvfb_flow import (BAR, cached_item, check, choose, control_if, dbf_rows, keypad,  # noqa: E402
                       log_on_at_the_screen, pay_cash, run_flow, sale_lines, screen_pixel, sell, spin_text,
                       start_shop,
                       start_till, terminal_folder, the_row, write)

CLIENT, SERVER, SHOP = sys.argv[1:4]
WAIT = 60  # seconds; only reached when something is broken
SETUP = "General Store Setup"
BUTTON = "Muffins"
WEIGHED, CAPTION = "1002", "Blueberry Muffin"
INFO = "Stock Item Information"
DAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"]
EDITOR = "Orbit 7 POS PLU Editor"
# The menu button's colours: indexes of the 40-colour table and what they paint.
TEXT, FACE = 15, 12
WHITE, BLUE = (255, 255, 255), (0, 0, 255)


def run(root, procs):
    screen = os.path.join(root, "fb")
    os.mkdir(screen)
    data, port, display = start_shop(SHOP, SERVER, root, WAIT, procs, fbdir=screen)
    # Clerk 7 is a manager with every right; the clerk log-on screen.
    write(os.path.join(data, "Tillex.INI"), "[Options]\r\nSimpleClerk=0\r\n"
          "[ClerkS]\r\n100    7=00100000110011100000\r\n[ClerkR]\r\n100    7=11111111111111\r\n")
    # The terminal's main menu is 00001, the one the menu editor makes on the empty menu table; its
    # scale on COM3 speaks the 'W' protocol.
    state, _ = terminal_folder(root, data, "[Store]\r\nNumber=100\r\nTermID=001\r\nMainMenu=00001\r\n"
                               "[Scale]\r\nPort=COM3\r\nMode=0\r\n", printer=False)
    scale = scale_on_a_pty(b"0.750")
    write(os.path.join(state, "Ports.ini"), f"[Ports]\r\nCOM3={scale}\r\n[DSR]\r\nCOM3=on\r\n")
    till = start_till(CLIENT, root, state, data, display, port, WAIT, procs)
    till.await_window("Welcome", "the start screen")

    till.click("Welcome", "CM_Setup")
    keypad(till, "Enter Clerk ID", "7")
    happy_hour(till, data, port)
    group = offer(till, data)
    # The next page closes the offers page, which tells the server of the items it changed.
    report_definition(till, data)
    menu_button(till, data)
    kitchen_cut(till)
    item_extras(till, data)
    # Closing Setup closes the hardware page, which stores its settings.
    till.click_item(SETUP, "SetupList", "Close Setup")
    till.await_window("Welcome", "the start screen after Setup")
    cut = local_setting(state, "Kitchen:CutPaper")
    check(cut == "0", f"TillexL.DBF: the kitchen printers no longer cut the paper ({cut!r})")
    till.until(lambda: cached_mix(state, "1001") == group, "the server's push of 1001 into the till's item cache")
    check(cached_mix(state, "1002") == "", "1002 stays out of the group in the till's item cache")
    till.until(lambda: str(cached_item(state, "1002", "WeighItem")).strip().lower() in ("1", "true"),
               "the server's push of 1002, weighed, into the till's item cache")

    # Two of the group's items: the second one free.
    till.click("Welcome", "Main Screen")
    log_on_at_the_screen(till)
    till.until(lambda: entry(till, "Tillex", BUTTON), f"the sales screen's menu showing {BUTTON}")
    check(True, f"the sales screen's menu shows {BUTTON}")
    button_colours(till, screen)
    sell(till, "1001")
    sell(till, "1001")
    item_info(till)
    pay_cash(till, "ID_Q10")
    # 1002 is weighed: the tap on its button sells it at the scale's weight.
    tap_button(till, BUTTON, WEIGHED)
    pay_cash(till, "ID_Q5")
    till.keys("F1")
    till.click_item("Menu", "MenuList", "Exit")
    keypad(till, "Enter Clerk ID", "7")
    till.await_window("Welcome", "the start screen again")
    totals = [f"{h['invtotal']:.2f}" for h in dbf_rows(os.path.join(data, "POSHEAD.DBF"))]
    check(totals[:1] == ["2.50"], f"two of 1001 at 2.50 each sold for 2.50 by the offer ({totals})")
    weighed = [(r["code"], f"{r['qty']:.3f}") for r in dbf_rows(os.path.join(data, "POSLINE.DBF"))
               if r["code"] == "1002"]
    check(weighed == [("1002", "0.750")] and totals[1:] == ["3.71"],
          f"1002 sold at the scale's 0.750 kg for 3.71 ({weighed}, {totals})")
    check(till.proc.poll() is None, "the till runs on")


def scale_on_a_pty(weight):
    """A 'W' protocol scale on a pty that answers every "W" with weight: the device path the till
    opens. The pty stays open for the flow's life."""
    master, slave = os.openpty()
    tty.setraw(slave)

    def serve():
        while True:
            try:
                asked = os.read(master, 64)
            except OSError:
                return
            for _ in range(asked.count(b"W")):
                os.write(master, b"\x02" + weight + b"\r")

    threading.Thread(target=serve, daemon=True).start()
    return os.ttyname(slave)


def open_entry(till, main, entry, ready):
    """The setup menu's main entry, then its sub entry; waits until ready(window) holds."""
    till.click_item(SETUP, "SetupList", main)
    till.until(lambda: any(i["text"] == entry for i in
                           (control_if(till, SETUP, "SubList") or {}).get("items", [])), f"the {main} entries")
    till.click_item(SETUP, "SubList", entry)
    return till.await_shown(SETUP, ready, f"the {entry} page")


def set_spin(till, name, value):
    """Types value over a spin box's number (each digit is written at once) and waits for it."""
    till.click(SETUP, name)
    till.keys("ctrl+a")
    till.type(str(value))
    till.until(lambda: spin_text(till, SETUP, name) == str(value), f"{name} showing {value}")


def happy_rows(data):
    return [r for r in dbf_rows(os.path.join(data, "HAP_HOUR.DBF")) if r["category"] == "Flow Hour"]


def happy_hour(till, data, port):
    open_entry(till, "Price Modifiers", "Happy Hour", lambda w: any(c["name"] == "ID_Category" for c in w["controls"]))
    till.click(SETUP, "Insert")
    keypad(till, "Enter Happy Hour Name", "Flow Hour")
    till.until(lambda: happy_rows(data), "the new period in HAP_HOUR.DBF")
    check(True, "a new period posted on its name")

    now = datetime.datetime.now()
    start, end = max(0, now.hour - 1), min(23, now.hour + 1)
    # Python counts Monday 0; the period's days run Sunday first.
    today = (now.weekday() + 1) % 7
    skipped = (today + 1) % 7
    set_spin(till, "StartHour", start)
    set_spin(till, "StartMinute", 0)
    set_spin(till, "EndHour", end)
    set_spin(till, "EndMinute", 59)
    set_spin(till, "PriceLevel", 3)
    # A check box takes a click on its mark or caption, not on the empty rest of its row.
    x, y, w, h = till.control(till.await_window(SETUP), "ID_" + DAYS[skipped])["rect"]
    till.xdo("mousemove", str(x + 8), str(y + h // 2), "click", "1")
    days = "".join("0" if d == skipped else "1" for d in range(7))
    wanted = {"storenum": "100", "active": True, "days": days, "start": f"{start:02d}00", "end": f"{end:02d}59",
              "price": 3, "mainmenu": ""}
    till.until(lambda: the_row(happy_rows(data), wanted), f"the period stored as {wanted} ({happy_rows(data)})")
    check(True, f"HAP_HOUR.DBF holds the period: {wanted}")

    answer = request(port + 1, f"STORE{BAR}100{BAR}HAPPYHOUR", WAIT)
    hhmm = datetime.datetime.now().strftime("%H%M")
    inside = f"{start:02d}00" < hhmm < f"{end:02d}59"  # only the day's first and last minute are outside
    expected = f"HAPPY{BAR}Flow Hour{BAR}3{BAR}" if inside else f"HAPPY{BAR}"
    check(expected in [line.rstrip() for line in answer], f"the server's happy hour answer ({answer})")


def tab(till, caption, title=SETUP):
    """Taps the tab caption of the window's page."""
    for c in till.await_window(title)["controls"]:
        for item in c.get("items", []) if c["name"] == "qt_tabwidget_tabbar" else []:
            if item["text"] == caption:
                till.click_rect(item["rect"])
                return
    till.fail(f"no tab {caption!r}")


def number_box(till, name, value):
    """A number box of the page: a tap asks on the keypad; waits until the box shows value."""
    till.click(SETUP, name)
    keypad(till, "Enter Number", value, over=True)
    till.until(lambda: (control_if(till, SETUP, name) or {}).get("text", "") == value, f"{name} showing {value}")


def offer(till, data):
    """Price Modifiers, Offers: a new "Buy One Get One Free" offer, a new item group with the items
    whose description starts with "Flat" (1001) added through the selector, the group chosen for the
    offer, posted. Answers the group's id."""
    window = open_entry(till, "Price Modifiers", "Offers",
                        lambda w: any(c["name"] == "CM_AddOffer" for c in w["controls"]))
    x, y, w, h = till.control(window, "frmOffers")["rect"]
    check(x >= 0 and x + w <= window["rect"][2] and y + h <= window["rect"][3],
          f"the offers page lies on the screen ({[x, y, w, h]} in {window['rect']})")
    till.click(SETUP, "CM_AddOffer")
    keypad(till, "What is the name of the offer?", "Two for one", over=True)
    till.until(lambda: offer_rows(data), "the new offer in OFFERS.DBF")

    tab(till, "PLU Item Groups for Offers")
    till.click(SETUP, "CM_NewPLUGroup")
    keypad(till, "Enter a name for this PLU offer group", "Coffees", over=True)
    groups = till.until(lambda: [g for g in dbf_rows(os.path.join(data, "OFF_NAME.DBF"))
                                 if g["offername"] == "Coffees"], "the new group in OFF_NAME.DBF")
    check(len(groups) == 1 and groups[0]["store"] == "100", f"one group Coffees of store 100 ({groups})")
    group = groups[0]["mixid"]
    till.click(SETUP, "CM_AddPLU")
    till.until(lambda: control_if(till, SETUP, "DescText"), "the item selector")
    till.click(SETUP, "DescText")
    till.type("Flat")
    till.click(SETUP, "CM_AddDesc")
    till.until(lambda: [r[0] for r in (control_if(till, SETUP, "ItemList") or {}).get("rows", [])] == ["1001"],
               "1001 in the group's items")
    check(mixes(data) == {"1001": group, "1002": ""}, f"MIXMATCH of 1001 is the group ({mixes(data)})")

    tab(till, "Rules for Offers")
    choose(till, SETUP, "ComboBox1", "Buy One/Many Get One Free")
    till.until(lambda: control_if(till, SETUP, "AFTER_1"), "the fields of a free item offer")
    number_box(till, "AFTER_1", "1")
    number_box(till, "MAXQTY_1", "5")
    choose(till, SETUP, "FirstPLUID", "Coffees")
    till.click(SETUP, "Post")
    wanted = {"store": "100", "type": 1, "after": 1, "maxqty": 5, "mix1": group, "sun": True, "sat": True}
    till.until(lambda: the_row(offer_rows(data), wanted), f"the offer stored as {wanted} ({offer_rows(data)})")
    check(True, f"OFFERS.DBF holds the offer: {wanted}")
    return group


def report_definition(till, data):
    """Reports: the first definition (End of Day) leaves group sales out and skips zero amounts in
    the sales by time; posted with the navigator."""
    till.click_item(SETUP, "SetupList", "Reports")
    till.await_shown(SETUP, lambda w: any(c["name"] == "DB_GROUPS" for c in w["controls"]), "the report editor")
    till.until(lambda: (control_if(till, SETUP, "DB_RName") or {}).get("text") == "End of Day",
               "the End of Day definition")
    before = dbf_rows(os.path.join(data, "REPORTS.DBF"))
    till.click(SETUP, "DB_GROUPS")
    till.click(SETUP, "DB_TIME_0")
    till.click(SETUP, "Post")
    wanted = ticks(before)
    wanted[0].update(groups=False, time_0=True)
    till.until(lambda: ticks(dbf_rows(os.path.join(data, "REPORTS.DBF"))) == wanted,
               "End of Day without group sales and skipping zero times in REPORTS.DBF")
    check(True, "REPORTS.DBF: End of Day leaves group sales out and skips zero amounts by time; the rest as it was")


def ticks(rows):
    """The rows with a blank logical (None) read as not ticked."""
    return [{k: False if v is None else v for k, v in r.items()} for r in rows]


def entry(till, title, text):
    """The painted entry text (a touch menu's button) of the window title, when it shows."""
    for w in till.windows():
        if w["title"] == title:
            for c in w["controls"]:
                for item in c.get("items", []) if c["name"] == "MGrid" else []:
                    if item["text"] == text:
                        return item
    return None


def menu_button(till, data):
    """Items, Setup Menus: the editor makes a main menu with one button on an empty menu table; a tap
    selects the button, a double tap on an item of the item list puts the item on it, a tap on its
    text asks the new one on the keyboard, Done saves."""
    open_entry(till, "Items", "Setup Menus", lambda w: True)
    first = till.until(lambda: entry(till, "Tillex", "(Item # 1)"), "the menu editor's first button")
    area = control_if(till, "Tillex", "MGrid")["rect"]
    check(area[2] >= 2 * first["rect"][2], f"the editor's button area holds its two columns ({area}, {first['rect']})")
    till.click_rect(first["rect"])
    till.until(lambda: (control_if(till, "Tillex", "ID_ButtonText") or {}).get("enabled")
               and control_if(till, "Tillex", "ID_ButtonText").get("text") == "(Item # 1)", "the button chosen")
    put_item_on_button(till, WEIGHED, CAPTION)
    till.click("Tillex", "ID_ButtonText")
    keypad(till, "Enter String", BUTTON, over=True)
    till.until(lambda: entry(till, "Tillex", BUTTON), f"the button showing {BUTTON}")
    # Its colours: a tap on a square of each grid (8 columns of 5 rows).
    tab(till, "Colour", "Tillex")
    for grid, square in (("Text Colour", TEXT), ("Background Colour", FACE)):
        x, y, w, h = till.until(lambda: (control_if(till, "Tillex", grid) or {}).get("rect"), f"the {grid} grid")
        col, row = square % 8, square // 8
        till.xdo("mousemove", str(x + col * (w // 8) + w // 16), str(y + row * (h // 5) + h // 10), "click", "1")
    till.click("Tillex", "Done")
    till.await_window(SETUP, "the setup menu after the menu editor")
    rows = [(r["menu_no"], r["item_no"], r["title"]) for r in dbf_rows(os.path.join(data, "TLEXMENU.DBF"))]
    check(rows == [("00001", "000", "Main Menu"), ("00001", "001", BUTTON)], f"TLEXMENU.DBF holds the menu ({rows})")
    colours = [(r["fg_colour"], r["bg_colour"]) for r in dbf_rows(os.path.join(data, "TLEXMENU.DBF"))][1:]
    check(colours == [(TEXT, FACE)], f"TLEXMENU.DBF holds the tapped colours ({colours})")
    sold = [(r["plu_num"], r["caption"], r["l_plu"]) for r in dbf_rows(os.path.join(data, "TLEXMENU.DBF"))][1:]
    check(sold == [(WEIGHED, CAPTION, True)], f"TLEXMENU.DBF: the button sells {WEIGHED} ({sold})")


def put_item_on_button(till, item, caption):
    """The editor's "Filter" page adds all items to its item list (which then shows); a double tap
    on the item's row puts it on the chosen button, which then shows the item's caption."""
    tab(till, "Filter", "Tillex")
    adds = till.until(lambda: [c for c in (till.await_window("Tillex")["controls"])
                               if c["name"] == "Add" and c["enabled"]], "the Filter page")
    # "Add" of "All PLU Items", the page's first.
    till.click_rect(min(adds, key=lambda c: c["rect"][1])["rect"])
    row = till.until(lambda: next((r for r, cells in enumerate((control_if(till, "Tillex", "PLUGrid") or {})
                                                               .get("rows", [])) if cells and cells[0].strip() == item), None),
                     f"{item} in the editor's item list")
    places = control_if(till, "Tillex", "PLUGrid")
    y, h = places["rowPlaces"][row]
    x, w = places["colPlaces"][1]
    check(y >= 0 and x >= 0, f"{item}'s row of the item list is on screen")
    till.xdo("mousemove", str(x + w // 2), str(y + h // 2), "click", "--repeat", "2", "1")
    till.until(lambda: entry(till, "Tillex", caption), f"the button showing {caption}")
    check(True, f"the button holds {item} and shows its caption {caption}")


def tap_button(till, text, item):
    """A tap on the sales screen's menu button text; waits for the item's line."""
    before = sale_lines(till)
    till.until(lambda: till.map()["active"] == "Tillex" and till.map()["focus"] == "ID_Sell",
               f"the sales screen ready for the tap on {text}")
    till.click_rect(till.until(lambda: entry(till, "Tillex", text), f"the menu button {text}")["rect"])
    till.until(lambda: sale_lines(till) == before + [item], f"a line for {item} after the tap on {text}")


def button_colours(till, screen):
    """The sales screen paints the button in its colours: a face of the background colour with
    text in the text colour."""
    x, y, w, h = entry(till, "Tillex", BUTTON)["rect"]
    shown = [screen_pixel(screen, x + i, y + j) for j in range(2, h - 2, 2) for i in range(2, w - 2, 2)]
    face, text = shown.count(BLUE), shown.count(WHITE)
    check(face > len(shown) // 2 and text > 0,
          f"the button is painted blue with white text ({face} blue, {text} white of {len(shown)} points)")


def item_extras(till, data):
    """Items, PLU Items: on 1002 the Item Extras tick boxes "Discountable" and "Weigh Item" (a tap
    on each box's mark), Done; the item table holds both and the till runs on."""
    till.click_item(SETUP, "SetupList", "Items")
    till.until(lambda: any(i["text"] == "PLU Items" for i in
                           (control_if(till, SETUP, "SubList") or {}).get("items", [])), "the Items entries")
    till.click_item(SETUP, "SubList", "PLU Items")
    till.await_window(EDITOR, "the item editor")
    till.click(EDITOR, "NavNext")
    till.until(lambda: (control_if(till, EDITOR, "PLU_NUM") or {}).get("text") == "1002", "the editor on 1002")
    tab(till, "Item Extras", EDITOR)
    for name in ("DISC", "WEIGHITEM"):
        box = till.until(lambda: control_if(till, EDITOR, name), f"the {name} box")
        x, y, w, h = box["rect"]
        till.xdo("mousemove", str(x + 8), str(y + h // 2), "click", "1")
        till.until(lambda: (control_if(till, EDITOR, name) or {}).get("checked"), f"{name} ticked")
    check(till.proc.poll() is None, "the till runs on after the tick boxes")
    till.click(EDITOR, "Done")
    till.await_window(SETUP, "the setup menu after the item editor")
    item = till.until(lambda: [r for r in dbf_rows(os.path.join(data, "PLU__100.DBF"))
                               if r["plu_num"] == "1002" and r["disc"] and r["weighitem"]], "1002 stored ticked")
    check(len(item) == 1, "PLU__100.DBF: 1002 is discountable and weighed")


def kitchen_cut(till):
    """Hardware Items, Kitchen Printers: "Cut Paper Between Prints" (on when never set) taken off."""
    till.click_item(SETUP, "SetupList", "Hardware Items")
    till.await_shown(SETUP, lambda w: any(c["name"] == "PrinterGrid" for c in w["controls"]), "the hardware page")
    tab(till, "Kitchen Printers")
    box = till.until(lambda: control_if(till, SETUP, "ID_KPCut"), "the Kitchen Printers tab")
    # A check box takes a click on its mark or caption, not on the empty rest of its row.
    x, y, w, h = box["rect"]
    till.xdo("mousemove", str(x + 8), str(y + h // 2), "click", "1")


def item_info(till):
    """F9 on the sale's last line: the item's caption, number and price, then Done."""
    till.keys("F9")
    till.await_window(INFO, "the item information of the sale's line")
    shown = {name: (control_if(till, INFO, name) or {}).get("text") for name in ("ID_StockItem", "PLU_NUM", "PRICE1")}
    check(shown == {"ID_StockItem": "Flat White", "PLU_NUM": "1001", "PRICE1": "$2.50"},
          f"the item information shows 1001 ({shown})")
    till.click(INFO, "CM_Done")
    till.until(lambda: all(w["title"] != INFO for w in till.windows()), "the item information closed")


def local_setting(state, key):
    """The terminal's own setting "Section:Key" in TillexL.DBF; None when not stored."""
    values = [r["value"] for r in dbf_rows(os.path.join(state, "TillexL.DBF")) if r["section"] == key]
    return values[-1] if values else None


def offer_rows(data):
    return [r for r in dbf_rows(os.path.join(data, "OFFERS.DBF")) if r["offername"] == "Two for one"]


def mixes(data):
    return {r["plu_num"]: r["mixmatch"] for r in dbf_rows(os.path.join(data, "PLU__100.DBF"))}


def cached_mix(state, item):
    """The item's offer group in the till's item cache, once it is there."""
    mix = cached_item(state, item, "MixMatch")
    return None if mix is None else mix.strip()


run_flow("norvik-setupforms-", run, WAIT)
