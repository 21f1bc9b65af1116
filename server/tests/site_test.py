#!/usr/bin/env python3
"""The web report server over nginx, driven by curl: a table of requests
with the answers they must get, then the flows (login, parameter form, PDF,
HTML, file destination, rights, forged posts). Usage: site_test.py RUN_FOLDER"""
import csv
import datetime
import email
import email.policy
import html
import html.parser
import io
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
RUN = os.path.abspath(sys.argv[1])
FAILURES = []


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAIL:", what)


class Browser:
    """A curl cookie jar: one browser."""

    def __init__(self, base):
        self.base = base
        self.jar = tempfile.mktemp(dir=RUN, suffix=".jar")

    def get(self, path, data=None, headers=(), jar=True, out=None):
        args = ["curl", "-sk", "-D", "-", "--max-time", "120"]
        if jar:
            args += ["-b", self.jar, "-c", self.jar]
        for h in headers:
            args += ["-H", h]
        if data is not None:
            body = os.path.join(RUN, "body.txt")
            with open(body, "w") as f:
                f.write(data)
            args += ["--data-binary", "@" + body]
        args += ["-o", out or "-", self.base + path]
        text = subprocess.run(args, capture_output=True).stdout.decode("utf-8", "replace")
        head, _, body = text.partition("\r\n\r\n")
        while head.startswith("HTTP/1.1 100"):
            head, _, body = body.partition("\r\n\r\n")
        status = int(head.split()[1]) if head.startswith("HTTP") else 0
        headers = [line.split(": ", 1) for line in head.split("\r\n")[1:] if ": " in line]
        return status, headers, body

    def cookie(self, name):
        with open(self.jar) as f:
            for line in f:
                parts = line.rstrip("\n").split("\t")
                if len(parts) == 7 and parts[5] == name:
                    return parts[6]
        return None


def header(headers, name):
    return [v for n, v in headers if n.lower() == name.lower()]


def hidden(body, name):
    m = re.search(r'name="%s" value="([^"]*)"' % name, body)
    return m.group(1) if m else None


class Parsed(html.parser.HTMLParser):
    def __init__(self, text):
        super().__init__()
        self.tags, self.text = [], []
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)

    def handle_data(self, data):
        self.text.append(data)


def login(browser, user, password, path):
    status, _, body = browser.get(path)
    check(status == 200 and 'action="/logincheck"' in body, "login page before %s" % path)
    before = browser.cookie("ClientId")
    form = "Context=%s&Token=%s&UserId=%s&Password=%s&Ok=1" % (
        hidden(body, "Context"), hidden(body, "Token"), user, password)
    status, headers, _ = browser.get("/logincheck", form)
    cookies = header(headers, "Set-Cookie")
    check(status == 303, "login of %s answers a redirect (%d)" % (user, status))
    check(any("HttpOnly" in c and "SameSite=Lax" in c and "Secure" in c for c in cookies),
          "login cookies carry HttpOnly, SameSite=Lax and Secure: %s" % cookies)
    check(not any("Expires" in c or "Max-Age" in c for c in cookies), "CookieDuration 0: session cookies")
    check(browser.cookie("ClientId") not in (None, before), "a new ClientId after the login")
    return header(headers, "Location")[0]


def fill_form(browser, location, params):
    status, _, body = browser.get(location)
    check(status == 200 and 'action="/ParamCheck"' in body, "parameter form after %s" % location)
    form = "Context=%s&Token=%s&Ok=1&%s" % (hidden(body, "Context"), hidden(body, "Token"), params)
    status, headers, _ = browser.get("/ParamCheck", form)
    check(status == 303, "the form answers a redirect")
    return header(headers, "Location")[0] if status == 303 else "/"


def table(base):
    """One request each, answers and what they must hold."""
    anon = Browser(base)
    cases = [
        ("/", 200, "text/html", "Lumidesk"),
        ("/ResImage/CorvalenLogo.jpg", 200, "image/jpeg", None),
        ("/CorvalenLogo.JPG", 404, None, None),  # the name is looked up as given
        ("/CorvalenLogo.jpg", 200, "image/jpeg", None),
        ("/x.png", 200, "text/html", "Lumidesk"),
        ("/%2e%2e/Private/Users.txt.jpg", (400, 404), None, None),  # nginx or the server
        ("/ResImage/..%2fPrivate%2fUsers.txt", 404, None, None),
        ("/ResImage/..%5cPrivate%5cUsers.txt", 404, None, None),
        ("/ParamCheck?Context=1234", 200, "text/html", "Lumidesk"),  # unknown context: default page
        ("/Exit?Exit=https://evil.example/", 303, None, None),
    ]
    for path, status, ctype, text in cases:
        got, headers, body = anon.get(path)
        allowed = status if isinstance(status, tuple) else (status,)
        check(got in allowed, "%s answers %s (got %d)" % (path, status, got))
        if ctype:
            check(any(v.startswith(ctype) for v in header(headers, "Content-Type")), "%s is %s" % (path, ctype))
        if text:
            check(text in body, "%s holds %s" % (path, text))
        if path.startswith("/Exit"):
            check(header(headers, "Location") == ["/"], "no redirect to another site: %s" % headers)
    # A cookie the server did not make is not taken.
    _, headers, _ = anon.get("/Run?Report=x.qnd", headers=["Cookie: ClientId=chosen-by-attacker"], jar=False)
    check(not any("chosen-by-attacker" in c for c in header(headers, "Set-Cookie")) and
          header(headers, "Set-Cookie"), "an unknown ClientId is replaced")
    # Oversized requests stop at the proxy.
    got, _, _ = anon.get("/Run", headers=["X-Big: " + "a" * 70000])
    check(got in (400, 431, 494), "a huge header is refused (%d)" % got)
    got, _, _ = anon.get("/ParamCheck", data="a=" + "b" * (2 << 20))
    check(got == 413, "a huge body is refused (%d)" % got)


