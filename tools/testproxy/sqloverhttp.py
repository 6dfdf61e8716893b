"""SQL over HTTP for the test proxy: reads the request envelope, runs the
statement with its typed parameters on PostgreSQL (psycopg2, PREPARE with the
envelope's types) and writes the binary result table.

Both formats are little-endian. Request: magic 0xDEADBEEF, version 1, item
count n, n type codes (item 0, the statement, has code 5), a null bitmap of
ceil(n / 32) words, the statement as u32 length + bytes, then each non-NULL
parameter's value. Reply: magic, i32 rows, i32 columns, the column codes, then
per row a bitmap of floor(c / 32) + 1 words and each non-NULL value.

This reading is written from the format alone, independently of the client.
"""
import struct
import sys

try:
    import psycopg2  # noqa: F401
except ImportError:
    # python3-psycopg2 (tools/install-deps.sh) installs into the system
    # interpreter's packages; a separate interpreter of the same version
    # that runs the proxy loads it from there.
    sys.path.append("/usr/lib/python3/dist-packages")

MAGIC = 0xDEADBEEF

# code: (PostgreSQL type, struct format of one scalar or array element or None)
TYPES = {
    0: ("int2", "<h"), 1: ("int4", "<i"), 2: ("int8", "<q"), 3: ("float4", "<f"), 4: ("float8", "<d"),
    5: ("text", None), 6: ("bytea", None),
    7: ("int2[]", "<h"), 8: ("int4[]", "<i"), 9: ("int8[]", "<q"), 10: ("float4[]", "<f"),
    11: ("float8[]", "<d"), 12: ("text[]", None), 13: ("bytea[]", None), 14: ("bool", "<?"),
    15: ("oid", None), 16: ("oid[]", None), 17: ("name", None), 18: ("json", None), 19: ("bool[]", "<?"),
}
OID_TO_CODE = {21: 0, 23: 1, 20: 2, 700: 3, 701: 4, 25: 5, 17: 6, 1005: 7, 1007: 8, 1016: 9, 1021: 10,
               1022: 11, 1009: 12, 1001: 13, 16: 14, 26: 15, 1028: 16, 19: 17, 114: 18, 1000: 19}


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, size):
        if size < 0 or self.at + size > len(self.data):
            raise ValueError("envelope cut at byte %d" % self.at)
        piece = self.data[self.at:self.at + size]
        self.at += size
        return piece

    def unpack(self, fmt):
        return struct.unpack(fmt, self.take(struct.calcsize(fmt)))[0]


def parse_envelope(body):
    """(statement, [(code, value or None)]); raises ValueError."""
    reader = Reader(body)
    if reader.unpack("<I") != MAGIC:
        raise ValueError("bad magic")
    if reader.unpack("<I") != 1:
        raise ValueError("bad version")
    count = reader.unpack("<I")
    codes = [reader.unpack("<i") for _ in range(count)]
    if not codes or codes[0] != 5:
        raise ValueError("item 0 is not the statement text")
    words = [reader.unpack("<I") for _ in range((count + 31) // 32)]
    statement = reader.take(reader.unpack("<I")).decode("utf-8")
    parameters = []
    for i in range(1, count):
        code = codes[i]
        if code not in TYPES:
            raise ValueError("unknown type code %d" % code)
        if words[i // 32] >> (i % 32) & 1 or code >= 15:
            parameters.append((code, None))
            continue
        fmt = TYPES[code][1]
        if code in (5, 6):
            raw = reader.take(reader.unpack("<I"))
            value = raw.decode("utf-8") if code == 5 else bytes(raw)
        elif 7 <= code <= 13:
            n = reader.unpack("<i")
            if code in (12, 13):
                items = [reader.take(reader.unpack("<I")) for _ in range(n)]
                value = [x.decode("utf-8") if code == 12 else bytes(x) for x in items]
            else:
                value = [reader.unpack(fmt) for _ in range(n)]
        else:
            value = reader.unpack(fmt)
        parameters.append((code, value))
    return statement, parameters


def encode_value(code, value):
    fmt = TYPES[code][1]
    if code == 5:
        raw = value if isinstance(value, str) else str(value)
        raw = raw.encode("utf-8")
        return struct.pack("<I", len(raw)) + raw
    if code == 6:
        raw = bytes(value)
        return struct.pack("<I", len(raw)) + raw
    if code in (12, 13):
        items = [(x.encode("utf-8") if code == 12 else bytes(x)) for x in value]
        return struct.pack("<i", len(items)) + b"".join(struct.pack("<I", len(x)) + x for x in items)
    if 7 <= code <= 11 or code == 19:
        return struct.pack("<i", len(value)) + b"".join(struct.pack(fmt, x) for x in value)
    if code in (15, 16, 17, 18):
        return b""
    return struct.pack(fmt, value)


def run(pg, body):
    """The reply body for an envelope, run on the database `pg` names
    (psycopg2 connect keywords); raises ValueError or psycopg2.Error."""
    import psycopg2
    import psycopg2.extensions
    import psycopg2.extras
    statement, parameters = parse_envelope(body)
    connection = psycopg2.connect(**pg)
    try:
        connection.autocommit = True
        cursor = connection.cursor()
        # JSON columns travel as text: keep psycopg2 from parsing them.
        psycopg2.extras.register_default_json(cursor, loads=lambda text: text)
        if parameters:
            types = ", ".join(TYPES[code][0] for code, _ in parameters)
            cursor.execute("PREPARE q (%s) AS %s" % (types, statement))
            cursor.execute("EXECUTE q (%s)" % ", ".join(["%s"] * len(parameters)),
                           [psycopg2.Binary(v) if c == 6 and v is not None else
                            [psycopg2.Binary(x) for x in v] if c == 13 and v is not None else v
                            for c, v in parameters])
        else:
            cursor.execute(statement)
        if cursor.description is None:
            return struct.pack("<Iii", MAGIC, 0, 0)
        codes = []
        for column in cursor.description:
            code = OID_TO_CODE.get(column.type_code, 5)
            codes.append(5 if code == 18 else code)
        rows = cursor.fetchall()
        out = [struct.pack("<Iii", MAGIC, len(rows), len(codes)), b"".join(struct.pack("<i", c) for c in codes)]
        words = len(codes) // 32 + 1
        for row in rows:
            bitmap = [0] * words
            values = []
            for j, value in enumerate(row):
                if value is None:
                    bitmap[j // 32] |= 1 << (j % 32)
                else:
                    values.append(encode_value(codes[j], value))
            out.append(b"".join(struct.pack("<I", w) for w in bitmap))
            out.extend(values)
        return b"".join(out)
    finally:
        connection.close()
