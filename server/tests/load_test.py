#!/usr/bin/env python3
"""Bounded load on the web report server: CLIENTS browsers log in and each
runs the demo report RUNS times to PDF and to text over several periods, all
at once; every PDF's text and every text file's bytes must equal those of a
single run of the same period. Usage: load_test.py RUN_FOLDER [CLIENTS RUNS]"""
import concurrent.futures
import http.cookiejar
import os
import re
import ssl
import subprocess
import sys
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
RUN = os.path.abspath(sys.argv[1])
CLIENTS = int(sys.argv[2]) if len(sys.argv) > 2 else 16
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 10
PERIODS = [("01/01/2024", "31/03/2024"), ("01/04/2024", "30/06/2024"), ("01/01/2024", "30/06/2024")]


class Client:
    def __init__(self, base, user, password):
        self.base = base
        context = ssl.create_default_context(cafile=os.path.join(RUN, "cert.pem"))
        self.opener = urllib.request.build_opener(
            urllib.request.HTTPCookieProcessor(http.cookiejar.CookieJar()),
            urllib.request.HTTPSHandler(context=context))
        page = self.fetch("/Run?Report=SalesByRegion.qnd").decode()
        fields = dict(re.findall(r'name="(Context|Token)" value="([0-9a-f]+)"', page))
        fields.update(UserId=user, Password=password, Ok="1")
        self.fetch("/logincheck", fields)

    def fetch(self, path, form=None):
        data = urllib.parse.urlencode(form).encode() if form is not None else None
        with self.opener.open(self.base + path, data, timeout=600) as answer:
            return answer.read()

    def run(self, period, fmt):
        query = urllib.parse.urlencode(
            {"Report": "SalesByRegion.qnd", "Format": fmt, "PARAM_Du": period[0], "PARAM_Au": period[1]})
        return self.fetch("/Run?" + query)


def pdf_text(data, name):
    path = os.path.join(RUN, name)
    with open(path, "wb") as f:
        f.write(data)
    return subprocess.run(["pdftotext", path, "-"], capture_output=True, check=True).stdout


def main():
    site = os.path.join(HERE, "site.sh")
    subprocess.run([site, "start", RUN], check=True)
    try:
        base = open(os.path.join(RUN, "url.txt")).read().strip().rstrip("/")
        password = dict(l.rstrip("\n").split("\t") for l in open(os.path.join(RUN, "logins.txt")))["ADMIN"]
        single = Client(base, "ADMIN", password)
        expected = {(p, f): single.run(p, f) for p in PERIODS for f in ("pdf", "txt")}
        expected = {k: pdf_text(v, "single.pdf") if k[1] == "pdf" else v for k, v in expected.items()}
        check = {k: v for k, v in expected.items()}
        assert all(check.values()), "single runs gave output"

        def browse(n):
            client = Client(base, "ADMIN", password)
            bad = []
            for i in range(RUNS):
                period = PERIODS[(n + i) % len(PERIODS)]
                fmt = "pdf" if (n + i) % 2 == 0 else "txt"
                data = client.run(period, fmt)
                got = pdf_text(data, "load-%d-%d.pdf" % (n, i)) if fmt == "pdf" else data
                if got != expected[(period, fmt)]:
                    bad.append("client %d run %d %s %s" % (n, i, period, fmt))
            return bad

        with concurrent.futures.ThreadPoolExecutor(CLIENTS) as pool:
            failures = [b for bad in pool.map(browse, range(CLIENTS)) for b in bad]
    finally:
        subprocess.run([site, "stop", RUN])
    for f in failures:
        print("FAIL: differs from a single run:", f)
    print("%d clients x %d runs, %d differences" % (CLIENTS, RUNS, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
