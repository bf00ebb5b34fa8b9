#!/usr/bin/env python3
"""Checks the embedded GPU modules with the SPIR-V tools, independently of the program's own reader.

Usage: modules_test.py <facts program> <folder of the linked modules>

- every module passes spirv-val (Vulkan 1.3: zero-initialised workgroup memory);
- spirv-dis lists the same entry points in the same order as `Module::entry_points`;
- every member offset of the shared records in the modules equals the C++ compiler's offsetof,
  and every record of the C++ table appears in some module, by name or as the words of a block
  named after it.
"""
import json
import re
import subprocess
import sys

MODULES = ["cull", "effects", "impostor", "lights", "mesh", "missiles", "overlay", "post", "rounds", "sky",
           "smoke", "trails"]


def main() -> int:
    facts = json.loads(subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout)
    folder = sys.argv[2]
    expected = {}
    for record, member, offset in facts["offsets"]:
        expected.setdefault(record, {})[member] = offset
    seen = set()
    blocks = {}  # the member offsets of each "<record>Block" uniform block, by record
    failures = []
    if list(facts["modules"]) != MODULES:
        failures.append(f"module order {list(facts['modules'])}")
    for module in MODULES:
        path = f"{folder}/{module}.spv"
        val = subprocess.run(["spirv-val", "--target-env", "vulkan1.3", path], capture_output=True, text=True)
        if val.returncode != 0:
            failures.append(f"{module}: spirv-val: {val.stdout}{val.stderr}")
        dis = subprocess.run(["spirv-dis", "--raw-id", path], check=True, capture_output=True, text=True).stdout
        entries = re.findall(r'OpEntryPoint \w+ %\d+ "([^"]*)"', dis)
        if entries != facts["modules"][module]:
            failures.append(f"{module}: spirv-dis {entries} against {facts['modules'][module]}")
        names = dict(re.findall(r'OpName %(\d+) "([^"]*)"', dis))
        member_names = {(i, int(k)): n for i, k, n in re.findall(r'OpMemberName %(\d+) (\d+) "([^"]*)"', dis)}
        for type_id, index, offset in re.findall(r"OpMemberDecorate %(\d+) (\d+) Offset (\d+)", dis):
            name = names.get(type_id, "")
            if name.endswith("Block"):
                blocks.setdefault((module, name[: -len("Block")]), set()).add(int(offset))
        for type_id, index, offset in re.findall(r"OpMemberDecorate %(\d+) (\d+) Offset (\d+)", dis):
            record = names.get(type_id)
            if record not in expected:
                continue  # a block of the module's own, not a shared record
            member = member_names[(type_id, int(index))]
            seen.add(record)
            if expected[record].get(member) != int(offset):
                failures.append(f"{module}: {record}.{member} at {offset}, C++ says {expected[record].get(member)}")
    # spirv-link merges structurally equal types under one name (Int3 and GridPos, for example):
    # a record missing by name must then have a twin that was checked. A record read as whole
    # words through a uniform block named after it (the View as `ViewBlock`, often only its first
    # words) passes when every word of each such block starts at one of the record's members.
    checked_layouts = {tuple(sorted(expected[r].values())) for r in seen}
    for (module, record), offsets in sorted(blocks.items()):
        if record not in expected:
            continue
        members = set(expected[record].values())
        if not offsets <= members:
            failures.append(f"{module}: {record}Block words at {sorted(offsets)}, C++ members at {sorted(members)}")
        seen.add(record)
    for record in sorted(set(expected) - seen):
        if tuple(sorted(expected[record].values())) not in checked_layouts:
            failures.append(f"{record} appears in no module")
    for failure in failures:
        print(failure)
    print(f"{len(MODULES)} modules, {len(seen)} records checked")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
