"""Engine and its accessors through the public API, without any download:
registry queries, the class layout, argument errors and the messages that
come before any network access."""

import gc
import inspect

import pytest

import zelnora

DATASUS_AND_CLIMATE = ["datasus.sim", "datasus.sih", "datasus.sinan", "datasus.sinasc", "global.copernicus_era5"]
ACCESSOR_CLASSES = [
    "HospitalMorbidityAccessor",
    "VitalStatisticsAccessor",
    "NotificationsAccessor",
    "GlobalClimateAccessor",
]


@pytest.fixture(scope="module")
def engine():
    return zelnora.Engine()


def members(cls):
    return [name for name in vars(cls) if name not in ("__new__", "__doc__", "__module__")]


def test_classes_follow_the_functions_in_order():
    names = [name for name in vars(zelnora) if not name.startswith("__")]
    assert names[names.index("compute_roi") + 1 :][:8] == [
        "read_file",
        "Engine",
        "RecordBatchWrapper",
        "RecordBatchStream",
        *ACCESSOR_CLASSES,
    ]


def test_class_layout_and_signatures(engine):
    assert members(zelnora.Engine) == [
        "hospital_morbidity",
        "vital_statistics",
        "notifications",
        "global_climate",
        "list_sources",
        "describe",
        "source_count",
        "fetch",
        "stream",
        "read_file",
        "fetch_many",
        "evaluate_csap",
        "validate_biological_consistency",
        "version",
    ]
    assert members(zelnora.RecordBatchWrapper) == [
        "num_rows",
        "num_columns",
        "schema",
        "column_names",
        "to_arrow_pointers",
        "__arrow_c_schema__",
        "__arrow_c_array__",
        "__arrow_c_stream__",
        "__dlpack_device__",
        "__dlpack__",
        "to_pyarrow",
        "to_polars",
        "to_pandas",
        "export_fair_manifest",
    ]
    assert str(inspect.signature(zelnora.Engine)) == "(cache_dir=None, progress=False)"
    assert zelnora.Engine.__doc__.startswith("Motor do Zelnora: busca dados das 26 fontes públicas registradas")
    assert str(inspect.signature(engine.fetch)) == (
        "(source_id, jurisdiction=None, year=2024, month=None, harmonize_ibge=True, assign_h3=None, "
        "enrich_csap=False, extra_filters=None)"
    )
    assert str(inspect.signature(engine.hospital_morbidity.fetch)) == (
        "(jurisdiction=None, year=None, years=None, month=None, harmonize_ibge=True, assign_h3=None, "
        "enrich_csap=True)"
    )
    assert str(inspect.signature(engine.global_climate.fetch_reanalysis)) == (
        "(jurisdiction=None, year=2024, month=None, grid_type=None)"
    )
    assert zelnora.Engine.notifications.__doc__ == (
        "Acessor especializado para Notificações de Agravos Epidemiológicos (SINAN)."
    )


@pytest.mark.parametrize("name", ["RecordBatchWrapper", *ACCESSOR_CLASSES])
def test_only_the_engine_is_constructible(name):
    with pytest.raises(TypeError, match=f"^No constructor defined for {name}$"):
        getattr(zelnora, name)()


def test_registry_queries(engine):
    assert engine.version() == "0.1.0" == zelnora.__version__
    sources = engine.list_sources()
    assert engine.source_count() == len(sources) == len(set(sources)) == 26
    assert set(DATASUS_AND_CLIMATE) <= set(sources)


@pytest.mark.parametrize(
    "arguments, error, message",
    [
        ({"cache_dir": 3}, TypeError, "^argument 'cache_dir': "),
        ({"progress": 1}, TypeError, "^argument 'progress': "),
        ({"progress": None}, TypeError, "^argument 'progress': "),
        ({"verbose": True}, TypeError, "^Engine\\(\\) got an unexpected keyword argument 'verbose'$"),
    ],
)
def test_constructor_arguments(arguments, error, message):
    with pytest.raises(error, match=message):
        zelnora.Engine(**arguments)


