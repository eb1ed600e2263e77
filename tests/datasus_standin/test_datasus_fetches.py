"""Whole fetches through the public API from a stand-in DATASUS serving
files at their real paths: canonical columns, nothing dropped, zero-copy
export and the provenance manifest."""

import datetime
import hashlib
import json
import subprocess
import sysconfig
from pathlib import Path

import polars as pl
import pyarrow as pa
import pyarrow.parquet as pq
import pytest

import datasus_tables as tables
import zelnora

FTP = "ftp://ftp.datasus.gov.br"
PUBLIC_SIH = "/dissemin/publicos/SIHSUS/200801_/Dados"
CONVERT = Path(sysconfig.get_path("scripts")) / "zelnora-convert"


def raw_table(dbc: Path, folder: Path) -> pa.Table:
    """The publisher's table as zelnora-convert reads it."""
    output = folder / (dbc.stem + ".parquet")
    subprocess.run([str(CONVERT), str(dbc), "-o", str(output)], check=True)
    return pq.read_table(output)


def manifest_of(wrapper, folder: Path) -> dict:
    path = folder / "manifest.json"
    wrapper.export_fair_manifest(str(path))
    return json.loads(path.read_text())


def polars_buffer_address(frame: pl.DataFrame, column: str) -> int:
    # The values buffer polars holds for the column, exported back as it is
    # (the CNES bed columns are all null, which numpy cannot view).
    return frame[column].to_arrow().buffers()[1].address


def test_cnes_pi_june_2022_comes_back_whole_and_shared(datasus, shared_data, tmp_path):
    published = datasus.publish(tables.PublishedFile(tables.CNES_PI_2022_06_PATH,
                                                     (shared_data / "STPI2206.dbc").read_bytes()))

    wrapper = zelnora.Engine().fetch("datasus.cnes", "PI", 2022, 6)

    assert wrapper.num_rows == 4068
    raw = raw_table(published, tmp_path)
    batch = pa.record_batch(wrapper)
    assert batch.column("cnes_id").to_pylist() == raw.column("CNES").to_pylist()
    assert batch.column("competence_year_month").to_pylist() == raw.column("COMPETEN").to_pylist()
    assert all(code.startswith("22") and len(code) == 7 for code in batch.column("jurisdiction_code").to_pylist())

    # Every consumer sees the wrapper's own buffers: pyarrow imports them
    # twice at the same address, and polars keeps that address too.
    again = wrapper.to_pyarrow()
    frame = wrapper.to_polars()
    for column in ["total_surgical_beds", "total_icu_beds_sus"]:
        address = batch.column(column).buffers()[1].address
        assert again.column(column).buffers()[1].address == address
        assert polars_buffer_address(frame, column) == address
    assert frame.height == 4068


