#!/usr/bin/env python3
"""Writes the seed corpora of the camera-frame and Qt-utility harnesses.

Camera frames are spelled as QDataStream writes them (big-endian floats at
the precision the first seed byte picks); the Qt-utility seeds are Base64
pictures (PNG written through zlib, as any PNG writer does), colour texts
and raw PNG bytes."""
import base64
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def frame(values, single):
    return b''.join(struct.pack('>f' if single else '>d', v) for v in values)


def png(width, height, rgba):
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    rows = b''.join(b'\x00' + bytes(rgba) * width for _ in range(height))
    header = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(rows))
            + chunk(b'IEND', b''))


def write(folder, seeds):
    path = os.path.join(HERE, folder)
    os.makedirs(path, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(path, name), 'wb') as f:
            f.write(data)


home = [0, 0, 10, 0, 0, 0, 1]
turned = [1.5, -2.25, 3.0, 0, 0.70710677, 0, 0.70710677]
write('corpus-cameraframe', {
    'double-two-frames': b'\x00\x20' + frame(home, False) + frame(turned, False),
    'single-two-frames': b'\x01\xc0' + frame(home, True) + frame(turned, True),
    'single-one-and-a-half': b'\x01\x7f' + frame(turned, True) + frame(home, True)[:13],
    'odd-values': b'\x00\xff' + frame([float('inf'), -0.0, 1e300, float('nan'), 0, 0, 0], False)
                  + frame(home, False),
})
picture = png(3, 2, (255, 128, 0, 200))
write('corpus-qtutils', {
    'png-base64': base64.b64encode(picture),
    'png-raw': picture,
    'colour-rgb': b'#ff8000',
    'colour-argb': b'#80ff8000',
    'colour-short': b'#f80',
    'colour-name': b'steelblue',
    'date-like': struct.pack('<Q', 1773480000),
})
