#!/usr/bin/python3
"""Runs the scheduler program against a recording HTTP listener.

usage: taskclock_program_test.py TASKCLOCK WORK-FOLDER

The program is copied into a fresh folder with its configuration and task
file; its copy-data socket lives in a private runtime folder. Checks: a wrong
command line ends it at once with the usage line and status 2; an address
typed without its closing "/" reaches the server all the same; a past
one-shot task is posted once, the login in the body and not in the URL, and
its entry leaves the task file; a task that can never run is said once on the
standard error with its number; a plain list gains its section; 0x401 writes
the schedule list; 0x400 ends the program, which deletes the list.
"""
import http.server
import os
import shutil
import socket
import struct
import subprocess
import sys
import threading
import time

taskclock, work = sys.argv[1], sys.argv[2]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
runtime = os.path.join(work, "run")
os.makedirs(runtime, mode=0o700)
program = os.path.join(work, "taskclock")
shutil.copy(taskclock, program)
with open(os.path.join(work, "Lumidesk.ini"), "w") as f:
    f.write("[Pressvane]\nTaskclock=1\n")
task_file = os.path.join(work, "Taskclock.ini")
with open(task_file, "w") as f:
    f.write("Later=1/1/2999 00:00, run?report=d.qnd&dest=File\n"
            "Week=Monday 07:30, run?report=w&dest=File\n"
            "Once=14/07/2005 12:00, run?report=o.qnd&dest=Mail:list+one.txt\n"
            "Bob=08:00, run?report=x.qnd&dest=File&UserId=bob\n"
            "NoDest=08:00, run?report=n.qnd\n")

posts = []


class Recorder(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0))).decode()
        posts.append((self.path, body))
        self.send_response(200)
        self.end_headers()
        self.wfile.write(b"ok")

    do_GET = None

    def log_message(self, *args):
        pass


listener = http.server.HTTPServer(("127.0.0.1", 0), Recorder)
threading.Thread(target=listener.serve_forever, daemon=True).start()
port = listener.server_address[1]
env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def send(code):
    sock = socket.socket(socket.AF_UNIX)
    sock.connect(os.path.join(runtime, "lumidesk", "TSchedulerForm.sock"))
    sock.sendall(struct.pack("<II", code, 0))
    answer = sock.recv(8)
    sock.close()
    return struct.unpack("<q", answer)[0]


# Command lines that cannot start it: the usage line on the standard error, status 2.
for args in ([], ["a", "b"], ["127.0.0.1:1/", "Scheduler", "secret"], ["a", "b", "-", "d"]):
    result = subprocess.run([program, *args], env=env, capture_output=True, timeout=20)
    check(result.returncode == 2 and result.stderr.startswith(b"usage: taskclock SERVER-ADDRESS USER-ID -"),
          "%r: exit %d, %r" % (args, result.returncode, result.stderr))

# The address as a person types it, without the "/" the server puts at its end.
proc = subprocess.Popen([program, "127.0.0.1:%d" % port, "Scheduler", "-"], env=env,
                        stdin=subprocess.PIPE, stderr=subprocess.PIPE)
proc.stdin.write(b"secret-of-the-test\n")
proc.stdin.close()
for _ in range(100):  # the first poll runs at start; wait for its post
    if posts and os.path.exists(os.path.join(runtime, "lumidesk", "TSchedulerForm.sock")):
        break
    time.sleep(0.1)
check(posts == [("/run", "report=o.qnd&dest=Mail%3Alist%20one.txt&Confirm=0&UserId=Scheduler"
                 "&Password=secret-of-the-test")], "one post: %r" % posts)
with open(task_file) as f:
    text = f.read()
check(text.startswith("[Tasks]\n") and "Once=" not in text and "Later=" in text,
      "task file after the run: %r" % text)

check(send(0x401) == 1, "schedule answered 1")
with open(os.path.join(work, "Schedule.txt")) as f:
    lines = [line.rstrip("\n").split("\t") for line in f]
check([line[0] for line in lines][:1] == ["Week"] and ["Week", "ERROR0", "run?report=w&dest=File"] in lines,
      "an unknown day name lists first as ERROR0: %r" % lines)
check(any(line[0] == "Bob" and line[2] == "ERROR4" for line in lines), "marker listed: %r" % lines)
check(any(line[0] == "NoDest" and line[2] == "ERROR3" for line in lines),
      "no destination listed: %r" % lines)
check(all(len(line) == 3 for line in lines) and len(lines) == 4, "four tasks listed: %r" % lines)

check(send(0x400) == 1, "stop answered 1")
check(proc.wait(timeout=20) == 0, "ended by the stop message")
check(not os.path.exists(os.path.join(work, "Schedule.txt")), "schedule list deleted at the end")
check(len(posts) == 1, "nothing more posted: %r" % posts)
# The tasks that never run, each said once with its number and its entry.
said = proc.stderr.read().decode().splitlines()
check([line for line in said if "NoDest" in line] ==
      ["taskclock: task NoDest never runs: [10413] ***** ERROR: missing destination: 08:00, run?report=n.qnd"],
      "no destination said once: %r" % said)
check(any("Week" in line and "[10410]" in line for line in said), "a time that does not read said: %r" % said)
listener.shutdown()

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
