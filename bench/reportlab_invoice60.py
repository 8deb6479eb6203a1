"""The 60-line invoice of bench_pdf, written by ReportLab as a reference.

Same page layout, same Latin texts, Noto Sans embedded as a TrueType subset,
"Page n of total" footers. Times itself in-process and prints the median wall
and CPU times per document: "median_ms=<value> median_cpu_ms=<value>".

Usage: python3 reportlab_invoice60.py REGULAR.ttf BOLD.ttf OUT.pdf RUNS
"""

import statistics
import sys
import time

from reportlab.lib.units import mm
from reportlab.lib.utils import simpleSplit
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

PAGE_W, PAGE_H = 210.0, 297.0
LEFT, TOP, USABLE = 18.0, 16.0, 174.0
BREAK_LINE = 275.0

BRAND_DARK = (15, 37, 80)
BRAND_MED = (26, 58, 107)
ROW_ALT = (244, 247, 255)
WHITE = (255, 255, 255)
TEXT = (26, 29, 46)
MUTED = (90, 96, 112)
BORDER = (200, 207, 224)
BILL_BG = (240, 244, 255)

FRACS = (0.06, 0.42, 0.11, 0.205, 0.205)
HEADERS = ("#", "Item & Description", "Qty", "Rate", "Amount")
ALIGNS = ("C", "L", "R", "R", "R")


def items(count):
    out = []
    for i in range(count):
        if i % 7 == 3:
            name = "Hand-woven cotton saree with printed border and matching blouse piece, size %d" % (i + 1)
        else:
            name = "Cotton Saree model %d" % (i + 1)
        quantity = i % 5 + 1
        price = 125.5 + i * 10
        out.append((name, quantity, price, quantity * price))
    return out


def price(amount):
    return "$" + format(amount, ",.2f")


class Doc(canvas.Canvas):
    """A canvas that keeps its pages until the end so footers know the total."""

    def __init__(self, *args, **kwargs):
        canvas.Canvas.__init__(self, *args, **kwargs)
        self._pages = []

    def showPage(self):
        self._pages.append(dict(self.__dict__))
        self._startPage()

    def save(self):
        total = len(self._pages)
        for number, state in enumerate(self._pages, start=1):
            self.__dict__.update(state)
            self.font("NotoSans", 8, MUTED)
            base = self.baseline(PAGE_H - 12, 5, 8)
            self.drawString(LEFT * mm, base, "Generated: 2026-05-24 09:15")
            self.drawRightString((LEFT + USABLE) * mm, base, "Page %d of %d" % (number, total))
            canvas.Canvas.showPage(self)
        canvas.Canvas.save(self)

    def font(self, name, size, colour):
        self.setFont(name, size)
        self.setFillColorRGB(*(c / 255.0 for c in colour))

    @staticmethod
    def baseline(top, height, size):
        return (PAGE_H - (top + height / 2.0 + 0.3 * size * 25.4 / 72.0)) * mm

    def cell(self, x, top, w, h, text, align, size):
        base = self.baseline(top, h, size)
        if align == "R":
            self.drawRightString((x + w) * mm, base, text)
        elif align == "C":
            self.drawCentredString((x + w / 2.0) * mm, base, text)
        else:
            self.drawString(x * mm, base, text)

    def box(self, x, top, w, h, colour):
        self.setFillColorRGB(*(c / 255.0 for c in colour))
        self.rect(x * mm, (PAGE_H - top - h) * mm, w * mm, h * mm, stroke=0, fill=1)

    def rule(self, x1, y1, x2, y2, colour, width):
        self.setStrokeColorRGB(*(c / 255.0 for c in colour))
        self.setLineWidth(width * mm)
        self.line(x1 * mm, (PAGE_H - y1) * mm, x2 * mm, (PAGE_H - y2) * mm)