def flows(base, logins):
    admin = Browser(base)
    location = login(admin, "ADMIN", logins["ADMIN"], "/Run?Report=SalesByRegion.qnd&Format=pdf")
    run = fill_form(admin, location, "PARAM_Du=01%2F01%2F2024&PARAM_Au=30%2F06%2F2024")
    pdf = os.path.join(RUN, "sales.pdf")
    status, headers, _ = admin.get(run, out=pdf)
    check(status == 200 and header(headers, "Content-Type") == ["application/pdf"], "the PDF comes back")
    check(header(headers, "Content-Disposition") == ['attachment; filename="SalesByRegion.pdf"'],
          "quoted download name")
    check(subprocess.run(["qpdf", "--check", pdf], capture_output=True).returncode == 0, "qpdf --check")
    text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True).stdout.decode()
    check("Ventes par région" in text and "01/01/2024" in text, "the PDF's text")

    # The same report to HTML, the parameters given with the request.
    status, _, body = admin.get("/Run?Report=SalesByRegion.qnd&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024")
    page = Parsed(body)
    check(status == 200 and "table" in page.tags or "div" in page.tags, "an HTML result page")
    check("Ventes par région" in "".join(page.text), "the HTML page's title")

    # Dates of the run stand in for "$$" words; a value that reads as no date asks again.
    status, _, body = admin.get("/Run?Report=SalesByRegion.qnd&PARAM_Du=$$yesterday&PARAM_Au=$$ToDay")
    today, yesterday = datetime.date.today(), datetime.date.today() - datetime.timedelta(days=1)
    check("Du %s au %s" % (yesterday.strftime("%d/%m/%Y"), today.strftime("%d/%m/%Y")) in body,
          "$$Yesterday and $$ToDay")
    status, _, body = admin.get("/Run?Report=SalesByRegion.qnd&PARAM_Du=abc&PARAM_Au=30/06/2024")
    check(status == 200 and "Valeur de paramètre incorrecte" in body and "ErrorCheck" in body,
          "1281 for a value that is no date")
    status, headers, _ = admin.get("/ErrorCheck", "Context=%s&Token=%s&Ok=1" % (
        hidden(body, "Context"), hidden(body, "Token")))
    status, _, body = admin.get(header(headers, "Location")[0])
    check('name="PARAM_Du" value=""' in body and "PARAM_Au" in body, "the form again after 1281")
    status, headers, _ = admin.get("/Run?Context=%s&PARAM_Du=01/02/2024" % hidden(body, "Context"),
                                   out=os.path.join(RUN, "again.htm"))
    check("Du 01/02/2024 au 30/06/2024" in open(os.path.join(RUN, "again.htm"), encoding="utf-8").read(),
          "a later request's field joins the flow's")

    # A page template of the pages folder frames the form and the result; no other file does.
    status, _, body = admin.get("/Run?Report=SalesByRegion.qnd&Template=Frame")
    check(status == 200 and "frame-marker" in body and "PARAM_Du" in body, "the form in the chosen frame")
    status, _, body = admin.get("/run?report=SalesByRegion.qnd&template=Frame.htm&param_du=01/01/2024"
                                "&PARAM_AU=30/06/2024")
    check(status == 200 and "frame-marker" in body and "Ventes par région" in body,
          "the result in the chosen frame (actions and fields in any case)")
    for bad in ["../Private/Users.txt", "/etc/passwd", "..%5cPrivate%5cUsers.txt", "C:Frame.htm"]:
        status, _, body = admin.get("/Run?Report=SalesByRegion.qnd&Template=" + bad)
        check(status == 400 and "ADMIN" not in body, "template %s refused" % bad)

    # Pages chosen by "Page", or "StartPage" and "EndPage".
    for query, pages in [("Page=2", 1), ("StartPage=2&EndPage=4", 3), ("EndPage=2", 2)]:
        out = os.path.join(RUN, "pages.pdf")
        admin.get("/Run?Report=SalesByRegion.qnd&Format=pdf&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024&"
                  + query, out=out)
        info = subprocess.run(["pdfinfo", out], capture_output=True).stdout.decode()
        got = re.search(r"^Pages:\s+(\d+)$", info, re.M)
        check(got and int(got.group(1)) == pages, "%s gives %d pages (%s)" % (query, pages, got and got.group(1)))

    # "Title" names the document (bars for double quotes; no line break kept).
    out = os.path.join(RUN, "titled.pdf")
    admin.get("/Run?Report=SalesByRegion.qnd&Format=pdf&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024"
              "&Title=Bilan%20%7Cdu%20Nord%7C%0d%0aX", out=out)
    info = subprocess.run(["pdfinfo", out], capture_output=True).stdout.decode()
    check(re.search(r'^Title:\s+Bilan "du Nord"X$', info, re.M), "the PDF's title: %s" % info)
    status, _, body = admin.get("/Run?Report=SalesByRegion.qnd&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024"
                                "&Title=%3Cb%3EBilan%3C%2Fb%3E")
    check(status == 200 and "&lt;b&gt;Bilan" in body and "<b>Bilan" not in body, "the HTML page's title")

    # Values and names from the request come back escaped.
    status, _, body = admin.get("/Run?Report=%3Cscript%3Ex/../../y.qnd")
    check(status == 400 and "<script>" not in body and "&lt;script&gt;" in body, "escaped, refused name")
    for bad in ["../Private/../x.qnd", "/etc/passwd", "..%5cx.qnd", "C:x.qnd"]:
        status, _, _ = admin.get("/Run?Report=" + bad)
        check(status == 400, "report name %s refused" % bad)
    for bad in ["1=1;DROP TABLE x", "Region='a' UNION SELECT 1", "Region=(SELECT 1)", "1=1 -- x"]:
        status, _, _ = admin.get("/Run?Report=SalesByRegion.qnd&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024"
                                 "&Filter=" + bad.replace(" ", "%20").replace(";", "%3B").replace("=", "%3D"))
        check(status == 400, "filter %r refused" % bad)
    status, _, body = admin.get("/Run?Report=SalesByRegion.qnd&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024"
                                "&Filter=Region%20%3D%20%7CNord%7C")
    check(status == 200 and "Ventes par région" in body, "a plain condition runs")
    # "Keywords" reach the data engine: only the rows holding them run.
    counts = {}
    for keywords in ["", "Moreau"]:
        out = os.path.join(RUN, "keywords.txt")
        admin.get("/Run?Report=SalesByRegion.qnd&Format=txt&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024"
                  "&Keywords=" + keywords, out=out)
        rows = [line for line in open(out, encoding="utf-8", errors="replace") if line.strip()]
        counts[keywords] = (len(rows), sum("Moreau" in row for row in rows))
    check(counts[""][0] > counts[""][1] > 0 and counts["Moreau"] == (counts[""][1],) * 2,
          "keywords keep the rows holding them: %s" % counts)

    # A stored result after its confirmation, with its row.
    status, _, body = admin.get("/Run?Report=SalesByRegion.qnd&Format=pdf&Dest=File"
                                "&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024")
    check(status == 200 and 'action="/ConfirmCheck"' in body, "the confirmation page")
    context, token = hidden(body, "Context"), hidden(body, "Token")
    status, _, _ = Browser(base).get("/ConfirmCheck", "Context=%s&Token=%s&Ok=1" % (context, token))
    check(status == 200 and not os.path.exists(os.path.join(RUN, "site/Download/SalesByRegion.pdf")),
          "another browser cannot confirm")
    status, _, _ = admin.get("/ConfirmCheck", "Context=%s&Token=%s&Ok=1" % (context, "0" * 64))
    check(status == 400, "a wrong token is refused")
    status, _, _ = admin.get("/ConfirmCheck?Context=%s&Token=%s&Ok=1" % (context, token))
    check(status == 400, "a confirmation needs a POST")
    status, _, body = admin.get("/ConfirmCheck", "Context=%s&Token=%s&Ok=1" % (context, token))
    stored = os.path.join(RUN, "site/Download/SalesByRegion.pdf")
    check(status == 200 and os.path.exists(stored), "the result stored after the confirmation")
    with open(os.path.join(RUN, "site/Private/Downloads.txt"), newline="") as f:
        rows = list(csv.reader(f, delimiter="\t"))
    check(rows[0] == ["FileName", "Title", "FileSize", "Updated"], "Downloads.txt header")
    check(rows[1][:3] == ["SalesByRegion.pdf", "Ventes par région",
                          str(round(os.path.getsize(stored) / 1024))], "Downloads.txt row %s" % rows[1:])
    status, _, _ = admin.get("/Run?Report=SalesByRegion.qnd&Dest=File:a%0d%0ab.pdf"
                             "&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024")
    check(status == 400, "CR LF in a file name refused")

    # Mail to the addresses of a file in the private folder, after its confirmation.
    status, _, body = admin.get("/Run?Report=SalesByRegion.qnd&Format=pdf&Dest=Mail:Addresses.txt"
                                "&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024")
    check(status == 200 and "Addresses.txt" in body, "the mail confirmation page")
    status, _, body = admin.get("/ConfirmCheck", "Context=%s&Token=%s&Ok=1" % (
        hidden(body, "Context"), hidden(body, "Token")))
    sink = os.path.join(RUN, "mail", "smtp")
    check(status == 200 and os.path.exists(os.path.join(sink, "1.env")), "a mail at the sink")
    if os.path.exists(os.path.join(sink, "1.env")):
        envelope = open(os.path.join(sink, "1.env")).read().split("\n")
        check(envelope[1:3] == ["one@example.test", "two@example.test"], "both addresses: %s" % envelope)
        message = email.message_from_bytes(open(os.path.join(sink, "1.eml"), "rb").read(),
                                           policy=email.policy.default)
        check(message["Subject"] == "Ventes par région", "the subject: %s" % message["Subject"])
        names = [part.get_filename() for part in message.iter_attachments()]
        check(names == ["SalesByRegion.pdf"], "the PDF attached: %s" % names)
    for bad in ["Mail:../Private/Users.txt", "Mail:/etc/passwd", "Mail:Missing.txt"]:
        status, _, body = admin.get("/Run?Report=SalesByRegion.qnd&Dest=" + bad)
        check(status in (200, 400) and "ConfirmCheck" not in body, "address file %s refused" % bad)

    # "View": a view of the dictionary database gives the query report its rows.
    names = {}
    for view in ["", "FirstCustomer"]:
        out = os.path.join(RUN, "view.pdf")
        admin.get("/Run?Report=QueryOrders.qnd&Format=pdf&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024"
                  "&View=" + view, out=out)
        text = subprocess.run(["pdftotext", out, "-"], capture_output=True).stdout.decode()
        names[view] = {n for n in re.findall(r"^(\w+ [\w-]+)$", text, re.M) if n != "Ventes par"}
    check(len(names[""]) > 50 and names["FirstCustomer"] == {"François Bélanger"},
          "the view's rows only: %s" % sorted(names["FirstCustomer"])[:5])
    status, _, body = admin.get("/Run?Report=QueryOrders.qnd&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024"
                                "&View=Nowhere")
    check("Table ou vue inconnue : Nowhere" in body, "an unknown view is named")

    # One line a delivered run in the operating log, request text kept in its column.
    admin.get("/Run?Report=QueryOrders.qnd&Format=pdf&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024"
              "&Database=SiteViews&View=First%09Customer%0d%0a", out=os.path.join(RUN, "logged.pdf"))
    with open(os.path.join(RUN, "site/Private/OperatingLog.txt"), newline="") as f:
        lines = f.read().split("\r\n")
    check(lines[0] == "Date\tTime\tActiveConnections\tRemoteAddress\tUserId\tCommand\tReport\tDatabase\t"
                      "View\tFormat\tDest", "the operating log's header")
    rows = [l.split("\t") for l in lines[1:] if l]
    check(all(len(r) == 11 for r in rows), "11 columns a line")
    check(rows and rows[-1][3:10] == ["127.0.0.1", "ADMIN", "Run", "QueryOrders.qnd", "SiteViews",
                                      "FirstCustomer", "pdf"], "the last run's line: %s" % rows[-1:])

    # A user with "Report sales/*" only.
    sales = Browser(base)
    location = login(sales, "SALES", logins["SALES"], "/Run?Report=SalesByRegion.qnd")
    status, _, body = sales.get(location)
    check(status == 403 and "Accès interdit" in body, "1236 outside sales/")
    location = fill_form(sales, "/Run?Report=sales/SalesByRegion.qnd&Format=pdf",
                         "PARAM_Du=01%2F01%2F2024&PARAM_Au=30%2F06%2F2024")
    status, headers, _ = sales.get(location, out=os.path.join(RUN, "sales2.pdf"))
    check(status == 200 and header(headers, "Content-Type") == ["application/pdf"], "sales/ runs")

    status, _, _ = sales.get("/Run?Report=sales/SalesByRegion.qnd&Database=TextFile/Demo"
                             "&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024")
    check(status == 403, "a database needs its right (%d)" % status)
    status, _, _ = sales.get("/Run?Report=sales/SalesByRegion.qnd&Dest=BriskPrinter"
                             "&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024")
    check(status == 403, "the fast printer needs its right (%d)" % status)

    # The fast printer is asked like the printer (the run itself: `printing`).
    status, _, body = admin.get("/Run?Report=SalesByRegion.qnd&Dest=BriskPrinter:Matrix"
                                "&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024")
    check(status == 200 and "Impression sur le serveur" in body and "(Matrix)." in body
          and "ConfirmCheck" in body, "the fast printer's confirmation")

    # The user administration: whole pages for ADMIN only.
    status, _, body = admin.get("/EditUserList")
    check(status == 200 and ">SALES<" in body and "</html>" in body, "the user list for ADMIN (%d)" % status)
    status, _, _ = sales.get("/EditGroupList")
    check(status == 403, "no group administration for SALES (%d)" % status)

    # Wrong passwords and forged logins.
    other = Browser(base)
    status, _, body = other.get("/Run?Report=SalesByRegion.qnd")
    form = "Context=%s&Token=%s&UserId=ADMIN&Password=wrong&Ok=1" % (hidden(body, "Context"), hidden(body, "Token"))
    status, _, body = other.get("/logincheck", form)
    check("Code utilisateur ou mot de passe incorrect" in body, "1205 for a wrong password")
    status, _, _ = other.get("/logincheck", "Context=%s&UserId=ADMIN&Password=%s&Ok=1" % (
        hidden(body, "Context"), logins["ADMIN"]))
    check(status in (200, 400), "a login without its token does not log in")