def test_constructor_accepts_its_parameters(tmp_path):
    configured = zelnora.Engine(str(tmp_path), True)
    assert configured.version() == "0.1.0"
    # Building the engine writes nothing; the cache fills with fetches only.
    assert list(tmp_path.iterdir()) == []


def test_unknown_source_fails_before_any_download(engine, capfd):
    with pytest.raises(ValueError) as info:
        engine.fetch("datasus.nada", "SP", 2022)
    assert str(info.value) == "Recurso não encontrado: Fonte 'datasus.nada' não registrada"
    assert info.value.__cause__ is None
    assert capfd.readouterr().err == ""


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda e: e.fetch("datasus.sim", month=256), OverflowError, "out of range integral type conversion"),
        (lambda e: e.fetch("datasus.sim", year=-1), OverflowError, "out of range integral type conversion"),
        (lambda e: e.fetch("datasus.sim", harmonize_ibge=1), TypeError, "^argument 'harmonize_ibge': "),
        (lambda e: e.fetch("datasus.sim", year=None), TypeError, "^argument 'year': "),
        (lambda e: e.fetch("datasus.sim", extra_filters={"disease": 1}), TypeError, "^argument 'extra_filters': "),
        (lambda e: e.fetch(), TypeError, "^Engine.fetch\\(\\) missing 1 required positional argument: 'source_id'$"),
        (lambda e: e.hospital_morbidity.fetch(years="2019"), TypeError, "^argument 'years': a 'str' cannot"),
        (lambda e: e.hospital_morbidity.fetch(years=[2019, 70000]), OverflowError, "out of range"),
        (lambda e: e.vital_statistics.fetch(None), TypeError, "^argument 'source': "),
        (lambda e: e.notifications.fetch(disease=None), TypeError, "^argument 'disease': "),
        (lambda e: e.global_climate.fetch_reanalysis(grid_type=5), TypeError, "^argument 'grid_type': "),
        (lambda e: e.evaluate_csap(3), TypeError,
         "^argument 'wrapper': 'int' object cannot be converted to 'RecordBatchWrapper' \\(it exports no Arrow data"),
        (lambda e: e.evaluate_csap(None), TypeError, "^argument 'wrapper': "),
    ],
)
def test_argument_errors(engine, call, error, message):
    with pytest.raises(error, match=message):
        call(engine)


@pytest.mark.parametrize("source", ["obito", "SIH", "", "sim "])
def test_unknown_vital_source(engine, source):
    expected = f"Erro de validação ou esquema: Fonte vital desconhecida '{source.upper()}'. Use 'SIM' ou 'SINASC'"
    with pytest.raises(zelnora.ValidationError) as info:
        engine.vital_statistics.fetch(source, "SP", 2022)
    assert str(info.value) == expected


def test_receiver_check(engine):
    with pytest.raises(TypeError):
        zelnora.Engine.version(zelnora)
    with pytest.raises(TypeError):
        zelnora.HospitalMorbidityAccessor.fetch(engine)


def test_accessors_are_new_and_keep_their_engine_alive():
    engine = zelnora.Engine()
    first, second = engine.notifications, engine.notifications
    assert first is not second
    assert type(first) is zelnora.NotificationsAccessor
    accessor = engine.vital_statistics
    del engine, first, second
    gc.collect()
    # The engine lives on in the accessor: the vital-source check still
    # runs, and an unknown source still reaches its registry.
    with pytest.raises(ValueError, match="^Erro de validação ou esquema: Fonte vital desconhecida 'X'"):
        accessor.fetch("x")


