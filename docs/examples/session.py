#!/usr/bin/env python3
"""One scan over the scanner's property protocol, from a PC.

    session.py [HOST[:PORT]] [FOLDER]

HOST defaults to 127.0.0.1, PORT to 2006, FOLDER (where the image is put) to
the current folder. The session: wait until the scanner is idle, Connect,
wait for state 2, ask the controller to make the images, choose the Pemo's
100 um mode (0x31) and Start; once a plate has passed, StopRequest and wait
for state 2 again; read the session's image list and the first image's
metadata, fetch its PNG file through the file-transfer properties, and
Disconnect. Exit code 0, or 1 with a message on standard error.

Only the standard library is used: the packet layer below is the whole
protocol a client needs.
"""

import json
import os
import socket
import struct
import sys
import time

HEADER = 14           # bytes of every packet header
SLICE = 65522         # most payload bytes of one packet over TCP

# Packet kinds (low byte of the header's type) and flags.
STATUS, NAME, GET, VALUE = 0x00, 0x03, 0x10, 0x11
MORE, DESC = 0x100, 0x200

# Value types.
DC_INT, DC_FLOAT, DC_BOOL, DC_MODE, DC_STRING, DC_BUFFER, DC_COMMAND = 2, 3, 4, 5, 7, 8, 11

# SystemState.
IDLE, CONNECTED, CAPTURING, CAPTURE_IDLE, ERROR = 1, 2, 4, 6, 100


class ProtocolError(Exception):
    def __init__(self, what, code):
        super().__init__("%s: status %d" % (what, code))
        self.code = code


class Scanner:
    def __init__(self, host, port, timeout=10.0):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.tokens = {}

    def close(self):
        self.sock.close()

    # --- packets -----------------------------------------------------------

    def _recv_exact(self, n):
        data = b""
        while len(data) < n:
            part = self.sock.recv(n - len(data))
            if not part:
                raise ConnectionError("the controller closed the connection")
            data += part
        return data

    def _packet(self):
        """One packet: (type, id, header, payload)."""
        head = self._recv_exact(HEADER)
        ptype, pid = struct.unpack(">HH", head[:4])
        size = 0
        if not ptype & DESC and ptype & 0xFF == VALUE:
            size = min(struct.unpack(">I", head[8:12])[0], SLICE)
        return ptype, pid, head, self._recv_exact(size) if size else b""

    def _status(self, what):
        """The STATUS packet that ends an exchange: (token, code)."""
        ptype, _, head, _ = self._packet()
        if ptype != STATUS:
            raise ProtocolError(what + ": no status packet", -2497)
        token, code = struct.unpack(">Ih", head[4:10])
        return token, code

    # --- names, reads and writes -----------------------------------------

    def token(self, name):
        """The token of a property name (NAME packet, parse form)."""
        if name not in self.tokens:
            payload = name.encode("ascii") + b"\0"
            self.sock.sendall(struct.pack(">HHH8x", NAME, 0, len(payload)) + payload)
            token, code = self._status("name " + name)
            if code < 0:
                raise ProtocolError("name " + name, code)
            self.tokens[name] = token
        return self.tokens[name]

    def get(self, name, room=65536):
        """The value of a property; a value larger than room is asked for
        again with the room the controller names."""
        token = self.token(name)
        while True:
            self.sock.sendall(struct.pack(">HHII2x", GET, 0, token, room))
            vtype, data, needed = None, b"", None
            while True:
                ptype, _, head, payload = self._packet()
                kind = ptype & 0xFF
                if kind == STATUS:
                    code = struct.unpack(">h", head[8:10])[0]
                    break
                if kind != VALUE:
                    raise ProtocolError("reading " + name + ": unexpected packet", -2497)
                if ptype & DESC:  # the read failed; the size it needs
                    needed = struct.unpack(">I", head[8:12])[0]
                    continue
                if vtype is None:
                    vtype = struct.unpack(">H", head[12:14])[0]
                data += payload
            if code == -2347 and needed and needed > room:
                room = needed
                continue
            if code < 0:
                raise ProtocolError("reading " + name, code)
            return decode(vtype, data)

    def set(self, name, vtype, value):
        """Writes a value; returns the status code (positive codes are
        warnings)."""
        token = self.token(name)
        payload = encode(vtype, value)
        left, slice_id = len(payload), 0
        while True:
            more = left > SLICE
            part = payload[len(payload) - left:][:SLICE]
            self.sock.sendall(struct.pack(">HHIIH", VALUE | (MORE if more else 0), slice_id, token, left, vtype)
                              + part)
            if not more:
                break
            left -= SLICE
            slice_id += 1
        _, code = self._status("writing " + name)
        if code < 0:
            raise ProtocolError("writing " + name, code)
        return code

    def command(self, name, value=0):
        return self.set(name, DC_COMMAND, value)

    # --- the session -----------------------------------------------------

    def wait_for(self, state, what, seconds=60):
        until = time.monotonic() + seconds
        while True:
            now = self.get("SystemState")
            if now == state:
                return
            if now >= ERROR:
                raise RuntimeError("waiting for %s the scanner went to state %d" % (what, now))
            if time.monotonic() > until:
                raise RuntimeError("time-out waiting for %s (state %d)" % (what, now))
            time.sleep(0.05)

    def fetch(self, remote):
        """The bytes of a file of the controller (FileName, FileOpen 0 for
        reading, FileSize, FileData until the size is read, FileClose)."""
        self.set("FileName", DC_STRING, remote)
        self.command("FileOpen", 0)
        try:
            size = self.get("FileSize")
            data = b""
            while len(data) < size:
                chunk = self.get("FileData", room=min(size - len(data), 1 << 20))
                if not chunk:
                    break
                data += chunk
        finally:
            self.command("FileClose")
        if len(data) != size:
            raise RuntimeError("%s: %d of %d bytes read" % (remote, len(data), size))
        return data