def in_range_orders():
    """The demo orders of the first half of 2024: count and sum, by sqlite3."""
    import sqlite3
    db = sqlite3.connect(":memory:")
    db.execute("CREATE TABLE orders (Jour TEXT, Montant REAL)")
    with open(os.path.join(HERE, "..", "..", "demo", "data", "orders.csv"), encoding="utf-8", newline="") as f:
        rows = list(csv.DictReader(f, delimiter=";"))
    db.executemany("INSERT INTO orders VALUES (?, ?)",
                   [("%s-%s-%s" % tuple(reversed(r["Jour"][:10].split("/"))), float(r["Montant"])) for r in rows])
    return db.execute("SELECT COUNT(*), ROUND(SUM(Montant), 2) FROM orders "
                      "WHERE Jour BETWEEN '2024-01-01' AND '2024-06-30'").fetchone()


def results(base, logins):
    """The pages of an HTML result, its pictures, copies, downloads, the menu."""
    admin = Browser(base)
    login(admin, "ADMIN", logins["ADMIN"], "/Login")
    query = "/Run?Report=SalesByRegion.qnd&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024"
    status, _, body = admin.get(query)
    pictures = re.findall(r'<img src="(image\?[^"]*)"', body)
    check(status == 200 and pictures, "page 1 names its pictures through the server")
    context = re.search(r"context=([0-9a-f]{64})", body).group(1) if pictures else ""
    logo = os.path.join(RUN, "logo.png")
    if pictures:
        status, headers, _ = admin.get("/" + pictures[0].replace("&amp;", "&"), out=logo)
        with open(os.path.join(HERE, "..", "..", "demo", "logo.png"), "rb") as f:
            check(status == 200 and open(logo, "rb").read() == f.read(), "the demo logo comes back whole")
    # Only a bare picture name of the context's own pages; another browser gets nothing.
    for name in ["..%2F..%2FPrivate%2FUsers.txt", "pages%2FSalesByRegion_Page1.htm", "..", "missing.png"]:
        status, _, _ = admin.get("/image?name=%s&page=1&context=%s" % (name, context))
        check(status == 404, "picture %s refused (%d)" % (name, status))
    status, _, _ = admin.get("/" + pictures[0].replace("&amp;", "&") if pictures else "/image")
    check(status == 200, "a picture after refused ones is served (their turns were given back)")
    _, _, other = Browser(base).get("/" + pictures[0].replace("&amp;", "&") if pictures else "/image")
    check("PNG" not in other[:8], "another browser gets no picture of this context")

    # Page 2 by the navigator; pages out of range are error 4.
    status, _, body = admin.get("/jump?page=2&context=" + context)
    check(status == 200 and "<title>Ventes par région Page 2</title>" in body and "<strong>2</strong>" in body
          and 'href="jump?page=1&amp;context=%s"' % context in body, "page 2 with its navigator")
    for page in ["0", "9999", "x"]:
        _, _, body = admin.get("/jump?page=%s&context=%s" % (page, context))
        check("Fichier non trouvé" in body, "page %s is error 4" % page)

    # The copy page of page 2 and its links.
    status, _, body = admin.get("/copy?page=2&context=" + context)
    headings = re.findall(r"<b>([^<]*)</b>", body)
    check(headings == ["Copie de la page courante (page 2)", "Copie de toutes les pages", "Liste des données"],
          "the copy page's sections: %s" % headings)
    check("dest=printer" in body, "ADMIN may print")
    pdf = os.path.join(RUN, "copy.pdf")
    admin.get("/run?context=%s&format=PDF&page=2" % context, out=pdf)
    info = subprocess.run(["pdfinfo", pdf], capture_output=True).stdout.decode()
    check(subprocess.run(["qpdf", "--check", pdf], capture_output=True).returncode == 0
          and re.search(r"^Pages:\s+1$", info, re.M), "the current page as PDF: %s" % info[-60:])
    txt = os.path.join(RUN, "copy.txt")
    status, headers, _ = admin.get("/run?context=%s&format=TXT" % context, out=txt)
    with open(txt, encoding="utf-8", newline="") as f:
        rows = [r for r in csv.reader(f, delimiter="\t") if r]
    amounts = [float(r[-1].replace(",", ".")) for r in rows if re.match(r"^-?[\d,]+$", r[-1])]
    count, total = in_range_orders()
    check(len(amounts) == count and round(sum(amounts), 2) == total,
          "the data as TXT: %d rows, %.2f against sqlite3's %d, %.2f" % (len(amounts), sum(amounts), count, total))
    # A printed copy asks first; a format link after it gives that format again.
    _, _, body = admin.get("/run?context=%s&dest=printer" % context)
    check('action="/ConfirmCheck"' in body, "a printed copy is confirmed")
    status, headers, _ = admin.get("/run?context=%s&format=PDF" % context, out=pdf)
    check(header(headers, "Content-Type") == ["application/pdf"], "a format link clears the printer")
    status, _, body = admin.get("/jump?page=3&context=" + context)
    check("<strong>3</strong>" in body, "the pages stay through the copies")
    # A copy posted by a form: its token, no confirmation, one page when asked.
    token = hidden(admin.get("/Login")[2], "Token")
    copy = "Context=%s&Ok=1&Format=pdf&SinglePage=1&Page=2" % context
    status, _, _ = admin.get("/CopyCheck", copy)
    check(status == 400, "a copy posted without the token (%d)" % status)
    status, headers, _ = admin.get("/CopyCheck", copy + "&Token=" + token, out=pdf)
    info = subprocess.run(["pdfinfo", pdf], capture_output=True).stdout.decode()
    check(status == 200 and re.search(r"^Pages:\s+1$", info, re.M), "a posted copy of one page (%d)" % status)

    # A one-page result: only the whole report and the data.
    _, _, body = admin.get("/Run?Report=SalesByRegion.qnd&PARAM_Du=01/01/2024&PARAM_Au=01/01/2024")
    one = re.search(r"context=([0-9a-f]{64})", body)
    _, _, body = admin.get("/copy?context=" + (one.group(1) if one else ""))
    check(re.findall(r"<b>([^<]*)</b>", body) == ["Copie du rapport", "Liste des données"],
          "a one-page result's copy page")

    # Downloads: a stored file by its relative name, in the download folder only.
    stored = os.path.join(RUN, "site/Download/SalesByRegion.pdf")
    out = os.path.join(RUN, "downloaded.pdf")
    status, headers, _ = admin.get("/Download?File=SalesByRegion.pdf", out=out)
    check(status == 200 and os.path.exists(stored) and open(out, "rb").read() == open(stored, "rb").read(),
          "a stored result downloads")
    status, _, body = admin.get("/DownloadList")
    links = re.findall(r'href="(/Download\?File=[^"]*)"', body)
    check("/Download?File=SalesByRegion.pdf" in links, "the download list links the stored file: %s" % links)
    for bad in ["../Private/Users.txt", "%2Fetc%2Fpasswd", "..%5cPrivate%5cUsers.txt"]:
        status, _, body = admin.get("/Download?File=" + bad)
        check(status == 400 and "Password" not in body, "download %s refused (%d)" % (bad, status))

    # The menu: the reports of sales/ and below, three columns filled downwards.
    status, _, body = admin.get("/menu?Reports=sales/*.qnd&Col=3&SubDirs=1")
    cells = [re.findall(r'report=([^&"]*)', row) for row in re.findall(r"<tr>(.*?)</tr>", body)]
    cells = [row for row in cells if row]  # the title's row holds no link
    check(cells == [["sales%2FAlpha.qnd", "sales%2FSalesByRegion.qnd"],
                    ["sales%2FGamma.qnd", "sales%2Fsub%2FBeta.qnd"]], "the menu's columns: %s" % cells)
    check(">Factures<" in body and "Bonjour" in body, "report titles and the greeting")
    status, _, _ = admin.get("/menu?Reports=../Private/*.txt")
    check(status == 400, "a menu mask outside the reports (%d)" % status)

    sales = Browser(base)
    login(sales, "SALES", logins["SALES"], "/menu?Reports=*.qnd&SubDirs=1")
    _, _, body = sales.get("/menu?Reports=*.qnd&SubDirs=1")
    listed = re.findall(r'report=([^&"]*)', body)
    check(listed and all(n.startswith("sales%2F") for n in listed), "SALES sees its reports only: %s" % listed)
    location = fill_form(sales, "/Run?Report=sales/SalesByRegion.qnd", "PARAM_Du=01%2F01%2F2024&PARAM_Au=30%2F06%2F2024")
    _, _, body = sales.get(location)
    mine = re.search(r"context=([0-9a-f]{64})", body)
    _, _, body = sales.get("/copy?context=" + (mine.group(1) if mine else ""))
    check("Copie de toutes les pages" in body and "dest=printer" not in body, "no print link without the right")
    for path in ["/Download?File=SalesByRegion.pdf", "/DownloadList"]:
        status, _, _ = sales.get(path)
        check(status == 403, "no %s without its right (%d)" % (path, status))


