#!/usr/bin/python3
"""Print every cell of every sheet of an .xls as JSON, read by xlrd (an independent reader).

Usage: xlrd_dump.py FILE
Output: {"sheets": [{"name": ..., "cells": {"row,col": [ctype, value]}}]}; empty and blank
cells and empty texts are left out, so a cleared cell and a missing cell look the same.
"""
import json
import sys

import xlrd


def main(path):
    try:
        book = xlrd.open_workbook(path, formatting_info=True)
    except NotImplementedError:
        book = xlrd.open_workbook(path)
    out = {"sheets": []}
    for sh in book.sheets():
        cells = {}
        for r in range(sh.nrows):
            for c in range(sh.row_len(r)):
                cell = sh.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK) or cell.value == "":
                    continue
                cells["%d,%d" % (r, c)] = [cell.ctype, cell.value]
        out["sheets"].append({"name": sh.name, "cells": cells})
    json.dump(out, sys.stdout, ensure_ascii=False, sort_keys=True)


if __name__ == "__main__":
    main(sys.argv[1])
