#!/usr/bin/python3
"""The benchmark's list report written with ReportLab: the same CSV rows, one
line per row, a header on every page, A4. Usage: reportlab_list.py CSV PDF"""
import csv
import sys

from reportlab.lib.pagesizes import A4
from reportlab.pdfgen import canvas

ROWS_PER_PAGE, LINE, TOP, LEFT = 37, 20, 36, 36
COLUMNS = (0, 60, 260, 420)


def main(source, target):
    width, height = A4
    pdf = canvas.Canvas(target, pagesize=A4)
    page = 0

    def header():
        pdf.setFont("Helvetica-Bold", 12)
        pdf.drawString(LEFT, height - TOP - 12, "Orders by customer - page %d" % page)
        pdf.setFont("Helvetica-Bold", 10)
        for x, title in zip(COLUMNS, ("No", "Customer", "City", "Amount")):
            pdf.drawString(LEFT + x, height - TOP - 40, title)
        pdf.line(LEFT, height - TOP - 44, width - LEFT, height - TOP - 44)
        pdf.setFont("Helvetica", 10)

    with open(source, newline="", encoding="utf-8") as f:
        reader = csv.reader(f, delimiter=";")
        next(reader)
        for i, row in enumerate(reader):
            if i % ROWS_PER_PAGE == 0:
                if page:
                    pdf.showPage()
                page += 1
                header()
            y = height - TOP - 60 - (i % ROWS_PER_PAGE) * LINE
            for x, value in zip(COLUMNS, row):
                pdf.drawString(LEFT + x, y, value)
    pdf.save()


main(sys.argv[1], sys.argv[2])
