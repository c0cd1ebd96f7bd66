#!/usr/bin/env python3
"""Harvests COM registration for the installer, the way installer tool sets do: the product registers
itself in a throw-away Wine prefix, and the keys it wrote become the package's registry entries.

  harvest.py classes PREFIX
      Prints every key and value under HKEY_CLASSES_ROOT of a Wine prefix, one sorted line each:
      "KEY" for a key, "KEY<tab>NAME<tab>TYPE<tab>DATA" for a value (NAME empty for the default value,
      DATA as Wine stores it). Reads PREFIX/system.reg, which the wineserver writes when it exits.
      Two such listings compared with `comm` give what a step wrote.
  harvest.py registry-table ADDED STAGE COMPONENT
      Prints the package's Registry table (msibuild's .idt form) for the lines of ADDED (a listing of
      what registration wrote). STAGE is the Windows path the files were registered from: a shipped
      file under it becomes [#File] (its installed path), the folder itself [INSTALLDIR].
"""
import hashlib
import re
import sys

CLASSES = "Software\\Classes\\"


def unescape(text):
    """Wine's registry files escape backslash, quote, control characters and non-ASCII (\\xHHHH)."""
    simple = {"\\": "\\", '"': '"', "n": "\n", "r": "\r", "t": "\t", "0": "\0", "a": "\a", "b": "\b",
              "e": "\x1b", "f": "\f", "v": "\v"}
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "x":
                digits = re.match(r"[0-9a-fA-F]{1,4}", text[i + 2:]).group(0)
                out.append(chr(int(digits, 16)))
                i += 2 + len(digits)
                continue
            out.append(simple.get(n, n))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def classes(prefix):
    lines, key = [], None
    with open(f"{prefix}/system.reg", encoding="ascii", errors="strict") as source:
        for raw in source.read().replace("\\\n  ", "").splitlines():
            header = re.match(r"^\[(.*)\] \d+$", raw)
            if header:
                name = unescape(header.group(1))
                key = name[len(CLASSES):] if name.startswith(CLASSES) else None
                if key:
                    lines.append(key)
                continue
            if key is None or not raw or raw[0] in "#;":
                continue
            value = re.match(r'^(@|"(?:[^"\\]|\\.)*")=(?:(str\(\d+\)|dword|hex(?:\(\d+\))?):)?(.*)$', raw)
            if not value:
                sys.exit(f"harvest.py: unreadable line in system.reg: {raw}")
            name = "" if value.group(1) == "@" else unescape(value.group(1)[1:-1])
            lines.append(f"{key}\t{name}\t{value.group(2) or 'sz'}\t{value.group(3)}")
    return sorted(lines)


def formatted(text):
    """Escapes a literal for the installer's Formatted columns: brackets are property references."""
    return re.sub(r"[\[\]]", lambda m: "[\\" + m.group(0) + "]", text)


def installed(data, stage):
    """The registered path of a staged file becomes a reference to the installed file."""
    text = formatted(unescape(data[1:-1]))
    pattern = re.compile(re.escape(formatted(stage)) + r"(\\([^\\\"]+))?", re.IGNORECASE)
    return pattern.sub(lambda m: f"[#{m.group(2)}]" if m.group(2) else "[INSTALLDIR]", text)


def registry_table(added, stage, component):
    rows = ["Registry\tRoot\tKey\tName\tValue\tComponent_", "s72\ti2\tl255\tL255\tL0\ts72", "Registry\tRegistry"]
    lines = [line.rstrip("\n") for line in open(added, encoding="ascii") if line.strip()]
    keys_with_values = {line.split("\t")[0] for line in lines if "\t" in line}
    for line in lines:
        parts = line.split("\t")
        if len(parts) == 1:
            if parts[0] in keys_with_values:
                continue
            # A key without values: "*" creates it on install and removes it on uninstall.
            key, name, value = parts[0], "*", ""
        else:
            key, name, kind, data = parts
            if kind == "sz":
                value = installed(data, stage)
                value = "#" + value if value.startswith("#") else value
            elif kind == "dword":
                value = f"#{int(data, 16)}"
            else:
                sys.exit(f"harvest.py: registration wrote a {kind} value, which the package cannot carry: {line}")
            name = formatted(name)
        identity = hashlib.sha1(f"{key}\t{name}".encode()).hexdigest()[:20]
        rows.append(f"reg{identity}\t0\t{formatted(key)}\t{name}\t{value}\t{component}")
    return "\n".join(rows) + "\n"


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "classes":
        print("\n".join(classes(sys.argv[2])))
    elif len(sys.argv) == 5 and sys.argv[1] == "registry-table":
        sys.stdout.write(registry_table(*sys.argv[2:]))
    else:
        sys.exit(__doc__)
