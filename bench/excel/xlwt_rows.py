"""Writes the rows of a comma-delimited extract to an .xls workbook with xlwt,
as the tool's workbook looks: every cell a string, rows 1, 3, 5 ... filled
with palette colour 19, column 1 bold, widths fitted to the longest text.

    python3 xlwt_rows.py IN.csv OUT.xls
"""
import csv
import sys

import xlwt


def main(source, target):
    with open(source, newline="", encoding="cp1252") as f:
        rows = list(csv.reader(f))
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Sheet1")
    plain = xlwt.easyxf("")
    filled = xlwt.easyxf("pattern: pattern solid, fore_colour 19")
    bold = xlwt.easyxf("font: bold on")
    bold_filled = xlwt.easyxf("font: bold on; pattern: pattern solid, fore_colour 19")
    widths = {}
    for r, row in enumerate(rows):
        shaded = r % 2 == 0
        for c, text in enumerate(row):
            if c == 0:
                style = bold_filled if shaded else bold
            else:
                style = filled if shaded else plain
            sheet.write(r, c, text, style)
            widths[c] = max(widths.get(c, 0), len(text))
        if shaded:
            sheet.row(r).set_style(filled)
    for c, width in widths.items():
        sheet.col(c).width = 256 * (width + 2)
    book.save(target)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
