"""Writes dBase III tables and DATASUS `.dbc` files for tests and the demo.

A `.dbc` is the table's header, four checksum bytes the reader skips, and
the records compressed as one PKWARE DCL implode stream. The stream written
here holds only uncoded literals and the end-of-stream code: larger than a
real compressor's output, but a valid stream every conforming decoder reads.
"""

from __future__ import annotations

import dataclasses
import struct
from collections.abc import Iterable, Mapping, Sequence


@dataclasses.dataclass(frozen=True)
class Field:
    name: str
    type: str  # "C" text, "N" number, "D" date (yyyymmdd)
    length: int
    decimals: int = 0


def dbf_bytes(fields: Sequence[Field], rows: Iterable[Mapping[str, object]], encoding: str = "latin-1") -> bytes:
    """A DBF file of `rows`, each a mapping from field name to value; a
    missing value is written blank. Numbers are right-aligned, text is
    left-aligned, both padded with spaces to the field's width."""
    records = [_record(fields, row, encoding) for row in rows]
    record_length = 1 + sum(field.length for field in fields)
    header_length = 32 + 32 * len(fields) + 1
    last_update = bytes([2022 - 1900, 6, 1])
    header = struct.pack("<B3sIHH20x", 0x03, last_update, len(records), header_length, record_length)
    descriptors = b"".join(
        struct.pack("<11sc4xBB14x", field.name.encode("ascii"), field.type.encode("ascii"), field.length,
                    field.decimals)
        for field in fields
    )
    return header + descriptors + b"\r" + b"".join(records) + b"\x1a"


def _record(fields: Sequence[Field], row: Mapping[str, object], encoding: str) -> bytes:
    unknown = set(row) - {field.name for field in fields}
    if unknown:
        raise ValueError(f"colunas sem campo na tabela: {sorted(unknown)}")
    cells = [b" "]
    for field in fields:
        value = row.get(field.name)
        text = "" if value is None else str(value)
        raw = text.encode(encoding)
        if len(raw) > field.length:
            raise ValueError(f"{field.name}: {text!r} não cabe em {field.length} bytes")
        cells.append(raw.rjust(field.length) if field.type == "N" else raw.ljust(field.length))
    return b"".join(cells)


def declaring(dbf: bytes, record_count: int) -> bytes:
    """`dbf` with its header's record count replaced: a table that declares
    more records than it holds is one cut short."""
    return dbf[:4] + struct.pack("<I", record_count) + dbf[8:]


def dbc_bytes(dbf: bytes) -> bytes:
    """The `.dbc` form of a DBF file."""
    header_length = struct.unpack_from("<H", dbf, 8)[0]
    return dbf[:header_length] + b"\0\0\0\0" + _implode_literals(dbf[header_length:])


def inflating_dbc(dbf: bytes, stream_size: int) -> bytes:
    """A `.dbc` with the header of `dbf` whose compressed stream, about
    `stream_size` bytes long, expands about 188-fold into spaces, whatever
    the header declares: eight literal spaces, then matches of 518 bytes at
    distance 1, each in the fewest bits the format allows (22), then the
    end-of-stream code."""
    header_length = struct.unpack_from("<H", dbf, 8)[0]
    # Least-significant bit first: flag 1, the 7 bits of length symbol 15
    # (all zero, stored inverted), 254 in 8 extra bits (264 + 254 = 518),
    # distance symbol 0 (two one bits) and 4 zero low bits: distance 1.
    match = 1 | (254 << 8) | (0b11 << 16)
    # Four matches fill 88 bits, eleven whole bytes.
    four = sum(match << (22 * index) for index in range(4)).to_bytes(11, "little")
    spaces = _literal_bits(b" " * 8).to_bytes(9, "little")
    end = (1 | (0xFF << 8)).to_bytes(2, "little")
    stream = bytes([0, 4]) + spaces + four * max(0, (stream_size - 13) // 11) + end
    return dbf[:header_length] + b"\0\0\0\0" + stream


def _implode_literals(data: bytes) -> bytes:
    # Header: uncoded literals, 4 KiB dictionary. Then, least-significant bit
    # first, each byte as flag 0 and its 8 bits; the end is flag 1, the
    # length code of symbol 15 (its 7 bits, stored inverted, are all zero)
    # and 255 in 8 extra bits: length 264 + 255 = 519. Eight literals take
    # exactly nine bytes, so whole groups are packed on their own.
    whole = len(data) - len(data) % 8
    out = bytearray([0, 6])
    for start in range(0, whole, 8):
        out += _literal_bits(data[start : start + 8]).to_bytes(9, "little")
    tail = data[whole:]
    bits = _literal_bits(tail) | (1 | (0xFF << 8)) << (9 * len(tail))
    out += bits.to_bytes((9 * len(tail) + 16 + 7) // 8, "little")
    return bytes(out)


def _literal_bits(chunk: bytes) -> int:
    bits = 0
    for index, byte in enumerate(chunk):
        bits |= byte << (9 * index + 1)
    return bits
