#!/usr/bin/python3
"""A menu edit reaches the sales screen of the till that saved it at once, on the real Norvik_Client
under Xvfb (no window manager) against the real Norvik_Server --headless on loopback, driven by
xdotool on the controls the till's screen map (NORVIK_UI_MAP) shows:

Setup Menus makes the main menu with 1001 on its button; the sales screen shows it. From the sales
screen's menu, "Setup POS", Setup Menus: 1002 dragged from the item list onto the empty slot beside
that button, Done, Close Setup: back on the sales screen the new button shows without a restart and a
tap on it sells 1002. The start screen's way (Exit, Setup, the editor, Main Screen) shows the next
edit, a button text, too.

usage: till_menu_edit_flow_test.py CLIENT SERVER SHOP_DATA"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from xvfb_flow import (check, control_if, dbf_rows, keypad, log_on_at_the_screen, pay_cash,  # noqa: E402
                       run_flow, sale_lines, start_shop, start_till, terminal_folder, write)

CLIENT, SERVER, SHOP = sys.argv[1:4]
WAIT = 60  # seconds; only reached when something is broken
SETUP = "General Store Setup"
FIRST, SECOND = "1001", "1002"
RENAMED = "Choc Large"


def run(root, procs):
    data, port, display = start_shop(SHOP, SERVER, root, WAIT, procs)
    # Clerk 7 is a manager with every right; the clerk log-on screen.
    write(os.path.join(data, "Tillex.INI"), "[Options]\r\nSimpleClerk=0\r\n"
          "[ClerkS]\r\n100    7=00100000110011100000\r\n[ClerkR]\r\n100    7=11111111111111\r\n")
    # The terminal's main menu is 00001, the one the menu editor makes on the empty menu table.
    state, _ = terminal_folder(root, data, "[Store]\r\nNumber=100\r\nTermID=001\r\nMainMenu=00001\r\n",
                               printer=False)
    till = start_till(CLIENT, root, state, data, display, port, WAIT, procs)
    till.await_window("Welcome", "the start screen")

    # The main menu with the first item on its one button, shown on the sales screen.
    in_the_menu_editor(till)
    first = till.until(lambda: entry(till, "(Item # 1)"), "the menu editor's first button")
    till.click_rect(first["rect"])
    till.until(lambda: (control_if(till, "Tillex", "ID_ButtonText") or {}).get("enabled"), "the button chosen")
    item_list(till)
    x, y = item_row_centre(till, FIRST)
    till.xdo("mousemove", str(x), str(y), "click", "--repeat", "2", "1")
    caption = till.until(lambda: next((i["text"] for i in buttons(till) if i["text"] != "(Item # 1)"), None),
                         f"the button showing {FIRST}'s caption")
    out_of_setup(till)
    till.click("Welcome", "Main Screen")
    log_on_at_the_screen(till)
    till.until(lambda: entry(till, caption), f"the sales screen's button {caption}")

    # From the sales screen: 1002 dragged onto the empty slot beside that button; saved by Done and
    # Close Setup, which lead back to the sales screen.
    till.keys("F1")
    till.click_item("Menu", "MenuList", "Setup POS")
    keypad(till, "Enter Clerk ID", "7")
    in_the_menu_editor(till, from_welcome=False)
    shown = till.until(lambda: entry(till, caption), f"the editor's button {caption}")
    item_list(till)
    x, y = item_row_centre(till, SECOND)
    area = next(c for c in editor(till)["controls"] if c["name"] == "MGrid")["rect"]
    bx, by, bw, bh = shown["rect"]
    slot = (bx + bw + bw // 2 + 4, by + bh // 2)
    check(slot[0] < area[0] + area[2], f"an empty slot beside the button lies in the button area ({slot}, {area})")
    till.xdo("mousemove", str(x), str(y), "mousedown", "1")
    for step in range(1, 11):
        till.xdo("mousemove", str(x + (slot[0] - x) * step // 10), str(y + (slot[1] - y) * step // 10), "sleep", "0.05")
    till.xdo("mouseup", "1")
    added = till.until(lambda: next((i["text"] for i in buttons(till) if i["text"] != caption), None),
                       f"a button for {SECOND} in the editor")
    out_of_setup(till, then="Tillex")
    rows = [(r["menu_no"], r["item_no"], r["plu_num"].strip()) for r in dbf_rows(os.path.join(data, "TLEXMENU.DBF"))]
    check(sorted(rows) == [("00001", "000", ""), ("00001", "001", FIRST), ("00001", "002", SECOND)],
          f"TLEXMENU.DBF holds both buttons ({rows})")

    # No restart: the sales screen shows the new button and sells it.
    button = till.until(lambda: entry(till, added), f"the sales screen's new button {added}")
    till.until(lambda: till.map()["active"] == "Tillex" and till.map()["focus"] == "ID_Sell",
               "the sales screen ready for the tap")
    before = sale_lines(till)
    till.click_rect(button["rect"])
    till.until(lambda: sale_lines(till) == before + [SECOND], f"a line for {SECOND} after the tap on {added}")
    pay_cash(till, "ID_Q5")

    # By the start screen: the new button's text changed, shown on the sales screen entered again.
    to_the_start_screen(till)
    in_the_menu_editor(till)
    till.click_rect(till.until(lambda: entry(till, added), f"the editor's button {added}")["rect"])
    till.until(lambda: (control_if(till, "Tillex", "ID_ButtonText") or {}).get("text") == added, "the button chosen")
    editor_click(till, "ID_ButtonText")
    keypad(till, "Enter String", RENAMED, over=True)
    till.until(lambda: entry(till, RENAMED), f"the editor's button showing {RENAMED}")
    out_of_setup(till)
    till.click("Welcome", "Main Screen")
    log_on_at_the_screen(till)
    till.until(lambda: entry(till, RENAMED), f"the sales screen's button {RENAMED}")
    check(till.proc.poll() is None, "the till runs on")


def in_the_menu_editor(till, from_welcome=True):
    """Setup (clerk 7) from the start screen, or already asked for; Items, Setup Menus: the editor shows."""
    if from_welcome:
        till.click("Welcome", "CM_Setup")
        keypad(till, "Enter Clerk ID", "7")
    till.click_item(SETUP, "SetupList", "Items")
    till.until(lambda: any(i["text"] == "Setup Menus" for i in
                           (control_if(till, SETUP, "SubList") or {}).get("items", [])), "the Items entries")
    till.click_item(SETUP, "SubList", "Setup Menus")
    editor(till)


def out_of_setup(till, then="Welcome"):
    """Done in the editor, then Close Setup: the window setup was opened from."""
    editor_click(till, "Done")
    till.await_window(SETUP, "the setup menu after the menu editor")
    till.click_item(SETUP, "SetupList", "Close Setup")
    till.until(lambda: till.map()["active"] == then and all(w["title"] != SETUP for w in till.windows()),
               f"«{then}» after Setup")


def to_the_start_screen(till):
    """The sales screen's menu, Exit, the manager's ID: the start screen."""
    till.keys("F1")
    till.click_item("Menu", "MenuList", "Exit")
    keypad(till, "Enter Clerk ID", "7")
    till.await_window("Welcome", "the start screen again")


def item_list(till):
    """The editor's "Filter" page adds all items to its item list ("Add" of "All PLU Items")."""
    tabs = [item for c in editor(till)["controls"] if c["name"] == "qt_tabwidget_tabbar"
            for item in c.get("items", []) if item["text"] == "Filter"]
    check(tabs, "the editor's Filter tab")
    till.click_rect(tabs[0]["rect"])
    adds = till.until(lambda: [c for c in editor(till)["controls"] if c["name"] == "Add" and c["enabled"]],
                      "the Filter page")
    till.click_rect(min(adds, key=lambda c: c["rect"][1])["rect"])


