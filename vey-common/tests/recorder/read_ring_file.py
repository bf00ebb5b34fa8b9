#!/usr/bin/python3
"""Reads a ring file and prints it as JSON, with every record's fields named from the callsite table.

Written from the byte layout alone, as a second reader beside the program's own: little-endian
integers, LEB128 varints, texts as a varint length and UTF-8 bytes.
"""
import json
import struct
import sys


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if n > len(self.data) - self.pos:
            raise ValueError(f"{n} bytes wanted at {self.pos}")
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def byte(self):
        return self.take(1)[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def u64(self):
        return struct.unpack("<Q", self.take(8))[0]

    def varint(self):
        value = 0
        for i in range(10):
            b = self.byte()
            value |= (b & 0x7F) << (7 * i)
            if not b & 0x80:
                if value >= 1 << 64:
                    raise ValueError("varint past 64 bits")
                return value
        raise ValueError("varint longer than 10 bytes")

    def text(self):
        return self.take(self.varint()).decode("utf-8")

    def done(self):
        return self.pos >= len(self.data)


def field(reader):
    index = reader.byte()
    tag = reader.byte()
    if tag == 1:
        value = reader.varint()
    elif tag == 2:
        z = reader.varint()
        value = (z >> 1) ^ -(z & 1)
    elif tag == 3:
        value = str(int.from_bytes(reader.take(16), "little"))
    elif tag == 4:
        value = str(int.from_bytes(reader.take(16), "little", signed=True))
    elif tag == 5:
        value = struct.unpack("<d", reader.take(8))[0]
    elif tag == 6:
        b = reader.byte()
        if b > 1:
            raise ValueError("boolean byte")
        value = b == 1
    elif tag == 7:
        value = reader.text()
    elif tag == 8:
        value = {"cut": reader.text()}
    else:
        raise ValueError(f"tag {tag}")
    return index, value


def named(fields_bytes, callsite):
    reader = Reader(fields_bytes)
    out = {}
    while not reader.done():
        index, value = field(reader)
        name = callsite["fields"][index] if callsite and index < len(callsite["fields"]) else f"#{index}"
        out[name] = value
    return out


def records(data, callsites):
    reader = Reader(data)
    out = []
    while not reader.done():
        body = Reader(reader.take(reader.varint()))
        callsite = callsites.get(body.u64())
        record = {"event": callsite["name"] if callsite else None, "time": body.u64(), "spans": []}
        for _ in range(body.byte()):
            span_callsite = callsites.get(body.u64())
            fields = body.take(body.varint())
            record["spans"].append({"name": span_callsite["name"] if span_callsite else None,
                                    "fields": named(fields, span_callsite)})
        record["fields"] = named(body.take(len(body.data) - body.pos), callsite)
        out.append(record)
    return out


def main():
    with open(sys.argv[1], "rb") as f:
        reader = Reader(f.read())
    if reader.take(8) != b"DUDEVIVE":
        raise ValueError("magic")
    out = {"version": reader.u32(), "time": reader.u64(), "build_id": reader.text()}
    callsites = {}
    section = reader.byte()
    if section == 1:
        out["callsites"] = []
        for _ in range(reader.varint()):
            entry = {"id": reader.u64(), "level": reader.text(), "target": reader.text(), "name": reader.text()}
            entry["fields"] = [reader.text() for _ in range(reader.varint())]
            callsites[entry["id"]] = entry
            out["callsites"].append(entry)
    elif section == 2:
        out["callsites"] = None
    else:
        raise ValueError("callsite section")
    out["rings"] = []
    while True:
        kind = reader.byte()
        if kind == 0:
            break
        ring = {"kind": kind, "name": reader.text()}
        if kind in (1, 2):
            ring["records"] = records(reader.take(reader.u64()), callsites)
        elif kind != 3:
            raise ValueError(f"ring kind {kind}")
        out["rings"].append(ring)
    if not reader.done():
        raise ValueError("bytes after the end")
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
