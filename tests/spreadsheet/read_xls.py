"""Reads .xls files with xlrd and prints what the tests compare, as JSON: a
list with one object per file named, so that one run reads every workbook a
test needs. A file that cannot be read gives {"error": the reason}.

Per sheet: its name, size, every cell (type, value, bold, fill colour,
rotation), the rows that carry a format of their own and the column
records (width, bold, fill). Also whether each entry of the string table's
index (EXTSST), which xlrd itself ignores, points at the start of its string.
"""
import json
import struct
import sys

import xlrd
from xlrd import compdoc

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


def string_index_faults(path):
    """Faults of the EXTSST entries: each must give the stream offset of
    every n-th shared string and its offset from its record's header."""
    with open(path, "rb") as f:
        stream = compdoc.CompDoc(f.read()).get_named_stream("Workbook")
    records, pos = [], 0
    while pos < len(stream):
        rid, size = struct.unpack_from("<HH", stream, pos)
        records.append((pos, rid, size))
        pos += 4 + size
        if rid == 0x000A:   # end of the globals
            break
    strings = xlrd.open_workbook(path, on_demand=True)._sharedstrings
    index = [r for r in records if r[1] == 0x00FF]
    if len(index) != 1:
        return ["%d EXTSST records" % len(index)]
    start, _, size = index[0]
    (bucket,) = struct.unpack_from("<H", stream, start + 4)
    entries = (size - 2) // 8
    faults = []
    if entries != (len(strings) + bucket - 1) // bucket:
        faults.append("%d entries for %d strings by %d" % (entries, len(strings), bucket))
    for k in range(entries):
        offset, from_header, _ = struct.unpack_from("<IHH", stream, start + 6 + 8 * k)
        text = strings[k * bucket] if k * bucket < len(strings) else ""
        holder = [r for r in records if r[0] <= offset < r[0] + 4 + r[2]]
        cch, flags = struct.unpack_from("<HB", stream, offset)
        width = 2 if flags & 1 else 1
        first = stream[offset + 3:offset + 3 + width].decode("utf-16-le" if width == 2 else "latin-1")
        if not holder or holder[0][1] not in (0x00FC, 0x003C) or offset - holder[0][0] != from_header \
                or cch != len(text.encode("utf-16-le")) // 2 or first != text[:1]:
            faults.append("entry %d" % k)
    return faults


def read(path):
    book = xlrd.open_workbook(path, formatting_info=True)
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
    return {"sheets": sheets, "string_index_faults": string_index_faults(path)}


def main():
    books = []
    for path in sys.argv[1:]:
        try:
            books.append(read(path))
        except Exception as e:   # one unreadable workbook must not hide the others
            books.append({"error": "%s: %s: %s" % (path, type(e).__name__, e)})
    json.dump(books, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()
