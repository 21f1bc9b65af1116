#!/usr/bin/env python3
"""The site on two pressvane nodes sharing PostgreSQL, behind one nginx
upstream: a login on one serves the other, a right edited on one holds on the
other, a file stored by one downloads from the other, 200 queued runs each run
once, a due task fires once, a node killed mid-job leaves its job to the other
after the lease, and a database restart gives numbered answers, no crash.
Usage: nodes_test.py RUN_FOLDER"""
import datetime
import html
import os
import re
import socket
import subprocess
import sys
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import site_test as st  # noqa: E402  (its Browser, check and failures; RUN from argv)

RUN = st.RUN
PARAMS = "PARAM_Du=01/01/2024&PARAM_Au=30/06/2024"
PSQL = ["/usr/lib/postgresql/15/bin/psql"]


def eventually(done, seconds):
    """Polls `done` until it holds or the deadline passes."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if done():
            return True
        time.sleep(0.1)
    return done()


def sql(query):
    info = open(os.path.join(RUN, "pg.txt")).read().strip()
    out = subprocess.run(PSQL + [info, "-At", "-v", "ON_ERROR_STOP=1", "-c", query],
                         capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError(out.stderr)
    return out.stdout.strip()


def mails(address=None):
    sink = os.path.join(RUN, "mail", "smtp")
    found = []
    for name in sorted(os.listdir(sink)) if os.path.isdir(sink) else []:
        if name.endswith(".env"):
            lines = open(os.path.join(sink, name)).read().split("\n")
            if address is None or address in lines[1:]:
                found.append(name)
    return found


class Relay:
    """An SMTP relay in front of the sink: passes every connection through,
    except that while `stall` is set a new one is held without a word."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(50)
        self.port = self.listener.getsockname()[1]
        self.stall = False
        self.stalled = []
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            if self.stall:
                self.stalled.append(conn)
                continue
            port = int(open(os.path.join(RUN, "mail", "smtp.port")).read())
            upstream = socket.create_connection(("127.0.0.1", port))
            for a, b in ((conn, upstream), (upstream, conn)):
                threading.Thread(target=self.pipe, args=(a, b), daemon=True).start()

    @staticmethod
    def pipe(a, b):
        try:
            while True:
                data = a.recv(65536)
                if not data:
                    break
                b.sendall(data)
        except OSError:
            pass
        for s in (a, b):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def log_in(browser, user, password, path):
    """The login form on whichever node the browser talks to; the page after it."""
    status, _, body = browser.get(path)
    st.check(status == 200 and 'action="/logincheck"' in body, "login page for %s" % path)
    form = "Context=%s&Token=%s&UserId=%s&Password=%s&Ok=1" % (
        st.hidden(body, "Context"), st.hidden(body, "Token"), user, password)
    status, headers, _ = browser.get("/logincheck", form)
    st.check(status == 303, "login of %s (%d)" % (user, status))
    return st.header(headers, "Location")[0] if status == 303 else "/"


def on(browser, base):
    """The same browser (its cookie jar) talking to another node."""
    other = st.Browser(base)
    other.jar = browser.jar
    return other


