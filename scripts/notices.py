#!/usr/bin/env python3
"""Writes NOTICES.txt: the licence and copyright text of every library the program is built from,
as each one's Debian package ships it.

Usage: notices.py <output> <title>=<package> ...

The packages are grouped by their source package, so libraries built from one source (the GCC
runtime's two) share one section. A package without a copyright file fails the build: a notice
that silently went missing is worse than a build that stops.
"""
import pathlib
import subprocess
import sys

RULE = "=" * 78


def package_fields(packages):
    """{package: (version, source package)}, from one dpkg-query for all of them: each call reads
    the whole package database again (about a second of CPU, sixteen of them took 37 s of a loaded
    build)."""
    out = subprocess.run(
        ["dpkg-query", "-W", "-f=${Package}\t${Version}\t${source:Package}\n", *packages],
        check=True, capture_output=True, text=True).stdout
    fields = {}
    for line in out.splitlines():
        package, version, source = line.split("\t")
        fields[package] = (version, source or package)
    return fields


def main(argv):
    if len(argv) < 3:
        print("usage: notices.py <output> <title>=<package> ...", file=sys.stderr)
        return 2
    output = pathlib.Path(argv[1])
    entries = [entry.partition("=")[::2] for entry in argv[2:]]
    for (title, package), entry in zip(entries, argv[2:]):
        if not title or not package:
            print(f"notices.py: {entry!r} is not <title>=<package>", file=sys.stderr)
            return 2
        copyright_file = pathlib.Path("/usr/share/doc") / package / "copyright"
        if not copyright_file.is_file():
            print(f"notices.py: {copyright_file} is missing", file=sys.stderr)
            return 1
    fields = package_fields(sorted({package for _, package in entries}))
    sections = {}  # source package -> [titles, packages, text]
    for title, package in entries:
        copyright_file = pathlib.Path("/usr/share/doc") / package / "copyright"
        version, source = fields[package]
        text = copyright_file.read_text(encoding="utf-8", errors="replace")
        section = sections.setdefault(source, [[], [], text])
        if title not in section[0]:
            section[0].append(title)
        section[1].append(f"{package} {version}")

    lines = [
        "NOTICES",
        "",
        "The game is built from the libraries below. Each section holds the licence and",
        "copyright text that the library's Debian package ships in",
        "/usr/share/doc/<package>/copyright.",
        "",
    ]
    for titles, packages, text in sections.values():
        lines += [RULE, ", ".join(titles), "Debian packages: " + ", ".join(packages), RULE, ""]
        lines.append(text.rstrip("\n"))
        lines.append("")
    output.parent.mkdir(parents=True, exist_ok=True)
    temporary = output.with_name(output.name + ".part")
    temporary.write_text("\n".join(lines), encoding="utf-8")
    temporary.replace(output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
