#!/usr/bin/python3
"""Reads the running main window as a screen reader does (AT-SPI): every control has a name,
the device list is a table; presses Search through the accessibility interface and reads the
rows of the simulated devices. Exit 0 when all is seen, 1 otherwise (what is missing on
stderr). Usage: atspi_window_check.py [--dump]"""
import sys
import time

import pyatspi

DUMP = "--dump" in sys.argv


def children(node):
    try:
        return [c for c in node if c is not None]
    except Exception:
        return []


def walk(node, depth=0, out=None):
    out = [] if out is None else out
    try:
        out.append((depth, node.getRoleName(), node.name or "", node))
    except Exception:
        return out
    if node.getRoleName() in ("table", "tree table"):
        return out
    for c in children(node):
        walk(c, depth + 1, out)
    return out


def find_window(title, timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        for app in children(pyatspi.Registry.getDesktop(0)):
            for win in children(app):
                if title in (win.name or ""):
                    return win
        time.sleep(0.3)
    return None


def table_rows(table):
    t = table.queryTable()
    rows = []
    for r in range(t.nRows):
        rows.append([(t.getAccessibleAt(r, c).name or "") for c in range(t.nColumns)])
    return rows


def main():
    win = find_window("Vexlor Version 1.0.7.1")
    if win is None:
        print("no window 'Vexlor Version 1.0.7.1' on the accessibility bus", file=sys.stderr)
        return 1
    nodes = walk(win)
    if DUMP:
        for depth, role, name, _ in nodes:
            print("  " * depth + f"{role} {name!r}")
    missing = []
    by_role = {}
    for _, role, name, node in nodes:
        by_role.setdefault(role, []).append((name, node))
    buttons = [n for n, _ in by_role.get("push button", [])]
    for want in ["OK", "Cancel", "Search", "Get Local PC Information", "Batch Edit IP",
                 "Browse", "Upgrade (batch)", "Restart (batches)",
                 "factory default value (batch)", "Write UID", "Stop", "Tick failed devices"]:
        if want not in buttons:
            missing.append(f"push button {want!r}")
    texts = [n for n, _ in by_role.get("text", [])]
    for want in ["IP addresses", "Subnet Mask", "Gateway", "Path"]:
        if want not in texts:
            missing.append(f"text field {want!r}")
    # On Linux a combo box is named by its text and tied to its label by a relation.
    labelled = []
    for _, node in by_role.get("combo box", []):
        for rel in node.getRelationSet():
            if rel.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                labelled += [rel.getTarget(i).name for i in range(rel.getNTargets())]
    for want in ["Card info", "Language"]:
        if want not in labelled:
            missing.append(f"combo box labelled {want!r} (labelled: {labelled})")
    checks = [n for n, _ in by_role.get("check box", [])]
    for want in ["Select all", "Language", "Format"]:
        if want not in checks:
            missing.append(f"check box {want!r}")
    unnamed = [(role, depth) for depth, role, name, _ in nodes
               if not name and role in ("push button", "text", "combo box", "check box")]
    if unnamed:
        missing.append(f"controls without a name: {unnamed}")
    tables = [node for _, role, name, node in nodes if role in ("table", "tree table")]
    if not tables:
        missing.append("no table")
    else:
        search = [node for name, node in by_role.get("push button", []) if name == "Search"]
        if search:
            action = search[0].queryAction()
            action.doAction(0)
        rows = []
        end = time.time() + 15
        while time.time() < end:
            time.sleep(0.5)
            rows = table_rows(tables[0])
            if len(rows) >= 3:
                break
        if DUMP:
            for r in rows:
                print("    row:", r)
        header = tables[0].queryTable()
        names = [header.getColumnHeader(c).name if header.getColumnHeader(c) else ""
                 for c in range(header.nColumns)]
        if names[:6] != ["NO.", "IP", "MAC", "DeviceType", "Updata State", "Version"]:
            missing.append(f"column headers {names}")
        if len(rows) < 3 or not all(r[1].startswith("127.0.0.") for r in rows):
            missing.append(f"device rows after Search: {rows}")
        # A click ticks a row and makes it the current one; Space then clears and ticks it
        # again, from the keyboard (no window manager: the keys go where the pointer is).
        if rows:
            table = tables[0].queryTable()
            x, y, w, h = table.getAccessibleAt(0, 2).queryComponent().getExtents(
                pyatspi.DESKTOP_COORDS)
            def first_row_becomes(want):
                # Polls the row's name until it reads `want` (at most 5 s); returns what it read.
                end = time.time() + 5
                name = table.getAccessibleAt(0, 0).name or ""
                while name != want and time.time() < end:
                    time.sleep(0.05)
                    name = table.getAccessibleAt(0, 0).name or ""
                return name

            pyatspi.Registry.generateMouseEvent(x + w // 2, y + h // 2, "b1c")
            seen = [first_row_becomes("1, ticked")]
            for want in ("1, not ticked", "1, ticked"):
                pyatspi.Registry.generateKeyboardEvent(65, None, pyatspi.KEY_PRESSRELEASE)
                seen.append(first_row_becomes(want))
            if seen != ["1, ticked", "1, not ticked", "1, ticked"]:
                missing.append(f"click, Space, Space on the first row: {seen}")
    if missing:
        for m in missing:
            print("missing:", m, file=sys.stderr)
        return 1
    print(f"accessibility: {len(nodes)} objects, {len(rows)} device rows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
