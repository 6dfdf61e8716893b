#!/bin/bash
# Writes the decompressors' seed corpus with independent encoders: zlib's
# (through Python), the LZMA SDK's "alone" format (through Python's liblzma,
# size field dropped, as our stream has none), and the brotli tool. Each
# seed is the harness's type byte, its read-size byte, then the stream.
set -euo pipefail
cd "$(dirname "$0")"
rm -rf corpus && mkdir corpus
text=$'A small assembly: bolt M8, bolt M8, bolt M8, washer, nut; again: bolt M8, washer, nut.\n'
printf '%s' "$text" > corpus/.plain
python3 - <<'PY'
import lzma, zlib
text = open('corpus/.plain', 'rb').read() * 20
def put(name, type_byte, piece, body):
    open('corpus/' + name, 'wb').write(bytes([type_byte, piece]) + body)
put('stored', 0, 0, text)
put('zlib', 1, 1, zlib.compress(text, 9))
alone = lzma.compress(text, format=lzma.FORMAT_ALONE,
                      filters=[{'id': lzma.FILTER_LZMA1, 'dict_size': 1 << 16}])
put('lzma', 2, 2, alone[:5] + alone[13:])
gz = zlib.compressobj(6, zlib.DEFLATED, 31); put('gzip', 4, 3, gz.compress(text) + gz.flush())
raw = zlib.compressobj(6, zlib.DEFLATED, -15); put('deflate', 5, 0, raw.compress(text) + raw.flush())
# Limited reads (high bit of the type byte) and a stream cut short.
put('zlib-limited', 0x81, 1, zlib.compress(text, 1))
put('gzip-cut', 4, 0, (gz := zlib.compressobj(6, zlib.DEFLATED, 31)).compress(text) + gz.flush()[:-9])
PY
{ printf '\x03\x01'; for i in $(seq 20); do printf '%s' "$text"; done | brotli -c -q 5; } > corpus/brotli
rm corpus/.plain