def scheduled():
    """Tasks due now, run by the scheduler program the server starts: the one
    with its parameter values stores its file and row; the one without is
    logged, not dropped silently."""
    import shutil
    program = os.path.join(RUN, "scheduler")  # the program's own folder: its switch and task file
    os.makedirs(program, exist_ok=True)
    shutil.copy(os.path.join(os.path.dirname(os.environ["PRESSVANE"]), "taskclock"), program)
    with open(os.path.join(program, "Lumidesk.ini"), "w") as f:
        f.write("[Pressvane]\nTaskclock=1\n")
    now = datetime.datetime.now().strftime("%d/%m/%Y %H:%M")
    with open(os.path.join(program, "Taskclock.ini"), "w") as f:
        f.write("[Tasks]\nStore=%s, Run?Report=SalesByRegion.qnd&Format=pdf&Dest=File:scheduled.pdf"
                "&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024\n"
                "Bare=%s, Run?Report=SalesByRegion.qnd&Format=pdf&Dest=File:bare.pdf\n" % (now, now))
    runtime = os.path.join(RUN, "runtime")  # the scheduler's socket: this test's own
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    run = os.path.join(RUN, "scheduled")
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime,
               SITE_SETTINGS="Taskclock=1\nTaskclockProgram=%s" % os.path.join(program, "taskclock"))
    site = os.path.join(HERE, "site.sh")
    subprocess.run([site, "start", run], check=True, env=env)
    try:
        base = open(os.path.join(run, "url.txt")).read().strip().rstrip("/")
        Browser(base).get("/")  # the first request starts the server, and the scheduler
        stored = os.path.join(run, "site/Download/scheduled.pdf")
        log = os.path.join(os.path.dirname(os.environ["PRESSVANE"]), "pressvaneLog.txt")
        for _ in range(600):
            text = open(log, encoding="utf-8", errors="replace").read() if os.path.exists(log) else ""
            if os.path.exists(stored) and "Scheduled run of SalesByRegion.qnd" in text:
                break
            time.sleep(0.1)
        check(subprocess.run(["qpdf", "--check", stored], capture_output=True).returncode == 0,
              "the scheduled run stored its file")
        with open(os.path.join(run, "site/Private/Downloads.txt"), newline="") as f:
            rows = list(csv.reader(f, delimiter="\t"))
        check([r[:2] for r in rows[1:]] == [["scheduled.pdf", "Ventes par région"]], "its row: %s" % rows)
        check("Scheduled run of SalesByRegion.qnd: Valeur de paramètre manquante Du" in text
              and not os.path.exists(os.path.join(run, "site/Download/bare.pdf")),
              "a run without its values is logged")
        tasks = open(os.path.join(program, "Taskclock.ini")).read()
        check("Store=" not in tasks and "Bare=" not in tasks, "one-shot tasks leave the file: %r" % tasks)
    finally:
        subprocess.run([site, "stop", run], env=env)