def test_sim_year_maps_text_dates_coded_ages_and_short_municipality_codes(datasus, tmp_path):
    published = tables.sim_deaths("SP", 2022)
    datasus.publish(published)

    wrapper = zelnora.Engine().vital_statistics.fetch("sim", "SP", 2022)

    frame = wrapper.to_polars()
    assert frame.height == 200
    first = frame.head(5)
    assert first["record_id"].to_list() == ["10000001", "10000002", "10000003", "10000004", "10000005"]
    # 29022022 is no date, a blank or 999999 municipality none, a blank
    # cause or maternal-death code no answer: null, never a stand-in.
    assert first["event_date"].to_list() == [datetime.date(2022, 3, 15), datetime.date(2022, 1, 1),
                                             datetime.date(2022, 12, 31), None, datetime.date(2022, 7, 4)]
    assert first["age_years"].to_list() == [65, None, 0, None, 110]
    assert first["jurisdiction_code"].to_list() == ["3550308", "3509502", "5300108", None, None]
    assert first["sex"].to_list() == ["M", "F", "U", "U", "F"]
    assert first["race_ethnicity"].to_list() == ["Parda", "Branca", None, "Indígena", None]
    assert first["underlying_cause_icd10"].to_list() == ["I219", "O150", "P369", None, "R54"]
    assert first["maternal_death"].to_list() == [None, True, None, None, None]
    assert set(frame["country_iso3"]) == {"BRA"}
    # The ICD-11 column is the engine's own map of the underlying cause.
    assert frame["underlying_cause_icd11"].to_list() == [
        None if code is None else zelnora.map_icd10_to_icd11(code) for code in frame["underlying_cause_icd10"]]
    assert frame["underlying_cause_icd11"].head(1).to_list() == ["BA41"]
    assert frame["event_date"].dt.year().tail(195).unique().to_list() == [2022]

    manifest = manifest_of(wrapper, tmp_path)
    [source] = manifest["sources"]
    assert source["uri"] == f"{FTP}{published.path}"
    assert source["sha256_raw_payload"] == hashlib.sha256(published.content).hexdigest()
    assert [step["operator"] for step in manifest["pipeline_steps"]] == [
        "download", "dbc_decompress", "dbf_decode", "canonical_mapping"]
    assert [step["step"] for step in manifest["pipeline_steps"]] == [1, 2, 3, 4]

    missing = tmp_path / "ausente" / "manifest.json"
    with pytest.raises(ValueError, match="^Erro ao gravar arquivo FAIR: "):
        wrapper.export_fair_manifest(str(missing))
    assert not missing.parent.exists()


def test_sinasc_births(datasus):
    datasus.publish(tables.sinasc_births("SP", 2022))

    frame = zelnora.Engine().vital_statistics.fetch("SINASC", "SP", 2022).to_polars()

    assert frame.select("birth_date", "birth_weight_grams", "gestational_weeks", "apgar_5min", "sex",
                        "mother_age_years", "delivery_type", "congenital_anomaly", "jurisdiction_code").rows() == [
        (datetime.date(2022, 9, 7), 3250, 39, 9, "F", 27, "Cesáreo", False, "3550308"),
        (datetime.date(2022, 11, 30), 980, 29, 7, "M", 17, "Vaginal", True, "3548708"),
    ]


def test_admissions_of_two_years_concatenate_with_csap(datasus, tmp_path):
    for year in (2021, 2022):
        datasus.publish(tables.sih_admissions("SP", year, 1))
    engine = zelnora.Engine()

    wrapper = engine.hospital_morbidity.fetch("SP", years=[2021, 2022], month=1)

    frame = wrapper.to_polars()
    assert frame["admission_date"].to_list() == [datetime.date(year, 1, day) for year in (2021, 2022)
                                                 for day in range(1, 5)]
    assert frame["discharge_date"][0] == datetime.date(2021, 1, 5)
    assert frame["main_diagnosis_icd10"].to_list() == tables.SIH_DIAGNOSES * 2
    assert frame["is_csap"].to_list() == [True, True, False, False] * 2
    assert frame["death_outcome"].to_list() == [False, False, False, True] * 2
    assert frame["total_paid_amount"].to_list() == [812.5, 1625.0, 2437.5, 3250.0] * 2
    manifest = manifest_of(wrapper, tmp_path)
    assert [source["uri"] for source in manifest["sources"]] == [
        f"{FTP}{PUBLIC_SIH}/RDSP2101.dbc", f"{FTP}{PUBLIC_SIH}/RDSP2201.dbc"]
    assert [step["step"] for step in manifest["pipeline_steps"]] == list(range(1, 11))
    assert manifest["request"] == {"source_id": "datasus.sih", "jurisdiction": "SP", "years": [2021, 2022],
                                   "month": 1, "filters": {}}

    metrics = engine.evaluate_csap(wrapper, 100_000)
    assert (metrics["total_admissions"], metrics["csap_admissions"]) == (8, 4)
    assert metrics["csap_proportion"] == pytest.approx(0.5)
    assert metrics["total_cost"] == pytest.approx(16250.0)
    assert metrics["avoidable_cost"] == pytest.approx(2 * (812.5 + 1625.0))
    assert metrics["avoidable_cost_proportion"] == pytest.approx(30.0)  # a percentage
    assert metrics["avoidable_days"] == 4 * 4
    assert metrics["csap_rate_per_10k"] == pytest.approx(0.4)


