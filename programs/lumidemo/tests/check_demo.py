#!/usr/bin/env python3
"""Runs the demo program on a copy of demo/ and checks what it wrote with
outside tools: qpdf --check and pdfinfo's page count on every PDF, pdffonts
(every font embedded), pdftotext (the sales list's region titles with their
totals, each invoice's customer and totals) against sqlite3 on the same CSV
files, and Python's csv module reading the CSV files back as the reports'
rows. Page by page, pdftotext also shows what a printed report needs: the
page footer's "Page n / N" and print date, the period under the sales list's
title, no total at the top of a page without its rows, and an invoice's
heading and column titles again on its continuation page. The chart report's
bar marks, trend marks and pie legend hold the same sums and their least-squares
line. The invoice's and the charts' first pages are left as PNGs beside the copy.

The HTML pages (one file, and one file a page with a navigator) parse with
html5lib with no error but the legacy DOCTYPE's; each relative link and
picture names a file, the pictures open with Pillow; every word pdftotext
gives for a page of the PDF is in that page's HTML text. chromium takes a
screenshot of each report's first HTML page, left beside the copy. Run it
with Debian's python3, which has html5lib and Pillow.

Usage: check_demo.py LUMIDEMO DEMO_FOLDER WORK_FOLDER"""
import csv
import datetime
import os
import re
import shutil
import subprocess
import sys
import urllib.parse
from xml.etree import ElementTree

import html5lib
from PIL import Image

PERIOD = ("01/01/2024", "30/06/2024")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def tool(*args):
    result = subprocess.run(args, capture_output=True, text=True)
    check(result.returncode == 0, " ".join(args) + ": " + result.stderr.strip())
    return result.stdout


def sqlite(data, sql):
    """Rows of `sql` over the demo's CSV files, imported by sqlite3."""
    script = [".mode csv", ".separator ;"]
    for table, columns in (("customers", "Id INTEGER, Nom TEXT, Adresse TEXT, CodePostal TEXT, Ville TEXT, Region TEXT"),
                           ("orders", "Id INTEGER, Client INTEGER, Produit INTEGER, Quantite INTEGER, Montant REAL, Jour TEXT"),
                           ("products", "Id INTEGER, Libelle TEXT, Categorie TEXT, Prix REAL"),
                           ("invoices", "Id INTEGER, Client INTEGER, Jour TEXT"),
                           ("invoice_lines", "Facture INTEGER, Ligne INTEGER, Produit INTEGER, Quantite INTEGER, "
                                             "PrixUnitaire REAL, Montant REAL")):
        script.append(f"CREATE TABLE {table}({columns});")
        script.append(f".import --skip 1 {os.path.join(data, table + '.csv')} {table}")
    script += [".mode list", ".separator \x1f", sql]
    out = subprocess.run(["sqlite3", ":memory:"], input="\n".join(script) + "\n", capture_output=True, text=True)
    check(out.returncode == 0, "sqlite3: " + out.stderr.strip())
    return [line.split("\x1f") for line in out.stdout.splitlines()]


def amount(text):
    """A number as the reports print it: two decimals, decimal comma."""
    return f"{float(text):.2f}".replace(".", ",")


def iso(column):
    return f"substr({column}, 7, 4) || substr({column}, 4, 2) || substr({column}, 1, 2)"


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(f, delimiter=";"))


def page_lines(pdf, page):
    """The page's text lines as pdftotext lays them out, blanks squeezed."""
    text = tool("pdftotext", "-layout", "-f", str(page), "-l", str(page), pdf, "-")
    return [" ".join(line.split()) for line in text.splitlines() if line.strip()]