def administration(base, logins):
    """The administration pages: a login each time, the settings masked, a
    restart, a log erased after its confirmation."""
    admin = Browser(base)
    location = login(admin, "ADMIN", logins["ADMIN"], "/Admin")
    status, _, body = admin.get(location)
    check(status == 200 and "Administration" in body and "/Config?Exit=" in body, "the administration page")
    status, _, body = admin.get("/Config")
    key = [l for l in open(os.path.join(RUN, "settings.txt")) if l.startswith("SiteApiKey=")][0].strip()
    check(status == 200 and "SiteApiKey=********" in body and key.split("=")[1] not in body,
          "the settings page masks a secret")
    settings = html.unescape(re.search(r'<textarea name="ConfigFile"[^>]*>(.*?)</textarea>', body, re.S).group(1))
    log = os.path.join(os.path.dirname(os.environ["PRESSVANE"]), "pressvaneLog.txt")
    form = "Context=%s&Token=%s&Ok=1&ResetConfig=1&ConfigFile=%s" % (
        hidden(body, "Context"), hidden(body, "Token"), urllib.parse.quote(settings))
    status, _, _ = admin.get("/ConfigCheck", form)
    text = open(log, encoding="utf-8", errors="replace").read()
    check(status == 303 and "Pressvane Configuration update" in text and "Ready to restart" in text,
          "the restart is logged (%d)" % status)
    check(key in open(os.path.join(RUN, "settings.txt")).read(), "the masked secret keeps its value")
    status, _, body = admin.get("/Config")
    check('action="/logincheck"' in body, "after the restart the browser logs in again")
    location = login(admin, "ADMIN", logins["ADMIN"], "/Erase?File=OperatingLog")
    status, _, body = admin.get(location)
    operating = os.path.join(RUN, "site/Private/OperatingLog.txt")
    check('action="/ConfirmCheck"' in body and os.path.exists(operating), "erasing asks first")
    status, _, _ = admin.get("/ConfirmCheck", "Context=%s&Token=%s&Ok=1" % (hidden(body, "Context"), hidden(body, "Token")))
    check(status == 303 and not os.path.exists(operating), "the operating log erased after the confirmation")