def item_row_centre(till, item):
    """The screen point of the item's row in the editor's item list."""
    # The row's number from 1: row 0 would read as not there yet.
    row = till.until(lambda: next((r + 1 for r, cells in enumerate((control_if(till, "Tillex", "PLUGrid") or {})
                                                                   .get("rows", [])) if cells and cells[0].strip() == item),
                                  None), f"{item} in the editor's item list") - 1
    places = control_if(till, "Tillex", "PLUGrid")
    y, h = places["rowPlaces"][row]
    x, w = places["colPlaces"][1]
    check(y >= 0 and x >= 0, f"{item}'s row of the item list is on screen")
    return x + w // 2, y + h // 2


def editor(till):
    """The menu editor's window once it shows (over the sales screen, which has the same title)."""
    return till.until(lambda: next((w for w in till.windows() if w["name"] == "TfButtonEdit"), None),
                      "the menu editor's window")


def editor_click(till, name):
    """A tap on the menu editor's control name."""
    till.click_rect(next(c for c in editor(till)["controls"] if name in (c["name"], c.get("access")))["rect"])


def buttons(till):
    """The painted buttons of the touch menu of the Tillex window on top (the menu editor over the
    sales screen)."""
    shown = [w for w in till.windows() if w["title"] == "Tillex"]
    editors = [w for w in shown if w["name"] == "TfButtonEdit"]
    for w in editors or shown:
        for c in w["controls"]:
            if c["name"] == "MGrid":
                return c.get("items", [])
    return []


def entry(till, text):
    """The button of the Tillex window's touch menu showing text, when it shows."""
    return next((i for i in buttons(till) if i["text"] == text), None)


run_flow("norvik-menuedit-", run, WAIT)