def check_pdf(pdf, pages, printed):
    """The file's structure, fonts and page count, and each page's footer:
    the print date (one of the `printed` days) and "Page n / N"."""
    tool("qpdf", "--check", pdf)
    info = tool("pdfinfo", pdf)
    check(re.search(r"^Pages:\s+%d$" % pages, info, re.M) is not None, f"{pdf}: {pages} pages in pdfinfo")
    fonts = tool("pdffonts", pdf).splitlines()[2:]
    check(fonts and all(line.split()[-5] == "yes" for line in fonts), f"{pdf}: every font embedded")
    name = os.path.basename(pdf)
    for page in range(1, pages + 1):
        footer = " ".join(page_lines(pdf, page)[-1:])
        check(re.fullmatch(r"Imprimé le (\S+) Page (\d+) / (\d+)", footer) is not None and
              footer.split()[2] in printed and footer.split()[4:] == [str(page), "/", str(pages)],
              f"{name} page {page}: footer {footer!r}, printed {sorted(printed)}, page {page} / {pages}")


def check_sales(out, data, pages):
    period = period_filter()
    totals = sqlite(data, "SELECT Region, printf('%.2f', SUM(Montant)) FROM orders JOIN customers "
                          f"ON orders.Client = customers.Id WHERE {period} GROUP BY Region ORDER BY Region;")
    # Each region's title, then its total.
    pdf = os.path.join(out, "SalesByRegion.pdf")
    text = tool("pdftotext", "-layout", pdf, "-")
    regions = {region for region, _ in totals}
    shown, current = [], None
    for line in text.splitlines():
        line = re.sub(r"\s+\(suite\)$", "", line.strip())
        if line in regions:
            current = line
        elif line.startswith("Total") and current:
            shown.append([current, line.split()[-1]])
            current = None
    check(shown == [[r, amount(t)] for r, t in totals], f"region totals: {shown} against {totals}")
    rows = sqlite(data, "SELECT Nom, orders.Id, Jour, Montant FROM orders JOIN customers ON orders.Client = customers.Id "
                        f"WHERE {period} ORDER BY Region, Nom, orders.Id;")
    expected = [["Client", "Commande", "Jour", "Montant"]] + [[n, i, d, amount(m)] for n, i, d, m in rows]
    written = read_csv(os.path.join(out, "SalesByRegion.csv"))
    check(written == expected, f"SalesByRegion.csv: {len(written)} rows read, {len(expected)} expected")
    check(any('"' in row[0] and ";" in row[0] for row in written), "a customer with quotes and the separator")
    check_sales_xml(os.path.join(out, "SalesByRegion.xml"), rows)
    check_sales_pages(pdf, pages, regions)


def check_warehouse(warehouse, data):
    """The sales report's data list as a table of the warehouse folder (a
    text-file database): the rows of sqlite3 over the demo's CSV files."""
    rows = sqlite(data, "SELECT Region, Nom, orders.Id, Montant, Jour FROM orders JOIN customers "
                        f"ON orders.Client = customers.Id WHERE {period_filter()};")
    expected = sorted([r, n, int(i), round(float(m), 2), j] for r, n, i, m, j in rows)
    table = read_csv(os.path.join(warehouse, "SalesByRegion.csv"))
    check(table[:1] == [["Region", "Nom", "Commande", "Montant", "Jour"]], f"warehouse columns: {table[:1]}")
    written = sorted([r, n, int(i), round(float(m), 2), j] for r, n, i, m, j in table[1:])
    check(written == expected, f"warehouse SalesByRegion: {len(written)} rows, {len(expected)} expected")


def check_sales_xml(path, rows):
    """The printed rows as an XML data packet: well formed (xmllint), and
    each row's customer, order and amount those of sqlite3."""
    tool("xmllint", "--noout", path)
    written = [[r.get("Client"), int(float(r.get("Commande"))), round(float(r.get("Montant")), 2)]
               for r in ElementTree.parse(path).getroot().iter("ROW")]
    expected = [[n, int(i), round(float(m), 2)] for n, i, _, m in rows]
    check(written == expected, f"SalesByRegion.xml: {len(written)} rows read, {len(expected)} expected")