def mail_tries():
    """A relay that hangs up at once: 3 tries, then 1088 on the page."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(50)
    tries = []

    def accept():
        while True:
            try:
                connection, _ = listener.accept()
            except OSError:
                return
            tries.append(1)
            connection.close()

    threading.Thread(target=accept, daemon=True).start()
    run = os.path.join(RUN, "hangup")
    env = dict(os.environ, SITE_SETTINGS="MailSmtpPort=%d" % listener.getsockname()[1])
    site = os.path.join(HERE, "site.sh")
    subprocess.run([site, "start", run], check=True, env=env)
    try:
        base = open(os.path.join(run, "url.txt")).read().strip().rstrip("/")
        password = dict(l.rstrip("\n").split("\t") for l in open(os.path.join(run, "logins.txt")))["ADMIN"]
        browser = Browser(base)
        location = login(browser, "ADMIN", password,
                         "/Run?Report=SalesByRegion.qnd&Format=pdf&Dest=Mail:x@example.test"
                         "&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024")
        _, _, body = browser.get(location)
        _, _, body = browser.get("/ConfirmCheck", "Context=%s&Token=%s&Ok=1" % (
            hidden(body, "Context"), hidden(body, "Token")))
        check("Erreur pendant la transmission de l'e-mail" in body.replace("&#39;", "'"),
              "1088 shown after the failed tries")
        check(len(tries) == 3, "3 tries, not %d" % len(tries))
    finally:
        subprocess.run([site, "stop", run])
        listener.close()


def printing(cups_run):
    """Dest=Printer on the private CUPS server's default capture printer."""
    server = open(os.path.join(cups_run, "cups.server")).read().strip()
    jobs = os.path.join(cups_run, "jobs")
    seen = set(os.listdir(jobs)) if os.path.isdir(jobs) else set()
    run = os.path.join(RUN, "printing")
    os.makedirs(os.path.join(RUN, "home"), exist_ok=True)
    env = dict(os.environ, CUPS_SERVER=server, HOME=os.path.join(RUN, "home"))
    env.pop("PRINTER", None)
    env.pop("LPDEST", None)
    site = os.path.join(HERE, "site.sh")
    subprocess.run([site, "start", run], check=True, env=env)
    try:
        base = open(os.path.join(run, "url.txt")).read().strip().rstrip("/")
        logins = dict(l.rstrip("\n").split("\t") for l in open(os.path.join(run, "logins.txt")))
        browser = Browser(base)
        location = login(browser, "ADMIN", logins["ADMIN"],
                         "/Run?Report=SalesByRegion.qnd&Dest=Printer:Laser&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024")
        status, _, body = browser.get(location)
        check(status == 200 and "(Laser)." in body and "ConfirmCheck" in body, "the printing confirmation")
        status, _, _ = browser.get("/ConfirmCheck", "Context=%s&Token=%s&Ok=1" % (
            hidden(body, "Context"), hidden(body, "Token")))
        check(status == 200, "printed (%d)" % status)
        for _ in range(100):
            new = [f for f in os.listdir(jobs) if f.endswith(".pdf") and f not in seen]
            if new:
                break
            time.sleep(0.1)
        check(len(new) == 1, "one job at the capture printer: %s" % new)
        if new:
            text = subprocess.run(["pdftotext", os.path.join(jobs, new[0]), "-"], capture_output=True).stdout.decode()
            check("Ventes par région" in text, "the printed report")
        # The fast printer (which needs a system printer too) through the
        # suite's File driver: the text page is written beside the report.
        printed = os.path.join(run, "site/Reports/SalesByRegion.txt")
        location = "/Run?Report=SalesByRegion.qnd&Dest=BriskPrinter:File&PARAM_Du=01/01/2024&PARAM_Au=30/06/2024"
        status, _, body = browser.get(location)
        check(status == 200 and "(File)." in body and "ConfirmCheck" in body, "the File driver's confirmation")
        status, _, _ = browser.get("/ConfirmCheck", "Context=%s&Token=%s&Ok=1" % (
            hidden(body, "Context"), hidden(body, "Token")))
        check(status == 200, "printed on the fast printer (%d)" % status)
        text = open(printed, encoding="latin-1").read() if os.path.exists(printed) else ""
        check("Ventes par r" in text and "Auvergne" in text, "the fast printer's text page: %r" % text[:200])
        sales = Browser(base)
        location = login(sales, "SALES", logins["SALES"], "/Run?Report=sales/SalesByRegion.qnd&Dest=Printer")
        status, _, _ = sales.get(location)
        check(status == 403, "no printing without the right (%d)" % status)
    finally:
        subprocess.run([site, "stop", run])


