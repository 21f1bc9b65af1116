#!/usr/bin/python3
"""Plays the designer's side of the training link with copy-data frames.

  designer_client.py send CODE [LINE...]   sends one event to the training
        program's class and prints its reply (lines as CR LF text + NUL)
  designer_client.py listen                listens under the designer's class,
        answers one event with 1 and prints its code
  designer_client.py lessons FILE          writes a Training.dat whose clips
        gst-launch-1.0 makes now
"""
import os
import socket
import struct
import subprocess
import sys
import tempfile
import zipfile

TRAINING = "TCorvalenTrainingForm"
DESIGNER = "TQuilloryMainForm"


def socket_path(window_class):
    return os.path.join(os.environ["XDG_RUNTIME_DIR"], "lumidesk", window_class + ".sock")


def read_exactly(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError("connection closed")
        data += chunk
    return data


def send(code, lines):
    data = ("\r\n".join(lines) + "\r\n").encode() + b"\0" if lines else b""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as conn:
        conn.connect(socket_path(TRAINING))
        conn.sendall(struct.pack("<II", code, len(data)) + data)
        print(struct.unpack("<q", read_exactly(conn, 8))[0])


def listen():
    path = socket_path(DESIGNER)
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    if os.path.exists(path):
        os.unlink(path)
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as server:
        server.bind(path)
        server.listen(1)
        print("ready", flush=True)
        conn, _ = server.accept()
        with conn:
            code, size = struct.unpack("<II", read_exactly(conn, 8))
            read_exactly(conn, size)
            conn.sendall(struct.pack("<q", 1))
        print(code, flush=True)


WIDTH, HEIGHT, FRAMES = 160, 120, 10


def clip(folder, name, shade):
    """An MPEG-4 AVI of moving grey bars, encoded by GStreamer's libav elements."""
    raw = os.path.join(folder, name + ".yuv")
    with open(raw, "wb") as out:
        for i in range(FRAMES):
            row = bytes((x * 2 + i * 20 + shade) % 256 for x in range(WIDTH))
            out.write(row * HEIGHT + bytes([128]) * (WIDTH * HEIGHT // 2))
    path = os.path.join(folder, name)
    caps = "video/x-raw,format=I420,width=%d,height=%d,framerate=10/1" % (WIDTH, HEIGHT)
    subprocess.run(["gst-launch-1.0", "-q", "filesrc", "location=" + raw,
                    "blocksize=%d" % (WIDTH * HEIGHT * 3 // 2), "!", "capsfilter", "caps=" + caps,
                    "!", "avenc_mpeg4", "!", "avmux_avi", "!", "filesink", "location=" + path],
                   check=True, stdout=subprocess.DEVNULL)
    return path


def lessons(target):
    with tempfile.TemporaryDirectory() as folder:
        with zipfile.ZipFile(target, "w") as archive:
            # Names as the archive's maker spelled them: case and slashes vary.
            archive.write(clip(folder, "a.avi", 0), "Training/Start.avi")
            archive.write(clip(folder, "b.avi", 80), "training/CLIP0.avi")
            archive.write(clip(folder, "c.avi", 160), "Training\\Ex1\\Clip1.avi")


if __name__ == "__main__":
    action = sys.argv[1]
    if action == "send":
        send(int(sys.argv[2]), sys.argv[3:])
    elif action == "listen":
        listen()
    elif action == "lessons":
        lessons(sys.argv[2])
