"""Reads JSON written by the system with Python's own json module.

Usage: json_interop.py DOCUMENT EXPECTED ECHO

DOCUMENT holds {"reals": [...], "integers": [...], "strings": [...]};
EXPECTED lists, one per line, "r <hex bits>", "i <decimal>" or "s <hex UTF-8>"
in the same order. Every value must read back exactly. The document is then
written again by Python (ASCII only, so every non-ASCII character becomes a
\\u escape, astral ones as surrogate pairs) into ECHO for the caller to read.
"""
import json
import struct
import sys


def main():
    document_path, expected_path, echo_path = sys.argv[1:4]
    with open(document_path, "rb") as f:
        document = json.loads(f.read().decode("utf-8"))
    values = document["reals"] + document["integers"] + document["strings"]
    with open(expected_path, encoding="ascii") as f:
        expected = [line.split() for line in f if line.strip()]
    if len(values) != len(expected):
        print(f"count {len(values)} != {len(expected)}")
        return 1
    failures = 0
    for index, (value, (kind, text)) in enumerate(zip(values, expected)):
        if kind == "r":
            ok = isinstance(value, (int, float)) and struct.pack("<d", float(value)).hex() == text
        elif kind == "i":
            ok = isinstance(value, int) and value == int(text)
        else:
            ok = isinstance(value, str) and value.encode("utf-8").hex() == text
        if not ok:
            failures += 1
            if failures < 10:
                print(f"value {index}: read {value!r}, expected {kind} {text}")
    with open(echo_path, "w", encoding="ascii") as f:
        json.dump(document, f, ensure_ascii=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