def demo_orders(where="1 = 1", params=()):
    """Count, sum and per-region sums of the demo orders that pass `where`, by sqlite3."""
    import sqlite3
    db = sqlite3.connect(":memory:")
    db.execute("CREATE TABLE customers (Id INTEGER, Nom TEXT, Region TEXT)")
    db.execute("CREATE TABLE orders (Client INTEGER, Jour TEXT, Montant REAL)")
    data = os.path.join(HERE, "..", "..", "demo", "data")
    with open(os.path.join(data, "customers.csv"), encoding="utf-8", newline="") as f:
        db.executemany("INSERT INTO customers VALUES (?, ?, ?)",
                       [(int(r["Id"]), r["Nom"], r["Region"]) for r in csv.DictReader(f, delimiter=";")])
    with open(os.path.join(data, "orders.csv"), encoding="utf-8", newline="") as f:
        db.executemany("INSERT INTO orders VALUES (?, ?, ?)",
                       [(int(r["Client"]), "%s-%s-%s" % tuple(reversed(r["Jour"][:10].split("/"))),
                         float(r["Montant"])) for r in csv.DictReader(f, delimiter=";")])
    sql = "FROM orders JOIN customers ON customers.Id = orders.Client WHERE " + where
    count, total = db.execute("SELECT COUNT(*), ROUND(SUM(Montant), 2) " + sql, params).fetchone()
    regions = db.execute("SELECT Region, ROUND(SUM(Montant), 2) %s GROUP BY Region ORDER BY Region" % sql,
                         params).fetchall()
    return count, total, regions


def amounts_of(text):
    return [float(a.replace("\u202f", "").replace("\xa0", "").replace(" ", "").replace(",", "."))
            for a in text]


