"""An HTTP server that records what it is sent: each POST to /<name> leaves
<run>/http/<name>.body and <name>.headers; a name beginning with "fail"
answers 500, every other one 200. A GET of /<name>?<query> leaves the raw
query in <name>.query and answers it back; a name beginning with "missing"
answers 404. Listens on a free loopback port, written to <run>/http.port
once it listens.

Usage: http_recorder.py <run folder>
"""
import http.server
import os
import sys

RUN = sys.argv[1]
os.makedirs(os.path.join(RUN, "http"), exist_ok=True)


class Recorder(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", 0))
        body = self.rfile.read(length)
        name = self.path.strip("/").split("?")[0] or "root"
        base = os.path.join(RUN, "http", os.path.basename(name))
        with open(base + ".headers", "w") as f:
            f.write(str(self.headers))
        with open(base + ".body", "wb") as f:
            f.write(body)
        self.send_response(500 if name.startswith("fail") else 200)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

    def do_GET(self):
        name, _, query = self.path.strip("/").partition("?")
        base = os.path.join(RUN, "http", os.path.basename(name or "root"))
        with open(base + ".query", "w") as f:
            f.write(query)
        body = query.encode()
        self.send_response(404 if name.startswith("missing") else 200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Recorder)
with open(os.path.join(RUN, "http.port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.replace(os.path.join(RUN, "http.port.tmp"), os.path.join(RUN, "http.port"))
server.serve_forever()
