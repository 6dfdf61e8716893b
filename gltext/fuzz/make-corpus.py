#!/usr/bin/env python3
"""Writes the seed corpora of the layout and text-node harnesses.

The layout seeds are annotation forests spelled in the harness's own byte
layout (see LayoutFuzz.cpp): multi-line texts of several segments, own
italic properties, bold, rasters, children at every anchor, a deep chain.
Without them the fuzzer starts from empty inputs and takes minutes to grow
past a single annotation. The text-node seeds are byte strings of a few
hundred bytes (the harness makes an atlas, a text and a box of any bytes)."""
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def text(s, most):
    data = s.encode()[:most]
    return bytes([len(data)]) + data


def real(value):
    return struct.pack('<f', value)


def text_annotation(lines, bold=False, font=None, height=120, children=()):
    kind = (0 if font else 2) | (4 if bold else 0)
    out = bytes([kind]) + (text(font, 12) if font else b'') + struct.pack('<H', height)
    out += bytes([len(lines)])
    for line in lines:
        out += bytes([len(line)])
        for segment, seg_type, italic in line:
            out += text(segment, 24) + bytes([seg_type, 1 if italic is not None else 0])
            if italic is not None:
                out += bytes([italic])
    return out + with_children(children)


def raster(name, w, h, children=()):
    return bytes([1]) + text(name, 4) + real(w) + real(h) + with_children(children)


def with_children(children):
    out = bytes([len(children)])
    for anchor, child in children:
        out += bytes([anchor & 0xFF]) + child
    return out


def layout_seeds():
    note = text_annotation([[('Clearance ', 0, None), ('12.5 mm', 1, 150)],
                            [('between ', 2, None), ('pipe', 3, 90), (' and frame', 0, None)]])
    yield 'two-lines', note
    yield 'bold-font-name', text_annotation([[('Weld seam W-17', 0, None)]], bold=True,
                                             font='DejaVu Sans', height=300)
    yield 'raster-children', raster('pin', 1.5, 0.75, children=[
        (a, text_annotation([[('anchor %d' % a, 0, None)]])) for a in (0, 5, 12)])
    chain = text_annotation([[('leaf', 0, None)]])
    for depth in range(6):
        chain = text_annotation([[('level %d' % depth, depth % 4, None)]], children=[(depth, chain)])
    yield 'deep-chain', chain
    yield 'odd-sizes', (raster('nan', float('nan'), float('inf'))
                        + text_annotation([[('huge', 0, None)]], height=0xFFFF)
                        + text_annotation([[('\xc3(bad utf-8', 0, None)]], height=0)
                        + text_annotation([[('anchor', 0, None)]], children=[(-3, raster('x', -1, 2))]))
    forest = b''.join(text_annotation([[('part %d' % i, i % 4, None)]], height=80 + i) for i in range(24))
    yield 'wide-forest', forest


def text_node_seeds():
    rng = random.Random(79)
    for i in range(6):
        yield 'text-%d' % i, bytes(rng.randrange(256) for _ in range(120 + 50 * i))


def write(folder, seeds):
    path = os.path.join(HERE, folder)
    os.makedirs(path, exist_ok=True)
    for name, data in seeds:
        with open(os.path.join(path, name), 'wb') as f:
            f.write(data)


write('corpus-layout', layout_seeds())
write('corpus-textnode', text_node_seeds())