def queries(base, logins):
    """The ad-hoc query pages over the view "Orders" of SiteViews, run to TXT and PDF."""
    admin = Browser(base)
    location = login(admin, "ADMIN", logins["ADMIN"], "/Query")
    status, _, body = admin.get(location)
    context, token = hidden(body, "Context"), hidden(body, "Token")
    check(status == 200 and 'action="/QueryDatabaseCheck"' in body and '<option value="SiteViews">' in body,
          "the database page lists SiteViews")
    form = "Context=%s&Token=%s&Ok=1&" % (context, token)
    status, headers, _ = admin.get("/QueryDatabaseCheck", form + "Database=SiteViews")
    status, _, body = admin.get(header(headers, "Location")[0] if status == 303 else "/")
    check('action="/QueryViewCheck"' in body and '<option value="Orders">' in body, "the view page lists Orders")
    status, headers, _ = admin.get("/QueryViewCheck", form + "View=Orders")
    status, _, body = admin.get(header(headers, "Location")[0] if status == 303 else "/")
    names = re.findall(r'name="(Visible\d|Total\d|Operator\d|Value\d)"', body)
    check('action="/QueryFieldCheck"' in body and "Visible4" in names and "Total3" in names
          and "Total0" not in names and '<option value="&lt;&gt;">' in body,
          "the field page: a row a field, totals for numbers only: %s" % names)

    def run(fields, fmt, out=None):
        status, headers, body = admin.get("/QueryFieldCheck", form + "Format=%s&%s" % (fmt, fields))
        if status != 303:
            return status, headers, body
        return admin.get(header(headers, "Location")[0], out=out)

    # Grouped on the region, amounts totalled, a BETWEEN on the dates.
    choices = "Visible1=1&Visible3=1&Total3=1&Visible4=1&Group=0&Operator4=BETWEEN&Value4=01/01/2024;30/06/2024"
    count, total, regions = demo_orders("Jour BETWEEN '2024-01-01' AND '2024-06-30'")
    txt = os.path.join(RUN, "query.txt")
    run(choices, "TXT", txt)
    with open(txt, encoding="utf-8", newline="") as f:
        rows = [r for r in csv.reader(f, delimiter="\t") if r]
    amounts = amounts_of(r[1] for r in rows if len(r) == 3 and re.match(r"^[\d,]+$", r[1]))
    check(len(amounts) == count and round(sum(amounts), 2) == total,
          "the query as TXT: %d rows, %.2f against sqlite3's %d, %.2f" % (len(amounts), sum(amounts), count, total))
    pdf = os.path.join(RUN, "query.pdf")
    run(choices, "PDF", pdf)
    text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True).stdout.decode()
    totals = amounts_of(re.findall(r"^Sous-total\s*:\s+([\d  \u202f,]+)$", text, re.M))
    grand = amounts_of(re.findall(r"^Total\s*:\s+([\d  \u202f,]+)$", text, re.M))
    check(subprocess.run(["qpdf", "--check", pdf], capture_output=True).returncode == 0
          and sorted(totals) == sorted(t for _, t in regions) and grand == [total],
          "the query as PDF: a subtotal a region and the total as sqlite3's: %s %s" % (totals[:3], grand))
    check(all(r in text for r, _ in regions[:2]) and "(suite)" in text, "group headers, continued on the next page")

    # The field page posted again without a box: the column is gone.
    run("Visible1=1&Visible4=1&Operator4=BETWEEN&Value4=01/01/2024;30/06/2024", "TXT", txt)
    with open(txt, encoding="utf-8", newline="") as f:
        widths = {len(r) for r in csv.reader(f, delimiter="\t") if r}
    check(widths == {2}, "an unticked box leaves its column out: %s" % widths)

    # A string constant holding the connector's delimiter (a double quote) matches the whole name.
    name = 'Café "Le Zinc"; terrasse'
    run("Visible1=1&Visible3=1&Operator1=%3D&Value1=" + urllib.parse.quote(name), "TXT", txt)
    with open(txt, encoding="utf-8", newline="") as f:
        rows = [r for r in csv.reader(f, delimiter="\t") if r]
    expected = demo_orders("Nom = ?", (name,))[0]
    check(expected > 0 and len(rows) == expected and all(r[0] == name for r in rows),
          "a name with quotes and a semicolon: %d rows against sqlite3's %d" % (len(rows), expected))

    # A value written to break out of its constant stays a constant: no row has that name.
    for value in ['x" OR "1"="1', "x' OR '1'='1", 'x"); DROP TABLE orders; --']:
        status, _, body = run("Visible1=1&Operator1=%3D&Value1=" + urllib.parse.quote(value), "TXT", txt)
        with open(txt, encoding="utf-8", newline="") as f:
            out = f.read()
        rows = [r for r in csv.reader(io.StringIO(out), delimiter="\t") if r]
        check(status == 200 and "<html" not in out and len(rows) <= 1,
              "%r matches no row (%d rows)" % (value, len(rows)))

    # Bad values: the error pages say what is wrong.
    for fields, text in [("Visible1=1&Operator0=IN&Value0=Bretagne", "liste des valeurs admises"),
                         ("Visible1=1&Operator4=%3E&Value4=demain", "Date-heure incorrecte"),
                         ("Visible1=1&Operator4=BETWEEN&Value4=01/01/2024", "deux bornes"),
                         ("Operator4=%3E&Value4=01/01/2024", "Aucun champ sélectionné")]:
        status, _, body = run(fields, "TXT")
        check(text in html.unescape(body), "%s gives an error page with %r" % (fields, text))
    # SALES may query but use no database: refused with the reason.
    sales = Browser(base)
    location = login(sales, "SALES", logins["SALES"], "/Query")
    status, _, body = sales.get(location)
    check(status == 403 and "Aucune base de données autorisée" in html.unescape(body),
          "SALES has no database to query (%d)" % status)


def own_suite():
    """This test's own suite folder beside RUN (site.sh start empties RUN):
    copies of the server and its scheduler program, which find their
    configuration beside themselves, links to the build's other programs and
    folders, and a configuration of its own that switches the working log on.
    The build's shared configuration is written by whichever program starts
    first, with or without that line; the log read here is this test's alone.
    PRESSVANE names the copy from now on (site.sh, the logs read below)."""
    import shutil
    built = os.path.realpath(os.environ["PRESSVANE"])
    bin_from = os.path.dirname(built)
    suite_from = os.path.dirname(bin_from)
    suite = RUN.rstrip("/") + ".suite"
    shutil.rmtree(suite, ignore_errors=True)
    os.makedirs(os.path.join(suite, "bin"))
    os.makedirs(os.path.join(suite, "Dic"))  # the site's views (site.sh writes them)
    for name in os.listdir(suite_from):
        if name not in ("bin", "Dic"):
            os.symlink(os.path.join(suite_from, name), os.path.join(suite, name))
    own = (os.path.basename(built), "taskclock")
    for name in os.listdir(bin_from):
        target = os.path.join(suite, "bin", name)
        if name in own:
            shutil.copy2(os.path.join(bin_from, name), target)  # its own folder is the one it runs from
        elif name != "Lumidesk.ini" and not name.endswith("Log.txt") and name != "Trace.txt":
            os.symlink(os.path.join(bin_from, name), target)
    with open(os.path.join(suite, "bin", "Lumidesk.ini"), "w") as f:
        f.write("[General]\nPath=%s/\nWorkingLog=1\n" % suite)
    os.environ["PRESSVANE"] = os.path.join(suite, "bin", os.path.basename(built))


def main():
    own_suite()
    if len(sys.argv) > 2:
        cups_run = sys.argv[2]
        if os.path.exists(os.path.join(cups_run, "unavailable")):
            print("no CUPS server here:", open(os.path.join(cups_run, "unavailable")).read())
            return 77
        printing(cups_run)
        print("%d failures" % len(FAILURES))
        return 1 if FAILURES else 0
    site = os.path.join(HERE, "site.sh")
    subprocess.run([site, "start", RUN], check=True)
    try:
        base = open(os.path.join(RUN, "url.txt")).read().strip().rstrip("/")
        logins = dict(line.rstrip("\n").split("\t") for line in open(os.path.join(RUN, "logins.txt")))
        table(base)
        flows(base, logins)
        results(base, logins)
        queries(base, logins)
        administration(base, logins)
    finally:
        subprocess.run([site, "stop", RUN])
    # No password in the server's working log nor in the proxy's access log.
    for log in [os.path.join(os.path.dirname(os.environ["PRESSVANE"]), "pressvaneLog.txt"),
                os.path.join(RUN, "nginx", "logs", "access.log")]:
        text = open(log, encoding="utf-8", errors="replace").read() if os.path.exists(log) else ""
        check(text and not any(p in text for p in logins.values()), "no password in %s" % log)
    mail_tries()
    scheduled()
    print("%d failures" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
