"""Reads an exported file back with a real reader and prints its cells, one row per line, as a
JSON list (ensure_ascii off). xlsx cells carry a type prefix: "s:" text, "S:" bold text,
"n:" number (as a float), "d:" date-time (ISO 8601), "t:" time, "" empty; a last line
"widths:" lists the column widths rounded to one decimal.

usage: read_back.py csv|tsv|html|xlsx FILE
"""
import csv
import datetime
import html.parser
import json
import sys


def emit(rows):
    for row in rows:
        print(json.dumps(row, ensure_ascii=False, separators=(",", ":")))


def read_csv(path, delimiter):
    with open(path, encoding="utf-8-sig", newline="") as f:
        if delimiter == "\t":
            emit([line.rstrip("\r\n").split("\t") for line in f if line != ""])
        else:
            emit(list(csv.reader(f, delimiter=delimiter, strict=True)))


class Cells(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell = [], None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            self.cell = ""

    def handle_endtag(self, tag):
        if tag in ("td", "th"):
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def read_html(path):
    parser = Cells()
    with open(path, encoding="utf-8") as f:
        parser.feed(f.read())
    parser.close()
    emit(parser.rows)


def read_xlsx(path):
    import openpyxl

    book = openpyxl.load_workbook(path)
    sheet = book.active
    rows = []
    for row in sheet.iter_rows():
        out = []
        for cell in row:
            v = cell.value
            if v is None:
                out.append("")
            elif isinstance(v, bool):
                out.append("b:" + str(v))
            elif isinstance(v, (int, float)):
                out.append("n:" + repr(float(v)))
            elif isinstance(v, datetime.datetime):
                out.append("d:" + v.isoformat())
            elif isinstance(v, datetime.time):
                out.append("t:" + v.isoformat())
            else:
                out.append(("S:" if cell.font.b else "s:") + str(v))
        rows.append(out)
    emit(rows)
    letters = sorted(sheet.column_dimensions.keys(), key=lambda k: (len(k), k))
    print("widths:" + ",".join("%.1f" % sheet.column_dimensions[k].width for k in letters))


def main():
    kind, path = sys.argv[1], sys.argv[2]
    if kind == "csv":
        read_csv(path, ",")
    elif kind == "tsv":
        read_csv(path, "\t")
    elif kind == "html":
        read_html(path)
    elif kind == "xlsx":
        read_xlsx(path)
    else:
        sys.exit("unknown kind " + kind)


main()
