"""What the Python tests share: the command to compare with, the demo
scene, and a PNG reader of their own (zlib and the five row filters)."""
import os
import struct
import subprocess
import zlib

import numpy as np
import pytest

SOURCE = os.environ.get("QV_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
COMMAND = os.environ.get("QVDRAW_BIN", "")


def demo_text():
    with open(os.path.join(SOURCE, "examples", "demo.qvn"), "rb") as f:
        return f.read()


def run_command(scene, words, cwd):
    """The command on scene (bytes) in cwd: status, stdout, stderr."""
    if not COMMAND:
        pytest.skip("QVDRAW_BIN names no command")
    p = subprocess.run([COMMAND] + list(words), input=scene, cwd=cwd, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                                                    "TMPDIR": str(cwd)}, timeout=300)
    return p.returncode, p.stdout, p.stderr


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def read_png(data):
    """An 8-bit RGB or RGBA PNG without interlacing, as an array (height, width, channels)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = width * channels
    out = np.zeros((height, stride), dtype=np.int32)
    prev = np.zeros(stride, dtype=np.int32)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = np.frombuffer(raw, dtype=np.uint8, count=stride, offset=y * (stride + 1) + 1).astype(np.int32)
        row = np.zeros(stride, dtype=np.int32)
        if kind == 0:
            row = line
        elif kind == 1:
            row = (np.cumsum(line.reshape(width, channels), axis=0) & 255).reshape(stride)
        elif kind == 2:
            row = (line + prev) & 255
        else:
            for x in range(stride):
                left = row[x - channels] if x >= channels else 0
                up, ul = prev[x], (prev[x - channels] if x >= channels else 0)
                pred = left if kind == 1 else (left + up) // 2 if kind == 3 else _paeth(left, up, ul)
                row[x] = (line[x] + pred) & 255
        out[y] = row
        prev = row
    return out.astype(np.uint8).reshape(height, width, channels)


@pytest.fixture
def demo():
    return demo_text()