def check_sales_pages(pdf, pages, regions):
    """Every page: the title with the period, the column titles, then a
    region's title (marked "(suite)" when it goes on from the page before);
    a region's total always below some of its rows, never under its title or
    at the top of the page."""
    header = ["Ventes par région", f"Du {PERIOD[0]} au {PERIOD[1]}", "Client Commande Date Montant"]
    for page in range(1, pages + 1):
        lines = page_lines(pdf, page)
        check(lines[:3] == header, f"SalesByRegion page {page}: title, period and column titles: {lines[:3]}")
        body = lines[lines.index(header[2]) + 1:-1] if header[2] in lines else []
        titles = [re.sub(r" \(suite\)$", "", line) in regions for line in body]
        check(body and titles[0], f"SalesByRegion page {page}: starts with a region: {body[:1]}")
        for i, line in enumerate(body):
            if line.startswith("Total"):
                check(i > 0 and not titles[i - 1],
                      f"SalesByRegion page {page}: a total below its rows: {body[max(0, i - 1):i + 1]}")


def check_invoices(out, data, pages):
    lines = sqlite(data, "SELECT Facture, Libelle, Quantite, PrixUnitaire, invoice_lines.Montant, "
                         "round(invoice_lines.Montant * 0.2, 2) FROM invoice_lines JOIN products "
                         "ON invoice_lines.Produit = products.Id ORDER BY Facture, Ligne;")
    expected = [["Designation", "Quantite", "PrixUnitaire", "MontantHT", "TVALigne", "MontantTTC"]]
    expected += [[name, qty, amount(price), amount(ht), amount(vat), amount(float(ht) + float(vat))]
                 for _, name, qty, price, ht, vat in lines]
    written = read_csv(os.path.join(out, "Invoices.csv"))
    check(written == expected, f"Invoices.csv: {len(written)} rows read, {len(expected)} expected")
    invoices = sqlite(data, "SELECT invoices.Id, Nom, printf('%.2f', SUM(invoice_lines.Montant)), "
                            "printf('%.2f', SUM(round(invoice_lines.Montant * 0.2, 2))) FROM invoices "
                            "JOIN customers ON invoices.Client = customers.Id JOIN invoice_lines "
                            "ON invoice_lines.Facture = invoices.Id GROUP BY invoices.Id ORDER BY invoices.Id;")
    pdf = os.path.join(out, "Invoices.pdf")
    heading = ["Lumidesk Épicerie fine", "3, rue du Marché - 69002 Lyon"]
    titles = "Désignation Quantité Prix unitaire Montant HT TVA 20 % Montant TTC"
    numbers = []
    for page in range(1, pages + 1):
        lines = page_lines(pdf, page)
        words = " ".join(lines)
        found = re.search(r"N° (\d+) ", words)
        numbers.append(found.group(1) if found else None)
        # Every page of an invoice, the continuation too, opens on the heading
        # and the column titles, and its lines come before any total.
        check(lines[:2] == heading and titles in lines, f"invoice page {page}: heading and column titles")
        body = lines[lines.index(titles) + 1:] if titles in lines else []
        check(body and not body[0].startswith("Total"), f"invoice page {page}: a line first: {body[:1]}")
    expected = [str(number) for number, _, _, _ in invoices]
    check([n for i, n in enumerate(numbers) if i == 0 or numbers[i - 1] != n] == expected,
          f"invoices in order, each on its pages: {numbers}")
    check(len(numbers) > len(expected), "an invoice runs onto a second page")
    for number, customer, ht, vat in invoices:
        own = [page for page, n in enumerate(numbers, 1) if n == str(number)]
        for i, page in enumerate(own):
            words = " ".join(page_lines(pdf, page))
            ttc = f"{float(ht) + float(vat):.2f}"
            totals = [f"Total HT {amount(ht)}", f"TVA 20 % {amount(vat)}", f"Total TTC {amount(ttc)}"]
            for part in ["FACTURE", customer] + (totals if page == own[-1] else []):
                check(part in words, f"invoice {number}, page {page}: {part!r}")
            check(("FACTURE (suite)" in words) == (i > 0),
                  f"invoice {number}, page {page}: \"(suite)\" on its pages after the first")
            check(page == own[-1] or "Total" not in words, f"invoice {number}, page {page}: totals on its last page")