@pytest.mark.parametrize(
    "icd10, sex, age, message",
    [
        ("C61", "M", 60, None),
        ("C61", "F", 60, "Inconsistência biológica: CID 'C61' atribuído a indivíduo do sexo feminino"),
        ("O80", "1", 30, "Inconsistência biológica: CID 'O80' atribuído a indivíduo do sexo masculino"),
        ("N70", "U", 30, None),
        ("P07", "F", 1, None),
        (" p07", "F", 5, "Inconsistência biológica: Causa perinatal CID ' p07' atribuída a indivíduo de 5 anos"),
        ("G30", "M", 14,
         "Inconsistência biológica: Causa neurodegenerativa senil CID 'G30' atribuída a criança de 14 anos"),
        ("G30", "M", 15, None),
        ("", "M", 0, None),
    ],
)
def test_validate_biological_consistency(engine, icd10, sex, age, message):
    if message is None:
        assert engine.validate_biological_consistency(icd10, sex, age) is True
    else:
        with pytest.raises(ValueError) as info:
            engine.validate_biological_consistency(icd10=icd10, sex=sex, age_years=age)
        assert str(info.value) == "Erro de validação ou esquema: " + message


ERROR_CLASSES = ["NotFoundError", "IoError", "DecompressionError", "DecodingError", "TransportError", "CacheError",
                 "ValidationError", "SchemaMismatchError", "TransformError", "SourceUnavailableError"]


def test_error_classes_are_value_errors():
    assert issubclass(zelnora.ZelnoraError, ValueError)
    for name in ERROR_CLASSES:
        cls = getattr(zelnora, name)
        assert cls.__bases__ == (zelnora.ZelnoraError,), name
        assert cls.__module__ == "zelnora" and cls.__doc__, name


def test_describe_tells_what_each_source_accepts(engine):
    pyarrow = pytest.importorskip("pyarrow")
    for source_id in engine.list_sources():
        description = engine.describe(source_id)
        assert description["id"] == source_id
        assert all(description[key] for key in ("name", "publisher", "periodicity", "spatial_granularity"))
        first, last = description["years"]
        assert first <= last
        assert isinstance(description["schema"], pyarrow.Schema) and len(description["schema"]) > 0
        assert description["example_location"].split("://")[0] in ("ftp", "http", "https")
        for key, meaning in description["extra_filters"].items():
            assert meaning["default"] and meaning["meaning"] != key, (source_id, key)

    sih = engine.describe("datasus.sih")
    assert sih["monthly"] is True and sih["years"] == (1998, 2024)
    assert sih["example_location"] == "ftp://ftp.datasus.gov.br/dissemin/publicos/SIHSUS/200801_/Dados/RDSP2401.dbc"
    assert len(sih["jurisdictions"]) == 28 and "SP" in sih["jurisdictions"] and "BR" in sih["jurisdictions"]
    assert engine.describe("datasus.sim")["monthly"] is False
    assert engine.describe("datasus.sinan")["extra_filters"]["disease"]["default"] == "DENG"
    assert set(engine.describe("datasus.cnes")["extra_filters"]) == {"type"}
    assert engine.describe("global.who_gho")["jurisdictions"] == []
    assert engine.describe("datasus.sim")["schema"].field("age_years").nullable
    with pytest.raises(zelnora.NotFoundError, match="Fonte 'sim' não registrada"):
        engine.describe("sim")


def test_describe_without_pyarrow_lists_the_fields(engine, monkeypatch):
    import sys
    monkeypatch.setitem(sys.modules, "pyarrow", None)
    fields = engine.describe("datasus.sim")["schema"]
    assert fields[0] == {"name": "record_id", "type": "string", "nullable": False}


def test_fetch_docstring_is_enough_for_a_first_fetch():
    doc = zelnora.Engine.fetch.__doc__
    for parameter in ("source_id", "jurisdiction", "year", "month", "harmonize_ibge", "assign_h3", "enrich_csap",
                      "extra_filters"):
        assert f"  {parameter}: " in doc, parameter
    assert 'Engine().fetch("datasus.sim", "SP", 2022)' in doc
    assert "  source_id: " in zelnora.Engine.describe.__doc__
