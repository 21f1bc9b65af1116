"""An SMTP server that keeps what it receives: message N leaves
<run>/smtp/N.eml (the message) and N.env (sender, then one recipient a
line). It offers STARTTLS with <run>/cert.pem and accepts the login
"lumi" / "courrier-7" only inside TLS. Listens on a free loopback port,
written to <run>/smtp.port once it listens.

Usage: smtp_sink.py <run folder>
"""
import os
import socket
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

RUN = sys.argv[1]
os.makedirs(os.path.join(RUN, "smtp"), exist_ok=True)


class Sink:
    def __init__(self):
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(RUN, "smtp", str(self.count))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        with open(base + ".env", "w") as f:
            f.write("\n".join([envelope.mail_from] + envelope.rcpt_tos) + "\n")
        return "250 Message accepted"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login == b"lumi"
          and auth_data.password == b"courrier-7")
    return AuthResult(success=ok, handled=False)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(os.path.join(RUN, "cert.pem"), os.path.join(RUN, "key.pem"))
port = free_port()
controller = Controller(Sink(), hostname="127.0.0.1", port=port, tls_context=context,
                        authenticator=authenticator, auth_require_tls=True)
controller.start()
with open(os.path.join(RUN, "smtp.port.tmp"), "w") as f:
    f.write(str(port))
os.replace(os.path.join(RUN, "smtp.port.tmp"), os.path.join(RUN, "smtp.port"))
threading.Event().wait()