def html_page(path):
    """The page's body text, its href and src values, and its parse errors."""
    with open(path, "rb") as f:
        parser = html5lib.HTMLParser(tree=html5lib.getTreeBuilder("etree"))
        document = parser.parse(f.read(), transport_encoding="utf-8")
    errors = [code for _, code, _ in parser.errors if code != "unknown-doctype"]
    links = [value for element in document.iter() for name, value in element.attrib.items()
             if name in ("href", "src")]
    body = [e for e in document.iter() if e.tag.split("}")[-1] == "body"]
    return " ".join("".join(body[0].itertext()).split()) if body else "", links, errors


def check_html_links(page, links):
    for link in links:
        parts = urllib.parse.urlsplit(link)
        if parts.scheme or parts.netloc:
            continue
        target = os.path.join(os.path.dirname(page), urllib.parse.unquote(parts.path))
        check(os.path.isfile(target), f"{os.path.basename(page)}: {link} names a file")
        if os.path.isfile(target) and parts.path.endswith((".png", ".bmp", ".jpg")):
            try:
                with Image.open(target) as picture:
                    picture.load()
            except OSError as error:
                check(False, f"{link}: Pillow opens it: {error}")


def pdf_words(pdf, page):
    return set(" ".join(page_lines(pdf, page)).split())


def check_chart(out, data, pages):
    """The chart report: one page whose bar chart marks each region's total
    (sqlite3's sums) and the least-squares trend through them, and whose pie
    legend lists each region with its total."""
    pdf = os.path.join(out, "SalesChart.pdf")
    check(pages == 1, f"SalesChart.pdf: {pages} pages")
    totals = sqlite(data, "SELECT Region, printf('%.2f', SUM(Montant)) FROM orders JOIN customers "
                          f"ON orders.Client = customers.Id WHERE {period_filter()} GROUP BY Region ORDER BY Region;")
    lines = page_lines(pdf, 1)
    words = " ".join(lines).split()
    for region, total in totals:
        check(f"{region} {amount(total)}" in lines, f"SalesChart legend: {region} {amount(total)}")
        check(words.count(amount(total)) >= 2, f"SalesChart: {amount(total)} marked on its bar and in the legend")
    ys = [float(t) for _, t in totals]
    n = len(ys)
    sx, sy = sum(range(n)), sum(ys)
    sxx, sxy = sum(i * i for i in range(n)), sum(i * y for i, y in enumerate(ys))
    b = (n * sxy - sx * sy) / (n * sxx - sx * sx)
    a = (sxx * sy - sxy * sx) / (n * sxx - sx * sx)
    trend = [amount(a + b * i) for i in range(n)]
    check(all(t in words for t in trend), f"SalesChart trend marks {trend}")


def period_filter():
    return f"{iso('orders.Jour')} BETWEEN '{PERIOD[0][6:]}{PERIOD[0][3:5]}{PERIOD[0][:2]}' " \
           f"AND '{PERIOD[1][6:]}{PERIOD[1][3:5]}{PERIOD[1][:2]}'"


def check_html(out, work, name, pdf_pages, html_pages, charts=False):
    """One file and a file a page: parsed, linked, and holding the PDF's words
    (with charts, which the HTML holds as pictures, the words around them)."""
    single = os.path.join(out, name + ".htm")
    pages = [os.path.join(out, f"{name}_Page{n}.htm") for n in range(1, html_pages + 1)]
    texts = []
    for path in [single] + pages:
        if not os.path.isfile(path):
            check(False, f"{path} written")
            continue
        text, links, errors = html_page(path)
        check(not errors, f"{os.path.basename(path)}: html5lib errors {errors[:5]}")
        check_html_links(path, links)
        texts.append(set(text.split()))
    if len(texts) != html_pages + 1:
        return
    pdf = os.path.join(out, name + ".pdf")
    if charts:
        for n in range(1, pdf_pages + 1):
            lines = page_lines(pdf, n)
            missing = set(" ".join(lines[:2]).split()) - texts[n]
            check(not missing, f"{name} page {n}: title words not in the HTML page: {sorted(missing)}")
        for path in [single] + pages:
            sizes = re.findall(r'<img src="[^"]+" width="(\d+)" height="(\d+)"', open(path, encoding="utf-8").read())
            check(len(sizes) == 2 and all(int(w) > 0 and int(h) > 0 for w, h in sizes),
                  f"{os.path.basename(path)}: two chart pictures with their size: {sizes}")
    elif pdf_pages == html_pages:
        for n in range(1, pdf_pages + 1):
            missing = pdf_words(pdf, n) - texts[n]
            check(not missing, f"{name} page {n}: PDF words not in the HTML page: {sorted(missing)[:10]}")
    else:
        # The PDF device lays pages out at 72 dpi, the HTML one at 96: where
        # rounding breaks the pages elsewhere, the words are compared over
        # the whole report, the page footers (their page count) aside.
        words = set()
        for n in range(1, pdf_pages + 1):
            words |= set(" ".join(page_lines(pdf, n)[:-1]).split())
        missing = words - texts[0]
        check(not missing, f"{name}: PDF words not in the HTML file: {sorted(missing)[:10]}")
    shot = os.path.join(work, name + "_html.png")
    run = subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu",
                          "--user-data-dir=" + os.path.join(work, "chromium"), "--window-size=1000,1300",
                          "--screenshot=" + shot, "file://" + pages[0]], capture_output=True, text=True)
    check(run.returncode == 0 and os.path.isfile(shot), f"chromium screenshot of {pages[0]}: {run.stderr[-300:]}")