def main():
    st.own_suite()  # the restarts are counted in its own working log
    relay = Relay()
    env = dict(os.environ, SITE_NODES="2",
               SITE_SETTINGS="JobLease=3\nMailSmtpHost=127.0.0.1\nMailSmtpPort=%d" % relay.port)
    site = os.path.join(HERE, "site.sh")
    subprocess.run([site, "start", RUN], check=True, env=env)
    try:
        nodes = [line.rstrip("\n").split("\t") for line in open(os.path.join(RUN, "nodes.txt"))]
        logins = dict(line.rstrip("\n").split("\t") for line in open(os.path.join(RUN, "logins.txt")))
        (name_a, back_a, pid_a), (name_b, back_b, pid_b) = nodes
        a_url, b_url = "http://" + back_a, "http://" + back_b

        # A login on A serves B: the same cookie, the same flow.
        admin_a = st.Browser(a_url)
        location = log_in(admin_a, "ADMIN", logins["ADMIN"], "/Admin")
        admin_b = on(admin_a, b_url)
        status, _, body = admin_b.get(location)
        st.check(status == 200 and "/Config?Exit=" in body, "the login on A serves B's page (%d)" % status)
        st.check(int(sql("SELECT count(*) FROM pressvane.clients WHERE user_id = 'ADMIN'")) >= 1,
                 "the client row in the database")
        cookie = admin_a.cookie("ClientId")
        st.check(sql("SELECT count(*) FROM pressvane.clients WHERE id_hash = '%s'" % cookie) == "0",
                 "the database keeps no client id")

        # Through the proxy: browsers logging in at once are spread over both
        # nodes and each gets its page, wherever its requests land.
        base = open(os.path.join(RUN, "url.txt")).read().strip().rstrip("/")
        pages = []

        def browse():
            browser = st.Browser(base)
            status, _, body = browser.get("/Admin")
            form = "Context=%s&Token=%s&UserId=ADMIN&Password=%s&Ok=1" % (
                st.hidden(body, "Context"), st.hidden(body, "Token"), logins["ADMIN"])
            status, headers, _ = browser.get("/logincheck", form)
            where = st.header(headers, "Location")[0] if status == 303 else "/"
            pages.append(browser.get(where)[0])

        browsers = [threading.Thread(target=browse) for _ in range(8)]
        for b in browsers:
            b.start()
        for b in browsers:
            b.join()
        st.check(pages == [200] * 8, "every browser behind the proxy gets its page: %s" % pages)
        served = open(os.path.join(RUN, "nginx", "logs", "access.log")).read()
        st.check(back_a in served and back_b in served, "the proxy used both nodes")

        # A right edited on A holds on B.
        sales_b = st.Browser(b_url)
        log_in(sales_b, "SALES", logins["SALES"], "/Run?Report=sales/SalesByRegion.qnd")
        status, _, _ = sales_b.get("/Run?Report=SalesByRegion.qnd&Format=pdf&" + PARAMS)
        st.check(status == 403, "SALES may not run a report outside sales/ yet (%d)" % status)
        status, _, body = admin_a.get("/EditGroup?GroupId=SALES")
        form = "Context=%s&Token=%s&Do=Post&GroupId=SALES&RightIndex=-1&ResType=Report&" \
               "ReportResName=SalesByRegion.qnd" % (st.hidden(body, "Context"), st.hidden(body, "Token"))
        status, _, body = admin_a.get("/EditGroup", form)
        st.check(status == 200, "the right posted on A (%d)" % status)
        st.check("SALES\tReport\tSalesByRegion.qnd" in open(os.path.join(RUN, "site/Private/Rights.txt")).read(),
                 "the right written to Rights.txt too")
        sales_b = st.Browser(b_url)
        log_in(sales_b, "SALES", logins["SALES"], "/Run?Report=sales/SalesByRegion.qnd")
        out = os.path.join(RUN, "sales.pdf")
        status, _, _ = sales_b.get("/Run?Report=SalesByRegion.qnd&Format=pdf&" + PARAMS, out=out)
        st.check(status == 200 and subprocess.run(["qpdf", "--check", out], capture_output=True).returncode == 0,
                 "the right edited on A lets SALES run the report on B (%d)" % status)

        # A file stored by A downloads from B; its confirmation posted to B.
        status, _, body = admin_a.get("/Run?Report=SalesByRegion.qnd&Format=pdf&Dest=File:nodes.pdf&" + PARAMS)
        st.check(status == 200 and 'action="/ConfirmCheck"' in body, "the store confirmation on A")
        status, _, body = admin_b.get("/ConfirmCheck", "Context=%s&Token=%s&Ok=1" % (
            st.hidden(body, "Context"), st.hidden(body, "Token")))
        st.check(status == 200 and "nodes.pdf" in body, "confirmed on B (%d)" % status)
        status, _, body = admin_b.get("/DownloadList")
        st.check("nodes.pdf" in body, "B lists the stored file")
        out = os.path.join(RUN, "nodes.pdf")
        status, _, _ = on(admin_a, b_url).get("/Download?File=nodes.pdf", out=out)
        st.check(status == 200 and subprocess.run(["qpdf", "--check", out], capture_output=True).returncode == 0,
                 "B sends the file (%d)" % status)
        st.check(sql("SELECT count(*) FROM pressvane.downloads WHERE file_name = 'nodes.pdf'") == "1",
                 "one download row")
        st.check("nodes.pdf\tVentes par r" in open(os.path.join(RUN, "site/Private/Downloads.txt")).read(),
                 "the row written to Downloads.txt too")

        # 200 queued runs, each run once, by both nodes.
        sql("INSERT INTO pressvane.jobs (request) SELECT 'Run?Report=SalesByRegion.qnd&Format=txt"
            "&Dest=File:q' || g || '.txt&%s' FROM generate_series(1, 200) g; NOTIFY pressvane_jobs" % PARAMS)
        finished = eventually(lambda: sql("SELECT count(*) FROM pressvane.jobs WHERE request LIKE "
                                          "'%Dest=File:q%' AND state IN ('done', 'failed')") == "200", 600)
        st.check(finished, "the 200 runs finished")
        st.check(sql("SELECT count(*) FROM pressvane.jobs WHERE request LIKE '%Dest=File:q%' AND "
                     "state = 'done' AND attempts = 1") == "200", "each run done at its first attempt")
        st.check(sql("SELECT count(DISTINCT node) FROM pressvane.jobs WHERE request LIKE '%Dest=File:q%'") == "2",
                 "both nodes ran them")
        st.check(sql("SELECT count(*), count(DISTINCT dest) FROM pressvane.operating_log "
                     "WHERE dest LIKE 'File:q%'") == "200|200", "each run logged once")
        st.check(all(os.path.exists(os.path.join(RUN, "site/Download/q%d.txt" % i)) for i in range(1, 201)),
                 "each run stored its file")

        # A task due now fires once: one job, one mail, the one-shot entry gone.
        before = len(mails("one@example.test"))
        status, _, body = admin_a.get("/Scheduler")
        now = datetime.datetime.now().strftime("%d/%m/%Y %H:%M")
        tasks = "[Tasks]\nMailed=%s, Run?Report=SalesByRegion.qnd&Format=pdf&Dest=Mail:one@example.test&%s\n" % (
            now, PARAMS)
        status, _, _ = admin_a.get("/SchedulerCheck", "Context=%s&Token=%s&Ok=1&TaskSchedulingFile=%s" % (
            st.hidden(body, "Context"), st.hidden(body, "Token"), urllib.parse.quote(tasks)))
        st.check(status == 303, "the task saved (%d)" % status)
        fired = eventually(lambda: sql("SELECT count(*) FROM pressvane.jobs WHERE task = 'Mailed' AND "
                                       "state = 'done'") == "1", 120)
        st.check(fired, "the due task ran")
        st.check(eventually(lambda: len(mails("one@example.test")) == before + 1, 30), "its mail came")
        st.check(sql("SELECT count(*) FROM pressvane.jobs WHERE task = 'Mailed'") == "1"
                 and sql("SELECT count(*) FROM pressvane.tasks WHERE name = 'Mailed'") == "0",
                 "one job for the task, the one-shot entry deleted")

        # A settings change on A restarts B too (the generation row), and
        # every browser logs in again.
        log = os.path.join(os.path.dirname(os.environ["PRESSVANE"]), "pressvaneLog.txt")

        def restarts():
            text = open(log, encoding="utf-8", errors="replace").read() if os.path.exists(log) else ""
            return text.count("Pressvane restart asked by another node")

        restarted = restarts()
        generation = int(sql("SELECT config FROM pressvane.generation"))
        status, _, body = admin_a.get("/Config")
        settings = html.unescape(re.search(r'<textarea name="ConfigFile"[^>]*>(.*?)</textarea>', body, re.S).group(1))
        status, _, _ = admin_a.get("/ConfigCheck", "Context=%s&Token=%s&Ok=1&ResetConfig=1&ConfigFile=%s" % (
            st.hidden(body, "Context"), st.hidden(body, "Token"), urllib.parse.quote(settings)))
        st.check(status == 303 and int(sql("SELECT config FROM pressvane.generation")) == generation + 1,
                 "the settings saved on A start a new generation (%d)" % status)
        st.check(eventually(lambda: restarts() == restarted + 1, 60), "B restarts after A's settings change")
        status, _, body = admin_b.get("/Admin")
        st.check('action="/logincheck"' in body, "after the restart the browser logs in again on B")

        # A node killed while its job mails: the other sends it once after the lease.
        relay.stall = True
        job = sql("INSERT INTO pressvane.jobs (request) VALUES ('Run?Report=SalesByRegion.qnd&Format=pdf"
                  "&Dest=Mail:two@example.test&%s') RETURNING id; NOTIFY pressvane_jobs" % PARAMS).split("\n")[0]
        st.check(eventually(lambda: relay.stalled, 120), "the job reached its mail")
        holder = sql("SELECT node FROM pressvane.jobs WHERE id = %s" % job)
        victim = {name_a: pid_a, name_b: pid_b}.get(holder)
        st.check(victim is not None, "a node holds the job: %r" % holder)
        if victim:
            os.kill(int(victim), 9)
        relay.stall = False
        for conn in relay.stalled:
            conn.close()
        done = eventually(lambda: sql("SELECT state FROM pressvane.jobs WHERE id = %s" % job) == "done", 120)
        row = sql("SELECT node, attempts FROM pressvane.jobs WHERE id = %s" % job)
        st.check(done and row.split("|")[0] not in ("", holder) and row.split("|")[1] == "2",
                 "the other node finished the job at its second attempt: %s" % row)
        st.check(len(mails("two@example.test")) == 1, "one mail: %s" % mails("two@example.test"))
        st.check(sql("SELECT count(*) FROM pressvane.job_mails WHERE job = %s" % job) == "1", "one mail row")
        alive = [(n, b, p) for n, b, p in nodes if n != holder][0]

        # The database restarted under a running node: numbered answers, no
        # crash, and the node serves again once it is back.
        pg = os.path.join(HERE, "..", "..", "connectors", "native", "tests", "test_servers.sh")
        sql("INSERT INTO pressvane.jobs (request) SELECT 'Run?Report=SalesByRegion.qnd&Format=txt"
            "&Dest=File:r' || g || '.txt&%s' FROM generate_series(1, 20) g; NOTIFY pressvane_jobs" % PARAMS)
        subprocess.run([pg, "halt", os.path.join(RUN, "pg")], check=True)
        status, _, body = st.Browser("http://" + alive[1]).get("/Run?Report=SalesByRegion.qnd")
        st.check(status == 503 and body.startswith("[120"), "a numbered answer while the database is away: %d %r"
                 % (status, body[:80]))
        subprocess.run([pg, "resume", os.path.join(RUN, "pg")], check=True)
        st.check(os.path.exists("/proc/%s" % alive[2]), "the node did not crash")
        back = st.Browser("http://" + alive[1])
        st.check(eventually(lambda: back.get("/Admin")[0] == 200, 60), "the node serves again")
        st.check(eventually(lambda: sql("SELECT count(*) FROM pressvane.jobs WHERE request LIKE "
                                        "'%Dest=File:r%' AND state = 'done'") == "20", 300),
                 "the runs queued before the restart all finish")
        st.check(sql("SELECT count(*) FROM pressvane.downloads WHERE file_name LIKE 'r%.txt'") == "20",
                 "one download row each")
    finally:
        subprocess.run([site, "stop", RUN], env=env)

    def schedulers_left():
        left = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                if os.readlink("/proc/%s/exe" % pid).startswith(os.path.join(RUN, "node")):
                    left.append(pid)
            except OSError:
                pass
        return left

    # Stopping ends every scheduler program, the killed node's too.
    st.check(eventually(lambda: not schedulers_left(), 30), "schedulers left: %s" % schedulers_left())
    print("%d failures" % len(st.FAILURES))
    return 1 if st.FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
