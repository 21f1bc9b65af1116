#!/usr/bin/python3
"""The benchmark's list report written with ReportLab: the same CSV rows and
the same page as the report run draws (A4, 36-point margins, the title and
the page number on top, the column titles, 37 rows a page 19 points apart,
numbers right-aligned in their column, amounts with a decimal comma).

Usage: reportlab_list.py canvas|platypus CSV PDF
  canvas    draws every string on ReportLab's bare canvas
  platypus  lays each page out as one platypus table (header row, 37 rows)
            with the title drawn by the page template"""
import csv
import sys

from reportlab.lib.pagesizes import A4
from reportlab.lib.units import cm

ROWS_PER_PAGE = 37
MARGIN = 36
WIDTH, HEIGHT = A4
# Baselines from the top of the page, and the fields' left and right edges,
# as the report's blocks place them.
TITLE_BASELINE = HEIGHT - 795.137
HEADER_BASELINE = HEIGHT - 768.947
FIRST_ROW_BASELINE = HEIGHT - 746.947
LINE = 19
FIELDS = ((0, 2 * cm), (2.12 * cm, 7.12 * cm), (9.17 * cm, 14.17 * cm), (14.82 * cm, 17.82 * cm))
PAGE_FIELD = (6 * cm, 8 * cm)
RIGHT_ALIGNED = (True, False, False, True)
TITLES = ("No", "Customer", "City", "Amount")


def amount_text(value):
    """The amount as the report prints it: the shortest digits, a decimal comma."""
    return format(float(value), ".15g").replace(".", ",")


def row_texts(row):
    return (str(int(row[0])), row[1], row[2], amount_text(row[3]))


def read_pages(source):
    with open(source, newline="", encoding="utf-8") as f:
        reader = csv.reader(f, delimiter=";")
        next(reader)
        page = []
        for row in reader:
            page.append(row_texts(row))
            if len(page) == ROWS_PER_PAGE:
                yield page
                page = []
        if page:
            yield page


def draw_title(pdf, number):
    pdf.setFont("Helvetica-Bold", 12)
    pdf.drawString(MARGIN, HEIGHT - TITLE_BASELINE, "Orders by customer - page")
    pdf.drawRightString(MARGIN + PAGE_FIELD[1], HEIGHT - TITLE_BASELINE, str(number))


def draw_text(pdf, column, y, text):
    left, right = FIELDS[column]
    if RIGHT_ALIGNED[column]:
        pdf.drawRightString(MARGIN + right, y, text)
    else:
        pdf.drawString(MARGIN + left, y, text)


def canvas_report(source, target):
    from reportlab.pdfgen import canvas

    pdf = canvas.Canvas(target, pagesize=A4)
    for number, rows in enumerate(read_pages(source), 1):
        if number > 1:
            pdf.showPage()
        draw_title(pdf, number)
        pdf.setFont("Helvetica-Bold", 10)
        for column, title in enumerate(TITLES):
            # Column titles stay at the left of their field.
            pdf.drawString(MARGIN + FIELDS[column][0], HEIGHT - HEADER_BASELINE, title)
        pdf.setFont("Helvetica", 10)
        for i, texts in enumerate(rows):
            y = HEIGHT - FIRST_ROW_BASELINE - i * LINE
            for column, text in enumerate(texts):
                draw_text(pdf, column, y, text)
    pdf.save()


def platypus_report(source, target):
    from reportlab.platypus import BaseDocTemplate, Frame, PageBreak, PageTemplate, Table

    # Cell edges: each column runs to the next field's left edge; the right
    # padding puts a number's right edge on its field's.
    edges = [f[0] for f in FIELDS] + [FIELDS[-1][1]]
    widths = [edges[i + 1] - edges[i] for i in range(len(FIELDS))]
    style = [
        ("FONT", (0, 0), (-1, 0), "Helvetica-Bold", 10),
        ("FONT", (0, 1), (-1, -1), "Helvetica", 10),
        ("LEFTPADDING", (0, 0), (-1, -1), 0),
        ("RIGHTPADDING", (0, 0), (-1, -1), 0),
        ("RIGHTPADDING", (0, 1), (0, -1), edges[1] - FIELDS[0][1]),
        ("TOPPADDING", (0, 0), (-1, -1), 0),
        ("BOTTOMPADDING", (0, 0), (-1, -1), 0),
        ("VALIGN", (0, 0), (-1, -1), "BOTTOM"),
        ("ALIGN", (0, 1), (0, -1), "RIGHT"),
        ("ALIGN", (3, 1), (3, -1), "RIGHT"),
    ]
    # A cell's baseline stands 2 points over its bottom (a fifth of the font
    # size): the header row's top is where the frame starts; rows stand 19
    # points apart, the first 22 points under the header's baseline.
    descent = 2
    top_gap = HEADER_BASELINE + descent - (10 + descent) - MARGIN
    page_number = [0]

    def on_page(pdf, doc):
        page_number[0] += 1
        draw_title(pdf, page_number[0])

    frame = Frame(MARGIN, MARGIN, WIDTH - 2 * MARGIN, HEIGHT - 2 * MARGIN - top_gap,
                  leftPadding=0, rightPadding=0, topPadding=0, bottomPadding=0, showBoundary=0)
    doc = BaseDocTemplate(target, pagesize=A4, leftMargin=MARGIN, rightMargin=MARGIN,
                          topMargin=MARGIN, bottomMargin=MARGIN)
    doc.addPageTemplates([PageTemplate(id="list", frames=[frame], onPage=on_page)])
    story = []
    for rows in read_pages(source):
        if story:
            story.append(PageBreak())
        data = [list(TITLES)] + [list(r) for r in rows]
        heights = [10 + descent] + [LINE] * len(rows)
        heights[1] = FIRST_ROW_BASELINE - HEADER_BASELINE
        story.append(Table(data, colWidths=widths, rowHeights=heights, style=style, hAlign="LEFT"))
    doc.build(story)


def main(kind, source, target):
    if kind == "canvas":
        canvas_report(source, target)
    elif kind == "platypus":
        platypus_report(source, target)
    else:
        sys.exit("reportlab_list.py canvas|platypus CSV PDF")


main(*sys.argv[1:4])
