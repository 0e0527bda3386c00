"""Reads an .xls file with xlrd and prints what the tests compare, as JSON.

Per sheet: its name, size, every cell (type, value, bold, fill colour,
rotation), the rows that carry a format of their own and the column
records (width, bold, fill).
"""
import json
import sys

import xlrd

TYPES = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_DATE: "date",
         xlrd.XL_CELL_EMPTY: "empty", xlrd.XL_CELL_BLANK: "blank"}


def look(book, xf_index):
    xf = book.xf_list[xf_index]
    fill = None
    if xf.background.fill_pattern == 1:
        fill = {"index": xf.background.pattern_colour_index,
                "rgb": list(book.colour_map.get(xf.background.pattern_colour_index) or [])}
    return {"bold": bool(book.font_list[xf.font_index].bold), "fill": fill,
            "rotation": xf.alignment.rotation, "format": book.format_map[xf.format_key].format_str}


def main():
    book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
    sheets = []
    for sheet in book.sheets():
        cells = []
        for r in range(sheet.nrows):
            for c in range(sheet.row_len(r)):
                cell = sheet.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                entry = {"row": r + 1, "column": c + 1, "type": TYPES.get(cell.ctype, str(cell.ctype)),
                         "value": cell.value}
                if cell.ctype == xlrd.XL_CELL_DATE:
                    # xlrd gives no calendar date for serials before 1 March 1900
                    entry["serial"] = cell.value
                    try:
                        entry["value"] = list(xlrd.xldate_as_tuple(cell.value, book.datemode)[:3])
                    except xlrd.xldate.XLDateAmbiguous:
                        entry["value"] = None
                entry.update(look(book, sheet.cell_xf_index(r, c)))
                cells.append(entry)
        rows = {str(r + 1): look(book, info.xf_index)
                for r, info in sheet.rowinfo_map.items() if info.has_default_xf_index}
        columns = {}
        for c, info in sheet.colinfo_map.items():
            entry = {"width": info.width}
            entry.update(look(book, info.xf_index))
            columns[str(c + 1)] = entry
        sheets.append({"name": sheet.name, "nrows": sheet.nrows, "ncols": sheet.ncols,
                       "cells": cells, "rows": rows, "columns": columns})
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()
