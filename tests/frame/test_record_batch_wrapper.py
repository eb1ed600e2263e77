"""RecordBatchWrapper's exports, on wrappers made by the test-only module
zelnora_wrapper_probe from the wrapper's own sources."""

import ctypes
import gc
import json
import sys
import types

import polars as pl
import pyarrow as pa
import pytest

import zelnora_wrapper_probe as probe

RELEASE = ctypes.CFUNCTYPE(None, ctypes.c_void_p)
# Offsets of the release callback in the Arrow C structures.
SCHEMA_RELEASE_OFFSET = 56
ARRAY_RELEASE_OFFSET = 64
STREAM_RELEASE_OFFSET = 24

capsule_pointer = ctypes.pythonapi.PyCapsule_GetPointer
capsule_pointer.restype = ctypes.c_void_p
capsule_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
capsule_name = ctypes.pythonapi.PyCapsule_GetName
capsule_name.restype = ctypes.c_char_p
capsule_name.argtypes = [ctypes.py_object]
libc_free = ctypes.CDLL(None).free
libc_free.argtypes = [ctypes.c_void_p]


def sample_batch(rows=3):
    return pa.record_batch(
        {
            "count": pa.array(range(rows), pa.int64()),
            "name": pa.array([f"n{i}" if i % 2 == 0 else None for i in range(rows)], pa.string()),
        }
    )


def data_address(batch, column=0):
    return batch.column(column).buffers()[1].address


class ReleaseCounter:
    """Replaces the release callback of the C structure at `address` by one
    that counts its calls and then runs the original."""

    def __init__(self, address, offset):
        slot = ctypes.c_void_p.from_address(address + offset)
        original = RELEASE(slot.value)
        self.calls = 0

        def counted(structure):
            self.calls += 1
            original(structure)

        self._callback = RELEASE(counted)
        slot.value = ctypes.cast(self._callback, ctypes.c_void_p).value

    def release_field(self, address, offset):
        return ctypes.c_void_p.from_address(address + offset).value


def test_shape_and_names():
    wrapper = probe.wrap(sample_batch())
    assert (wrapper.num_rows, wrapper.num_columns) == (3, 2)
    assert wrapper.column_names() == ["count", "name"]


@pytest.mark.parametrize(
    "convert",
    [
        pytest.param(pa.record_batch, id="pyarrow.record_batch"),
        pytest.param(lambda w: w.to_pyarrow(), id="to_pyarrow"),
        pytest.param(lambda w: pa.RecordBatchReader.from_stream(w).read_next_batch(), id="stream"),
        pytest.param(lambda w: pa.RecordBatch._import_from_c(*w.to_arrow_pointers()), id="to_arrow_pointers"),
    ],
)
def test_pyarrow_consumers_share_the_buffers(convert):
    batch = sample_batch()
    wrapper = probe.wrap(batch)
    exported = convert(wrapper)
    assert exported.equals(batch)
    assert exported.schema.field("name").nullable
    for column in range(2):
        assert data_address(exported, column) == data_address(batch, column)


def test_to_polars_is_a_data_frame_sharing_numeric_buffers():
    batch = sample_batch()
    frame = probe.wrap(batch).to_polars()
    assert isinstance(frame, pl.DataFrame)
    assert frame.columns == ["count", "name"]
    assert frame["name"].to_list() == ["n0", None, "n2"]
    assert frame["count"].to_arrow().buffers()[1].address == data_address(batch)


def test_stream_has_one_item():
    batches = list(pa.RecordBatchReader.from_stream(probe.wrap(sample_batch())))
    assert len(batches) == 1


def test_empty_batch_exports_valid_structures():
    wrapper = probe.wrap(sample_batch(0))
    assert wrapper.num_rows == 0
    assert wrapper.column_names() == ["count", "name"]
    assert pa.record_batch(wrapper).num_rows == 0
    assert wrapper.to_polars().shape == (0, 2)
    assert pa.table(wrapper).num_rows == 0


def test_requested_schema_is_ignored():
    wrapper = probe.wrap(sample_batch())
    other = pa.schema([("x", pa.float32())])
    schema_capsule, array_capsule = wrapper.__arrow_c_array__(other.__arrow_c_schema__())
    imported = pa.RecordBatch._import_from_c_capsule(schema_capsule, array_capsule)
    assert imported.schema == sample_batch().schema
    assert pa.table(probe.wrap(sample_batch())).schema == sample_batch().schema


def test_capsule_names():
    wrapper = probe.wrap(sample_batch())
    schema_capsule, array_capsule = wrapper.__arrow_c_array__()
    assert capsule_name(schema_capsule) == b"arrow_schema"
    assert capsule_name(array_capsule) == b"arrow_array"
    assert capsule_name(wrapper.__arrow_c_schema__()) == b"arrow_schema"
    assert capsule_name(wrapper.__arrow_c_stream__()) == b"arrow_array_stream"