def encode(vtype, value):
    if vtype == DC_INT:
        return struct.pack(">i", value)
    if vtype == DC_FLOAT:
        return struct.pack("<f", value)  # the float travels least significant byte first
    if vtype in (DC_BOOL, DC_MODE, DC_COMMAND):
        return struct.pack(">H", value & 0xFFFF)
    if vtype == DC_STRING:
        return value.encode("utf-8") + b"\0"
    if vtype == DC_BUFFER:
        return bytes(value)
    raise ValueError("type %d is not carried" % vtype)


def decode(vtype, data):
    if vtype == DC_INT:
        return struct.unpack(">i", data)[0]
    if vtype == DC_FLOAT:
        return struct.unpack("<f", data)[0]
    if vtype in (DC_BOOL, DC_MODE, DC_COMMAND):
        return struct.unpack(">H", data)[0]
    if vtype == DC_STRING:
        return data.split(b"\0", 1)[0].decode("latin-1")
    return data


def open_scanner(host, port, seconds=60):
    """The controller may still be starting: the connection is tried again."""
    until = time.monotonic() + seconds
    while True:
        try:
            return Scanner(host, port)
        except OSError:
            if time.monotonic() > until:
                raise
            time.sleep(0.2)


def session(s, folder):
    print("controller", s.get("Version"))
    s.wait_for(IDLE, "the scanner to become ready")
    s.command("Connect")
    s.wait_for(CONNECTED, "the connection")  # Connect is answered before the state reads 2
    try:
        s.set("CreateImage", DC_INT, 1)
        s.set("Mode", DC_INT, 0x31)
        s.command("Start")
        print("started, waiting for a plate")
        s.wait_for(CAPTURING, "a plate")
        s.wait_for(CAPTURE_IDLE, "the end of the plate")
        s.command("StopRequest")
        s.wait_for(CONNECTED, "the end of the session")

        data = s.get("ImageList")
        ids = struct.unpack(">%dI" % (len(data) // 4), data)
        if not ids:
            raise RuntimeError("the session wrote no image")
        s.set("SaSelectImage", DC_INT, ids[0])
        meta = json.loads(s.get("SaImageMetaData"))
        remote = meta["AdditionalScanInfo"]["PathImage"]
        png = s.fetch(remote)
        if not png.startswith(b"\x89PNG\r\n\x1a\n"):
            raise RuntimeError(remote + " is no PNG file")
        local = os.path.join(folder, os.path.basename(remote))
        with open(local + ".part", "wb") as f:
            f.write(png)
        os.replace(local + ".part", local)
        print("image %d: %s, %d bytes, fetched to %s" % (ids[0], remote, len(png), local))
    finally:
        s.command("Disconnect")
    s.wait_for(IDLE, "the disconnect")
    print("session done")


def main(argv):
    if len(argv) > 3:
        print("usage: %s [HOST[:PORT]] [FOLDER]" % argv[0], file=sys.stderr)
        return 2
    host, _, port = (argv[1] if len(argv) > 1 else "127.0.0.1").partition(":")
    folder = argv[2] if len(argv) > 2 else "."
    try:
        s = open_scanner(host, int(port or 2006))
        try:
            session(s, folder)
        finally:
            s.close()
    except (OSError, RuntimeError, ProtocolError, ValueError, KeyError) as e:
        print("session.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