@pytest.mark.parametrize("closed", [True, False], ids=["FINAIS", "PRELIM"])
def test_sinan_year_wherever_datasus_keeps_it(datasus, tmp_path, closed):
    published = tables.sinan_notifications("DENG", "BR", 2021, closed=closed)
    datasus.publish(published)

    wrapper = zelnora.Engine().notifications.fetch("deng", "BR", 2021)

    frame = wrapper.to_polars()
    assert frame["age_years"].to_list() == [34, 0, None]
    assert frame["notification_date"].to_list() == [datetime.date(2021, 3, day) for day in (10, 11, 12)]
    assert frame["symptom_onset_date"].to_list() == [datetime.date(2021, 3, 7), datetime.date(2021, 3, 8), None]
    assert frame["patient_municipality"].to_list() == ["2211001", "2207702", "2211001"]
    [source] = manifest_of(wrapper, tmp_path)["sources"]
    assert source["uri"] == f"{FTP}{published.path}"


def test_sinan_year_missing_everywhere_names_the_preliminary_file(datasus):
    with pytest.raises(zelnora.NotFoundError) as raised:
        zelnora.Engine().notifications.fetch("DENG", "BR", 2019)
    assert "PRELIM/DENGBR19.dbc" in str(raised.value)
    assert "FINAIS" not in str(raised.value)


def test_split_outpatient_month_comes_back_whole_in_part_order(datasus, tmp_path):
    parts = tables.sia_production_parts("SP", 2022, 1, sizes=(3, 2, 4))
    for part in parts:
        datasus.publish(part)

    wrapper = zelnora.Engine().fetch("datasus.siasus", "SP", 2022, 1)

    frame = wrapper.to_polars()
    assert frame["quantity_produced"].to_list() == [0, 1, 2, 1000, 1001, 2000, 2001, 2002, 2003]
    # Real PA files carry no document id: the placeholders stay unique across parts.
    assert frame["record_id"].to_list() == [f"AMB_{row}" for row in range(9)]
    assert set(frame["service_date"]) == {datetime.date(2022, 1, 1)}
    assert set(frame["facility_municipality"]) == {"3550308"}
    manifest = manifest_of(wrapper, tmp_path)
    assert [source["uri"] for source in manifest["sources"]] == [f"{FTP}{part.path}" for part in parts]


def test_the_manifest_expands_into_prov_triples_offline(datasus, tmp_path):
    from pyld import jsonld

    def no_network(url, options=None):
        raise AssertionError(f"o contexto deveria estar embutido, não em {url}")

    jsonld.set_document_loader(no_network)
    published = tables.sim_deaths("SP", 2022)
    datasus.publish(published)
    manifest = manifest_of(zelnora.Engine().fetch("datasus.sim", "SP", 2022), tmp_path)

    triples = {(t["subject"]["value"], t["predicate"]["value"], t["object"]["value"])
               for t in jsonld.to_rdf(manifest)["@default"]}
    prov = "http://www.w3.org/ns/prov#"
    rdf_type = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"
    result = f"urn:uuid:{manifest['execution_metadata']['run_uuid']}"
    location = f"{FTP}{published.path}"
    assert (result, rdf_type, f"{prov}Entity") in triples
    assert (result, f"{prov}wasDerivedFrom", location) in triples
    assert (location, rdf_type, f"{prov}Entity") in triples
    assert (result, f"{prov}generatedAtTime", manifest["execution_metadata"]["timestamp_utc"]) in triples
    steps = {s for s, p, o in triples if p == f"{prov}wasGeneratedBy" and s == result} and \
        {o for s, p, o in triples if p == f"{prov}wasGeneratedBy" and s == result}
    assert len(steps) == 4
    for step in steps:
        assert (step, rdf_type, f"{prov}Activity") in triples
        assert (step, f"{prov}used", location) in triples
    assert any(p == f"{prov}endedAtTime" for s, p, o in triples if s in steps)