@pytest.mark.parametrize(
    "make, name, offset",
    [
        (lambda w: w.__arrow_c_schema__(), b"arrow_schema", SCHEMA_RELEASE_OFFSET),
        (lambda w: w.__arrow_c_array__()[1], b"arrow_array", ARRAY_RELEASE_OFFSET),
        (lambda w: w.__arrow_c_stream__(), b"arrow_array_stream", STREAM_RELEASE_OFFSET),
    ],
)
def test_unused_capsule_releases_once_and_frees_the_data(make, name, offset):
    batch = pa.record_batch({"values": pa.array(range(1_000_000), pa.int64())})
    wrapper = probe.wrap(batch)
    del batch
    capsule = make(wrapper)
    counter = ReleaseCounter(capsule_pointer(capsule, name), offset)
    held = pa.total_allocated_bytes()
    del wrapper
    gc.collect()
    if name != b"arrow_schema":
        # The capsule alone keeps the column alive.
        assert pa.total_allocated_bytes() == held
    del capsule
    gc.collect()
    assert counter.calls == 1
    if name != b"arrow_schema":
        assert pa.total_allocated_bytes() <= held - 8_000_000


def test_consumed_capsule_is_not_released_again():
    wrapper = probe.wrap(sample_batch())
    schema_capsule, array_capsule = wrapper.__arrow_c_array__()
    address = capsule_pointer(array_capsule, b"arrow_array")
    counter = ReleaseCounter(address, ARRAY_RELEASE_OFFSET)
    imported = pa.RecordBatch._import_from_c_capsule(schema_capsule, array_capsule)
    assert counter.release_field(address, ARRAY_RELEASE_OFFSET) is None
    del array_capsule, schema_capsule
    gc.collect()
    assert counter.calls == 0
    assert imported.equals(sample_batch())
    del imported
    gc.collect()
    assert counter.calls == 1


def test_released_pointers_leave_the_wrapper_usable():
    wrapper = probe.wrap(sample_batch())
    array_address, schema_address = wrapper.to_arrow_pointers()
    assert array_address != schema_address
    for address, offset in ((array_address, ARRAY_RELEASE_OFFSET), (schema_address, SCHEMA_RELEASE_OFFSET)):
        RELEASE(ctypes.c_void_p.from_address(address + offset).value)(address)
        libc_free(address)
    assert wrapper.to_pyarrow().equals(sample_batch())


def test_dlpack_device_is_the_cpu():
    assert probe.wrap(sample_batch()).__dlpack_device__() == (1, 0)


def test_dlpack_exports_a_single_numeric_column():
    numpy = pytest.importorskip("numpy")
    ages = pa.record_batch({"idade": pa.array([31, 64, 7], pa.int64())})
    assert numpy.from_dlpack(probe.wrap(ages)).tolist() == [31, 64, 7]


def test_dlpack_refusals_say_why(monkeypatch):
    wrapper = probe.wrap(sample_batch())
    with pytest.raises(ValueError, match=r"^DLPack exporta um único tensor numérico, e este lote tem 2 colunas\."):
        wrapper.__dlpack__()
    one_column = probe.wrap(pa.record_batch({"idade": pa.array([1], pa.int64())}))
    monkeypatch.setitem(sys.modules, "pyarrow", None)
    with pytest.raises(ValueError, match="^DLPack requer o pacote 'pyarrow', que não está instalado"):
        one_column.__dlpack__()
    assert one_column.__dlpack_device__() == (1, 0)


def test_conversions_need_their_library(monkeypatch):
    wrapper = probe.wrap(sample_batch())
    monkeypatch.setitem(sys.modules, "polars", None)
    with pytest.raises(ImportError):
        wrapper.to_polars()


def test_export_fair_manifest_replaces_the_file(tmp_path):
    target = tmp_path / "manifesto.json"
    target.write_text("x" * 10_000)
    wrapper = probe.wrap(sample_batch(), "ftp://ftp.datasus.gov.br/dados/a.dbc")
    wrapper.export_fair_manifest(str(target))
    text = target.read_text(encoding="utf-8")
    document = json.loads(text)
    assert list(document) == ["@context", "@id", "@type", "$schema", "engine", "execution_metadata", "sources",
                              "pipeline_steps", "request"]
    assert document["sources"][0]["uri"] == "ftp://ftp.datasus.gov.br/dados/a.dbc"
    assert not text.endswith("\n")
    assert [path.name for path in tmp_path.iterdir()] == ["manifesto.json"]


def test_export_fair_manifest_failures(tmp_path):
    wrapper = probe.wrap(sample_batch(), "ftp://ftp.datasus.gov.br/dados/a.dbc")
    missing = tmp_path / "nao_existe" / "manifesto.json"
    with pytest.raises(ValueError) as refused:
        wrapper.export_fair_manifest(str(missing))
    # The message names the file the user asked for and the cause.
    assert str(refused.value) == (
        f"Erro ao gravar arquivo FAIR: {missing}: arquivo ou pasta inexistente (ENOENT)")
    assert list(tmp_path.iterdir()) == []

    with pytest.raises(ValueError, match="^Nenhum manifesto FAIR disponível neste lote$"):
        probe.wrap(sample_batch()).export_fair_manifest(str(tmp_path / "m.json"))

    with pytest.raises(TypeError, match="^argument 'path': "):
        wrapper.export_fair_manifest(tmp_path / "m.json")


