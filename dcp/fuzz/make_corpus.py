#!/usr/bin/env python3
"""Writes the seed corpus of the protocol fuzz target into corpus/.

Each input: entry selector, three parameter bytes, then the bytes that the
peer sends (see dcp_fuzz.cpp)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")

P = 65522


def hdr(ptype, pid=0, token=0, w8=0, w12=0):
    return struct.pack(">HHIIH", ptype, pid, token, w8, w12)


def status(token, code):
    return struct.pack(">HHIhHH", 0, 0, token, code, 0, 0)


def value(vtype, payload, token=5, pid=0, more=False, setlen=None):
    t = 0x11 | (0x100 if more else 0)
    return hdr(t, pid, token, len(payload) if setlen is None else setlen, vtype) + payload


def desc(vtype, size, token=5):
    return hdr(0x211, 0, token, size, vtype)


def sliced(vtype, data, size, token=5):
    out = b""
    pid = 0
    left = len(data)
    pos = 0
    while left > size:
        out += hdr(0x111, pid, token, left, vtype) + data[pos:pos + size]
        pos += size
        left -= size
        pid += 1
    out += hdr(0x11, pid, token, left, vtype) + data[pos:]
    return out


def entry(mode, p1=0, p2=0, p3=0):
    return bytes([mode, p1, p2, p3])


seeds = {
    # reads as a client
    "get_int": entry(0, 0, 0, 5) + value(2, b"\x00\x00\x00\x2a") + status(5, 0),
    "get_float": entry(0, 0, 1, 5) + value(3, b"\x00\x00\x80\x3f") + status(5, 0),
    "get_bool": entry(0, 0, 2, 5) + value(4, b"\x00\x01") + status(5, 0),
    "get_string": entry(0, 4, 4, 5) + value(7, b"abcdefghij\x00") + status(5, 0),
    "get_string_noterm": entry(0, 2, 4, 5) + value(7, b"0123456789abcdef") + status(5, 0),
    "get_buffer": entry(0, 8, 5, 5) + value(8, bytes(range(60))) + status(5, 0),
    "get_desc": entry(0, 1, 5, 5) + desc(8, 5000) + status(5, -2347),
    "get_early_status": entry(0, 1, 5, 5) + status(5, -2350),
    "get_status_in_receive": entry(0, 10, 5, 5) + value(8, b"x" * 40, more=True, setlen=80) + status(5, 0),
    "get_short_int": entry(0, 0, 0, 5) + value(2, b"\x01") + status(5, 0),
    "get_wrong_kind": entry(0, 0, 0, 5) + hdr(0x02, 0, 1, 2) + status(5, 0),
    "get_too_big": entry(0, 1, 5, 5) + value(8, b"y" * 30) + status(5, 0),
    "get_truncated": entry(0, 8, 5, 5) + value(8, b"z" * 20, setlen=50)[:40],
    "get_huge_len": entry(0, 8, 5, 5) + hdr(0x11, 0, 5, 0xFFFFFFFF, 8) + b"abc",
    "get_scalar_type_bytes": entry(0, 8, 0, 5) + value(7, b"hello\x00") + status(5, 0),
    "get_type_switch": entry(0, 8, 7, 5) + value(2, b"\x00\x00\x00\x01", more=True) + hdr(0x11, 1, 5, 20, 7) + b"t" * 20 + status(5, 0),
    "get_unknown_type": entry(0, 8, 5, 5) + value(12, b"1234") + status(5, 0),
    # writes as a client
    "set_ack": entry(1, 0, 4, 5) + status(5, 0),
    "set_nak": entry(1, 0, 0, 5) + status(5, -2349),
    "set_bad_ack": entry(1, 0, 5, 5) + value(2, b"\x00\x00\x00\x01"),
    # serving side, with buffers from the hooks and with the stubs
    "serve_root_select": entry(2) + hdr(0x01) + hdr(0x02, 0, 0, 0) + hdr(0x02, 0, 0xFFFFFFFF, 0xFFFFFFFF),
    "serve_name": entry(2) + hdr(0x203, 0, 3) + hdr(0x203, 0, 2) + hdr(0x03, 0, 0xFFFFFFFF, 0x00060000) + b"Mode\x00\x00",
    "serve_parse_device": entry(2, 0, 0, 0x80) + struct.pack(">HHHIIH", 3, 0, 5, 0, 0, 0) + b"State",
    "serve_get": entry(2) + hdr(0x10, 0, 1, 100) + hdr(0x10, 0, 2, 100) + hdr(0x210, 0, 3),
    "serve_set_int": entry(2) + value(2, b"\x00\x00\x00\x07"),
    "serve_set_buffer": entry(2, 200) + value(8, b"q" * 100),
    "serve_set_sliced": entry(2, 200) + hdr(0x111, 0, 9, 150, 8) + b"a" * 100 + hdr(0x11, 1, 9, 50, 8) + b"b" * 50,
    "serve_set_badid": entry(2, 200) + hdr(0x111, 0, 9, 150, 8) + b"a" * 100 + hdr(0x11, 2, 9, 50, 8) + b"b" * 50,
    "serve_set_cancel": entry(2, 1) + hdr(0x111, 0, 9, 150, 8) + b"a" * 100 + hdr(0x11, 1, 9, 50, 8) + b"b" * 50,
    "serve_status_requests": entry(2) + status(0, 0) + status(99, 0) + status(17, 0),
    "serve_stub": entry(3) + hdr(0x203, 0, 1) + hdr(0x10, 0, 1, 10) + value(7, b"abc\x00") + hdr(0x210, 0, 3),
    "serve_garbage": entry(2) + hdr(0x7777, 3, 1, 2, 3) + hdr(0x11, 0, 0, 0xFFFFFF, 7) + b"\x01\x02",
    # raw parsing and datagram checks
    "parse_slices": entry(4, 100, 0) + sliced(8, b"r" * 300, 120),
    "parse_slices_gap": entry(4, 100, 0) + hdr(0x111, 0, 1, 300, 8) + b"r" * 120 + hdr(0x11, 2, 1, 60, 8) + b"s" * 60,
    "parse_number_then_bytes": entry(4, 100, 0) + value(2, b"\x00\x00\x00\x01") + value(8, b"w" * 30),
    "parse_short": entry(4, 10, 1) + b"\x00\x11\x00",
    "parse_name_lengths": entry(4, 10, 1) + struct.pack(">HHHIIH", 3, 0, 4, 0, 0, 0) + b"abc\x00",
    # status readers
    "status_seq": entry(5) + status(1, 0) + status(2, 128) + struct.pack(">HHIHHH", 0, 0, 3, 0xF6D2, 0, 0),
    "status_not": entry(5) + value(2, b"\x00\x00\x00\x01") + status(1, 0),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    print("wrote %d seeds to %s" % (len(seeds), OUT))


if __name__ == "__main__":
    main()