def main(program, demo, work):
    shutil.rmtree(work, ignore_errors=True)
    copy = os.path.join(work, "demo")
    shutil.copytree(demo, copy, ignore=shutil.ignore_patterns("out"))
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "xdg"))
    printed = {datetime.date.today().strftime("%d/%m/%Y")}
    warehouse = os.path.join(work, "warehouse")
    run = subprocess.run([program, copy, "--warehouse=" + warehouse], capture_output=True, text=True, env=env)
    printed.add(datetime.date.today().strftime("%d/%m/%Y"))
    print(run.stdout[-2000:])
    check(run.returncode == 0, "the demo program: " + run.stderr)
    out = os.path.join(copy, "out")
    data = os.path.join(copy, "data")
    pages = {os.path.basename(m.group(1)): int(m.group(2))
             for m in re.finditer(r"^(\S+\.pdf): (\d+) pages$", run.stdout, re.M)}
    csvs = {os.path.basename(line) for line in run.stdout.splitlines() if line.endswith(".csv")}
    html = {os.path.basename(m.group(1)): int(m.group(2))
            for m in re.finditer(r"^(\S+\.htm): (\d+) pages", run.stdout, re.M)}
    check(set(pages) == {"SalesByRegion.pdf", "Invoices.pdf", "SalesChart.pdf"}, f"PDF files printed: {sorted(pages)}")
    check(set(html) == {"SalesByRegion.htm", "SalesByRegion_Page1.htm", "Invoices.htm", "Invoices_Page1.htm",
                        "SalesChart.htm", "SalesChart_Page1.htm"},
          f"HTML files printed: {sorted(html)}")
    check(csvs == {"SalesByRegion.csv", "Invoices.csv", "SalesChart.csv"}, f"CSV files printed: {sorted(csvs)}")
    for name, count in pages.items():
        check_pdf(os.path.join(out, name), count, printed)
    check_sales(out, data, pages.get("SalesByRegion.pdf", 0))
    check_warehouse(warehouse, data)
    check_invoices(out, data, pages.get("Invoices.pdf", 0))
    check_chart(out, data, pages.get("SalesChart.pdf", 0))
    for name in ("SalesByRegion", "Invoices", "SalesChart"):
        check(html.get(name + ".htm") == html.get(name + "_Page1.htm"), f"{name}: as many pages in both HTML forms")
        check_html(out, work, name, pages.get(name + ".pdf", 0), html.get(name + ".htm", 0), name == "SalesChart")
    tool("pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", os.path.join(out, "Invoices.pdf"),
         os.path.join(work, "invoice"))
    tool("pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", os.path.join(out, "SalesChart.pdf"),
         os.path.join(work, "chart"))
    print(f"{len(failures)} failed" if failures else "demo outputs checked")
    return 1 if failures else 0


sys.exit(main(*sys.argv[1:4]))