def test_sih_years_join_in_order():
    first, second = sample_batch(2), sample_batch(3)
    joined = pa.record_batch(probe.join_sih_years([first, second]))
    assert joined.column("count").to_pylist() == [0, 1, 0, 1, 2]

    # A single year is wrapped as it is.
    alone = pa.record_batch(probe.join_sih_years([first]))
    assert data_address(alone) == data_address(first)


def test_sih_years_that_do_not_fit_the_first_schema():
    other = pa.record_batch({"count": pa.array([1], pa.int32())})
    with pytest.raises(ValueError, match="^Erro ao concatenar lotes SIH: Invalid: "):
        probe.join_sih_years([sample_batch(), other])


def admissions(diagnoses, costs, days):
    return pa.record_batch(
        {
            "main_diagnosis_icd10": pa.array(diagnoses, pa.string()),
            "total_paid_amount": pa.array(costs, pa.float64()),
            "length_of_stay_days": pa.array(days, pa.uint16()),
        }
    )


def test_csap_metrics_dict():
    wrapper = probe.wrap(admissions(["J45", "I10", "S72"], [100.0, 200.0, 300.0], [2, 3, 4]))
    metrics = probe.evaluate_csap(wrapper, 20000)
    assert list(metrics) == [
        "total_admissions",
        "csap_admissions",
        "csap_proportion",
        "total_cost",
        "avoidable_cost",
        "avoidable_cost_proportion",
        "avoidable_days",
        "csap_rate_per_10k",
    ]
    assert metrics["total_admissions"] == 3 and metrics["csap_admissions"] == 2
    assert metrics["csap_proportion"] == pytest.approx(2 / 3)
    assert (metrics["total_cost"], metrics["avoidable_cost"]) == (600.0, 300.0)
    assert metrics["avoidable_cost_proportion"] == 50.0
    assert metrics["avoidable_days"] == 5 and type(metrics["avoidable_days"]) is int
    assert metrics["csap_rate_per_10k"] == 1.0
    assert probe.evaluate_csap(wrapper)["csap_rate_per_10k"] is None


def test_csap_metrics_of_any_arrow_export():
    # Several fetches joined, as a table of two batches, as a polars frame
    # (text in its own view layout) and as a bare struct array export.
    first = admissions(["J45", "I10"], [100.0, 200.0], [2, 3])
    second = admissions(["S72"], [300.0], [4])
    joined = pa.Table.from_batches([first, second])
    frame = pl.from_arrow(joined)

    class ArrayOnly:
        def __arrow_c_array__(self, requested_schema=None):
            return pa.concat_batches([first, second]).__arrow_c_array__()

    for rows in (joined, frame, ArrayOnly()):
        metrics = probe.evaluate_csap(rows, 20000)
        assert (metrics["total_admissions"], metrics["csap_admissions"]) == (3, 2), type(rows)
        assert (metrics["total_cost"], metrics["avoidable_cost"], metrics["avoidable_days"]) == (600.0, 300.0, 5)
    with pytest.raises(TypeError, match="^argument 'wrapper': 'list' object cannot be converted"):
        probe.evaluate_csap([first])


def test_csap_metrics_without_a_diagnosis_column():
    no_diagnosis = pa.record_batch({"primary_diagnosis": pa.array([1], pa.int64())})
    with pytest.raises(ValueError, match="^Incompatibilidade de esquema de dados: Nenhuma coluna"):
        probe.evaluate_csap(probe.wrap(no_diagnosis))
    empty = probe.evaluate_csap(probe.wrap(no_diagnosis.slice(0, 0)), 0)
    assert empty["total_admissions"] == 0 and empty["csap_rate_per_10k"] == 0.0
    assert empty["avoidable_cost_proportion"] == 0.0


def test_to_pandas_keeps_missing_values_and_exact_cell_ids():
    pytest.importorskip("pandas")
    cells = [0x8FFFFFFFFFFFFFF, 2**64 - 1, None]
    batch = pa.record_batch(
        {
            "h3_index_res8": pa.array(cells, pa.uint64()),
            "age_years": pa.array([4, None, 90], pa.uint8()),
            "maternal_death": pa.array([True, None, False]),
            "sex": pa.array(["M", None, "F"]),
        }
    )
    frame = probe.wrap(batch).to_pandas()
    assert [str(dtype) for dtype in frame.dtypes][:3] == ["UInt64", "UInt8", "boolean"]
    assert frame["h3_index_res8"].tolist()[:2] == cells[:2]
    assert frame["h3_index_res8"].isna().tolist() == [False, False, True]
    assert frame["age_years"].isna().tolist() == [False, True, False]
    assert frame["maternal_death"].isna().tolist() == [False, True, False]


def test_schema_is_the_batch_schema():
    assert probe.wrap(sample_batch()).schema.equals(sample_batch().schema)
