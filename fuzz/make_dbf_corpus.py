"""Seeds a corpus directory for zelnora_dbf_reader_fuzz.

usage: python fuzz/make_dbf_corpus.py CORPUS_DIR [DBF ...]

Each DBF given (e.g. ../shared/data/PAISNET.DBF, or the DBF inside a .dbc)
is copied cut to its header and first records, so that the fuzzer's
input size stays small; a generated table adds the field types the real
files lack (dates, logicals, floats, memo) and deleted records.
"""

import pathlib
import struct
import sys

MAX_SEED_BYTES = 32 * 1024  # the fuzzer's -max_len for DBF tables


def generated_table() -> bytes:
    fields = [(b"NOME", b"C", 12, 0), (b"IDADE", b"N", 3, 0), (b"PESO", b"N", 7, 2), (b"TAXA", b"F", 8, 3),
              (b"DTNASC", b"D", 8, 0), (b"VIVO", b"L", 1, 0), (b"OBS", b"M", 10, 0)]
    values = [
        [b"JOS\xc9", b" 42", b"  70.50", b"   1.250", b"20240229", b"T", b"0000000001"],
        [b"APAGADO", b"  1", b"   1.00", b"   0.000", b"19700101", b"F", b""],
        [b"ORIENTA\xc7\xc3O", b" -7", b"***.**", b" -1.5e+3", b"20230229", b" ", b"\xe9"],
        [b"\xe3\x80\x80A\xcc\x81", b"999", b"    .5", b"     inf", b"00000000", b"?", b""],
    ]
    records = [(b"*" if row[0] == b"APAGADO" else b" ")
               + b"".join(value.ljust(length) for value, (_, _, length, _) in zip(row, fields))
               for row in values]
    record_length = 1 + sum(length for _, _, length, _ in fields)
    header_size = 32 + 32 * len(fields) + 1
    header = struct.pack("<B3xIHH20x", 3, len(records), header_size, record_length)
    for name, kind, length, decimals in fields:
        header += struct.pack("<11sc4xBB14x", name, kind, length, decimals)
    assert all(len(record) == record_length for record in records)
    return header + b"\r" + b"".join(records) + b"\x1a"


def main() -> None:
    corpus = pathlib.Path(sys.argv[1])
    corpus.mkdir(parents=True, exist_ok=True)
    (corpus / "generated.dbf").write_bytes(generated_table())
    for path in map(pathlib.Path, sys.argv[2:]):
        (corpus / path.name).write_bytes(path.read_bytes()[:MAX_SEED_BYTES])


if __name__ == "__main__":
    main()
