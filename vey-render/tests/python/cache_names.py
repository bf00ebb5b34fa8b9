#!/usr/bin/env python3
"""The pipeline cache's hashes, written from their definitions: an oracle for the C++ tests.

Reads a JSON list of cases from the file named by argv[1]; each case is either
  {"adapter": {name, driver, driver_info, vendor, device, backend}, "build_hash": n, "exe": text}
giving {"adapter_hash": n, "folder": "16 hex digits"}, or
  {"payload": [bytes…]} giving {"checksum": n}.
Prints the JSON list of results.
"""
import json
import struct
import sys

START = 0xCBF29CE484222325
PRIME = 0x100000001B3


def fnv1a(data: bytes, state: int = START) -> int:
    for byte in data:
        state = ((state ^ byte) * PRIME) % (1 << 64)
    return state


def field(state: int, data: bytes) -> int:
    return fnv1a(data, fnv1a(struct.pack("<Q", len(data)), state))


def main() -> None:
    results = []
    for case in json.load(open(sys.argv[1])):
        if "payload" in case:
            results.append({"checksum": fnv1a(bytes(case["payload"]))})
            continue
        a = case["adapter"]
        h = START
        h = field(h, a["name"].encode())
        h = field(h, a["backend"].encode())
        h = field(h, struct.pack("<I", a["vendor"]))
        h = field(h, struct.pack("<I", a["device"]))
        h = field(h, a["driver"].encode())
        h = field(h, a["driver_info"].encode())
        folder = field(field(h, struct.pack("<Q", case["build_hash"])), case["exe"].encode())
        results.append({"adapter_hash": h, "folder": f"{folder:016x}"})
    print(json.dumps(results))


if __name__ == "__main__":
    main()
