#!/usr/bin/env python3
"""Writes hand-over seeds as Qt 5.15's QDataStream spells a QVariant (type
id, null flag, value; big-endian, strings in UTF-16), beside the ones the
fuzzer found: an integer, a text, a byte array, a list and a map of the
kind the hub hands over."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def qstring(s):
    data = s.encode('utf-16-be')
    return struct.pack('>I', len(data)) + data


def variant(value):
    if isinstance(value, bool):
        return struct.pack('>IB?', 1, 0, value)
    if isinstance(value, int):
        return struct.pack('>IBi', 2, 0, value)
    if isinstance(value, str):
        return struct.pack('>IB', 10, 0) + qstring(value)
    if isinstance(value, bytes):
        return struct.pack('>IBI', 12, 0, len(value)) + value
    if isinstance(value, list):
        return struct.pack('>IBI', 9, 0, len(value)) + b''.join(variant(v) for v in value)
    if isinstance(value, dict):
        items = sorted(value.items())
        return struct.pack('>IBI', 8, 0, len(items)) + b''.join(qstring(k) + variant(v) for k, v in items)
    raise TypeError(value)


seeds = {
    'variant-int': 42,
    'variant-text': 'Opening build \u00e9t\u00e9 2',
    'variant-bytes': b'\x00\x01binary\xff',
    'variant-list': [1, 'two', True, [3]],
    'variant-map': {'build': 'assembly-17', 'ids': [1, 2, 3], 'readOnly': False, 'name': 'Review'},
}
folder = os.path.join(HERE, 'corpus')
os.makedirs(folder, exist_ok=True)
for name, value in seeds.items():
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(variant(value))
