#!/usr/bin/env python3
"""Writes the seed corpus of the property server's fuzz target into corpus/.

Each input: entry selector, a reserved byte, then the data (server_fuzz.cpp):
mode 0 one client's bytes, mode 1 pieces of three clients' streams, mode 2
engine calls."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")
P = 65522


def hdr(ptype, pid=0, token=0, w8=0, w12=0):
    return struct.pack(">HHIIH", ptype, pid, token, w8, w12)


def status(token, code):
    return struct.pack(">HHIhHH", 0, 0, token, code, 0, 0)


def get(token, room=256):
    return hdr(0x10, 0, token, room)


def name(path):
    b = path.encode() + b"\0"
    return hdr(0x03, 0, len(b) << 16) + b


def setv(token, vtype, payload, pid=0, more=False, total=None):
    return hdr(0x111 if more else 0x11, pid, token, len(payload) if total is None else total, vtype) + payload


def sliced(token, vtype, data, bad_id=False):
    out, pid, pos, left = b"", 0, 0, len(data)
    while left > P:
        out += hdr(0x111, pid, token, left, vtype) + data[pos:pos + P]
        pos, left, pid = pos + P, left - P, pid + 1
    return out + hdr(0x11, pid + (1 if bad_id else 0), token, left, vtype) + data[pos:]


def one(data):
    return bytes([0, 0]) + data


def many(pieces):
    out = b""
    for client, data in pieces:
        for pos in range(0, len(data), 60000):
            part = data[pos:pos + 60000]
            out += bytes([client]) + struct.pack(">H", len(part)) + part
    return bytes([1, 0]) + out


def calls(path, ops):
    out = path.encode() + b"\0"
    while len(out) % 10:
        out += b"\0"
    for op, token, vtype, length in ops:
        out += bytes([op]) + struct.pack(">I", token) + bytes([vtype]) + struct.pack(">I", length)
    return bytes([2, 0]) + out


walk = hdr(0x01)
prev = 0
for t in list(range(1, 21)) + list(range(22, 93)) + [21]:
    walk += hdr(0x02, 0, 0, prev) + hdr(0x203, 0, t) + hdr(0x210, 0, t)
    prev = t
walk += hdr(0x02, 0, 21, 21) + hdr(0x02, 0, 21, 93)

big = bytes((k * 7) & 0xFF for k in range(100000))
seeds = {
    "walk": one(walk),
    "names": one(name("systemstate") + name("File.test") + name("File[1]") + name("Nothing") +
                 hdr(0x03, 0, 0x00040000) + b"Mode"),
    "get_vars": one(get(78) + get(78, 3) + get(5) + get(1, 63) + get(8) + get(10) + get(24) + get(94) + get(4000)),
    "get_handlers": one(get(75) + get(35, 100000) + get(51, 10) + get(43) + get(21) + get(9) + get(0x10000000 | 33)),
    "set_vars": one(setv(32, 7, b"GUI 1.0\0") + setv(11, 2, b"\0\0\0\x01") + setv(78, 7, b"x\0") +
                    setv(24, 7, b"y" * 300 + b"\0") + setv(38, 2, b"\0\0\0\x01") + setv(90, 7, b"z\0")),
    "set_handlers": one(setv(9, 11, b"\0\x01") + setv(39, 2, b"\0\0\0\x21") + setv(43, 3, b"\0\0\x2f\x44") +
                        setv(13, 7, b"[System]\nA=1\n\0") + setv(20, 8, b"\x01\x02\x03") + setv(41, 7, b"E\0")),
    "set_sliced": one(sliced(20, 8, big) + get(75)),
    "set_sliced_bad_id": one(sliced(23, 8, big, bad_id=True) + get(75)),
    "set_sliced_status": one(setv(13, 7, big[:P], more=True, total=len(big)) + status(0, -5)),
    "set_sliced_other": one(setv(13, 7, big[:P], more=True, total=len(big)) + get(75) + walk[:14]),
    "set_refused_sliced": one(sliced(41, 7, bytes(400000)[:200000]) + hdr(0x01)),
    "oversized": one(hdr(0x11, 0, 20, 0x20000, 8) + hdr(0x01)),
    "status_and_junk": one(status(0, 0) + hdr(0x211, 0, 5, 4, 2) + hdr(0x7777) + hdr(0x01)),
    "flags_in_type": one(setv(11, 0x0102, b"\0\0\0\x01") + setv(32, 0x0107, b"a\0")),
    "interleaved": many([(0, sliced(20, 8, big)[:P + 14]), (1, get(75)), (2, setv(32, 7, b"two\0")),
                         (1, sliced(23, 8, big)[:20000]), (0, sliced(20, 8, big)[P + 14:]),
                         (1, sliced(23, 8, big)[20000:]), (2, get(32))]),
    "engine_calls": calls("File.test", [(0, 0, 0, 0), (1, 78, 5, 10), (1, 78, 5, 3), (2, 32, 5, 8), (2, 32, 6, 400),
                                        (2, 11, 1, 0), (2, 11, 5, 4), (3, 24, 0, 0), (1, 0x10000000 | 93, 0, 0),
                                        (2, 20, 6, 100), (1, 35, 6, 4000), (0, 21, 0, 21)]),
}

os.makedirs(OUT, exist_ok=True)
for key, data in seeds.items():
    with open(os.path.join(OUT, key), "wb") as f:
        f.write(data)