def build(path, lines):
    total = sum(line[3] for line in lines)
    doc = Doc(path, pagesize=(PAGE_W * mm, PAGE_H * mm))
    doc.setTitle("Invoice INV-20260524-7")
    doc.setAuthor("Tallyrook")

    y0 = TOP
    doc.font("NotoSans", 28, TEXT)
    doc.cell(130, y0, 62, 12, "INVOICE", "R", 28)
    doc.font("NotoSans", 9, MUTED)
    doc.cell(130, y0 + 13, 62, 5, "Invoice# INV-20260524-7", "R", 9)
    doc.font("NotoSans-Bold", 9, MUTED)
    doc.cell(130, y0 + 24, 62, 4.5, "Total Due", "R", 9)
    doc.font("NotoSans-Bold", 15, BRAND_DARK)
    doc.cell(130, y0 + 28.5, 62, 7, price(total), "R", 15)
    y = y0
    doc.font("NotoSans-Bold", 11, TEXT)
    doc.cell(LEFT, y, 104, 5.06, "Tallyrook Co.", "L", 11)
    y += 5.06 + 1
    for detail in ("123 Commerce Street, Business City", "+1 (555) 000-0000", "sales@example.com"):
        doc.font("NotoSans", 8.5, MUTED)
        doc.cell(LEFT, y, 104, 4.2, detail, "L", 8.5)
        y += 4.2
    y = max(y, y0 + 35.5) + 9

    doc.font("NotoSans", 9, MUTED)
    doc.cell(LEFT, y, 95.7, 4.5, "Bill To", "L", 9)
    doc.font("NotoSans-Bold", 11, TEXT)
    doc.cell(LEFT, y + 6, 95.7, 5.5, "Rahim Uddin", "L", 11)
    left = y + 11.5
    for value in ("+880 1711-000000", "House 12, Road 5, Dhanmondi, Dhaka 1205"):
        for line in simpleSplit(value, "NotoSans", 9.5, 95.7 * mm):
            doc.font("NotoSans", 9.5, MUTED)
            doc.cell(LEFT, left, 95.7, 4.8, line, "L", 9.5)
            left += 4.8
    doc.font("NotoSans", 9.5, MUTED)
    doc.cell(130, y, 30, 4.8, "Invoice Date :", "R", 9.5)
    doc.font("NotoSans", 9.5, TEXT)
    doc.cell(160, y, 32, 4.8, "May 24, 2026", "R", 9.5)
    y = max(left, y + 4.8) + 8

    widths = [f * USABLE for f in FRACS]
    edges = [LEFT]
    for w in widths:
        edges.append(edges[-1] + w)

    def header_row(top):
        doc.box(LEFT, top, USABLE, 9, BRAND_MED)
        for i, title in enumerate(HEADERS):
            doc.font("NotoSans-Bold", 10, WHITE)
            doc.cell(edges[i] + 2, top + 1.5, widths[i] - 4, 6, title, ALIGNS[i], 10)
        return top + 9

    y = header_row(y)
    for index, (name, quantity, unit, subtotal) in enumerate(lines):
        wrapped = simpleSplit(name, "NotoSans", 10, (widths[1] - 4) * mm) or [""]
        row_h = len(wrapped) * 6 + 3
        if y + row_h > BREAK_LINE:
            doc.showPage()
            y = header_row(TOP)
        if index % 2 == 1:
            doc.box(LEFT, y, USABLE, row_h, ROW_ALT)
        mid = y + (row_h - 6) / 2.0
        doc.font("NotoSans", 9, MUTED)
        doc.cell(edges[0], mid, widths[0], 6, str(index + 1), "C", 9)
        for column, value in ((2, str(quantity)), (3, price(unit)), (4, price(subtotal))):
            doc.font("NotoSans", 10, TEXT)
            doc.cell(edges[column] + 2, mid, widths[column] - 4, 6, value, "R", 10)
        line_top = y + 1.5
        for line in wrapped:
            doc.font("NotoSans", 10, TEXT)
            doc.cell(edges[1] + 2, line_top, widths[1] - 4, 6, line, "L", 10)
            line_top += 6
        for edge in edges:
            doc.rule(edge, y, edge, y + row_h, BORDER, 0.15)
        doc.rule(LEFT, y + row_h, LEFT + USABLE, y + row_h, BORDER, 0.15)
        y += row_h

    if y + 9 + 8 > BREAK_LINE:
        doc.showPage()
        y = TOP
    top = y + 5
    doc.box(edges[3], top, widths[3] + widths[4], 9, BILL_BG)
    doc.rule(edges[3], top, edges[3] + widths[3] + widths[4], top, BRAND_DARK, 0.5)
    doc.font("NotoSans-Bold", 11, BRAND_DARK)
    doc.cell(edges[3] + 2, top + 1.5, widths[3] - 4, 6, "Total", "L", 11)
    doc.font("NotoSans-Bold", 14, BRAND_DARK)
    doc.cell(edges[4], top + 1, widths[4] - 2, 7, price(total), "R", 14)
    y = top + 9 + 10

    doc.rule(LEFT, y, LEFT + USABLE, y, BORDER, 0.2)
    y += 6
    if y + 5.5 > BREAK_LINE:  # the tagline follows normal page breaking
        doc.showPage()
        y = TOP
    doc.font("NotoSans", 11, MUTED)
    doc.cell(LEFT, y, USABLE, 5.5, "Thank you for your business!", "C", 11)
    doc.showPage()
    doc.save()


def main():
    regular, bold, out, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    pdfmetrics.registerFont(TTFont("NotoSans", regular))
    pdfmetrics.registerFont(TTFont("NotoSans-Bold", bold))
    lines = items(60)
    build(out, lines)  # warm-up: font parsing and caches, as the C++ side has them
    wall, cpu = [], []
    for _ in range(runs):
        start, start_cpu = time.perf_counter(), time.process_time()
        build(out, lines)
        cpu.append((time.process_time() - start_cpu) * 1000.0)
        wall.append((time.perf_counter() - start) * 1000.0)
    print("median_ms=%.3f median_cpu_ms=%.3f" % (statistics.median(wall), statistics.median(cpu)))


if __name__ == "__main__":
    main()
