"""Missing stays missing: through the public API on the stand-in DATASUS,
a cell the publisher left blank or wrote unreadably is null in exactly the
columns it feeds, and every other value is what the intact file gives."""

import subprocess
import sysconfig
from pathlib import Path

import pyarrow as pa
import pyarrow.parquet as pq
import pytest

import datasus_tables as tables
import zelnora

CONVERT = Path(sysconfig.get_path("scripts")) / "zelnora-convert"
BEDS = ["total_surgical_beds", "total_clinical_beds", "total_icu_beds_sus", "total_icu_beds_non_sus"]


def test_real_cnes_table_leaves_the_columns_it_lacks_null(datasus, shared_data, tmp_path):
    published = datasus.publish(tables.PublishedFile(tables.CNES_PI_2022_06_PATH,
                                                     (shared_data / "STPI2206.dbc").read_bytes()))
    raw_path = tmp_path / "STPI2206.parquet"
    subprocess.run([str(CONVERT), str(published), "-o", str(raw_path)], check=True)
    urgemerg = pq.read_table(raw_path).column("URGEMERG").to_pylist()

    batch = pa.record_batch(zelnora.Engine().fetch("datasus.cnes", "PI", 2022, 6))

    assert batch.num_rows == 4068
    for column in ["facility_name", *BEDS]:
        assert batch.column(column).null_count == 4068, column
    emergency = batch.column("has_emergency_care").to_pylist()
    assert emergency == [code == "1" for code in urgemerg]
    assert emergency.count(True) == 361


# Each damaged copy of a base row: the publisher cells changed, and the
# canonical columns that must be null because of them (and only those).
SIM_DAMAGE = [
    ({"DTOBITO": "29022022"}, ["event_date"]),
    ({"DTOBITO": ""}, ["event_date"]),
    ({"CAUSABAS": ""}, ["underlying_cause_icd10", "underlying_cause_icd11"]),
    ({"CODMUNRES": "000000"}, ["jurisdiction_code"]),
    ({"CODMUNRES": "999999"}, ["jurisdiction_code"]),
    ({"CODMUNRES": "350000"}, ["jurisdiction_code"]),
    ({"IDADE": "4XX", "RACACOR": "9"}, ["age_years", "race_ethnicity"]),
]
SIH_DAMAGE = [
    ({"DT_INTER": "", "DT_SAIDA": "20220230"}, ["admission_date", "discharge_date"]),
    ({"MUNIC_RES": "999999", "MUNIC_MOV": "350000"}, ["municipality_residence", "municipality_hospital"]),
    ({"DIAG_PRINC": "", "PROC_REA": ""}, ["main_diagnosis_icd10", "procedure_sigtap"]),
    ({"DIAS_PERM": "", "VAL_TOT": "1e999", "UTI_MES_TO": "x", "MORTE": ""},
     ["length_of_stay_days", "total_paid_amount", "icu_days", "death_outcome"]),
    ({"VAL_TOT": "nan"}, ["total_paid_amount"]),
]
SINAN_DAMAGE = [
    ({"ID_AGRAVO": ""}, ["disease_code"]),
    ({"DT_NOTIFIC": None, "DT_SIN_PRI": "20210230"}, ["notification_date", "symptom_onset_date"]),
    ({"ID_MN_RESI": "220000", "ID_MUNICIP": "22110"}, ["patient_municipality", "notification_municipality"]),
    ({"NU_IDADE_N": "", "CRITERIO": ""}, ["age_years", "diagnostic_criterion"]),
]
SIA_DAMAGE = [
    ({"PA_CIDPRI": "0000"}, ["main_diagnosis_icd10"]),
    ({"PA_CMP": "", "PA_PROC_ID": ""}, ["service_date", "procedure_sigtap"]),
    ({"PA_UFMUN": "999999", "PA_MUNPCN": "000000", "PA_CODUNI": ""},
     ["facility_municipality", "patient_municipality", "facility_cnes"]),
    ({"PA_QTDPRO": "", "PA_VALPRO": "inf", "PA_IDADE": "abc"},
     ["quantity_produced", "total_paid_amount", "patient_age_years"]),
]


def _case(name, rows, base_index, damage, make, fetch):
    return pytest.param(rows[base_index], base_index, damage, make, fetch, id=name)


CASES = [
    _case("sim", tables.SIM_FIRST_ROWS, 0, SIM_DAMAGE,
          lambda rows: tables.sim_deaths("SP", 2022, 20, rows),
          lambda engine: engine.fetch("datasus.sim", "SP", 2022)),
    # An admission off the CSAP list, so that its flag does not follow the
    # blanked diagnosis.
    _case("sih", tables.sih_rows(2022, 1), 2, SIH_DAMAGE,
          lambda rows: tables.sih_admissions("SP", 2022, 1, rows),
          lambda engine: engine.hospital_morbidity.fetch("SP", 2022, month=1)),
    _case("sinan", tables.sinan_rows(2021), 0, SINAN_DAMAGE,
          lambda rows: tables.sinan_notifications("DENG", "BR", 2021, closed=False, extra_rows=rows),
          lambda engine: engine.notifications.fetch("DENG", "BR", 2021)),
    _case("sia", tables.sia_rows(2022, 1, 1), 0, SIA_DAMAGE,
          lambda rows: tables.sia_production("AC", 2022, 1, 3, rows),
          lambda engine: engine.fetch("datasus.siasus", "AC", 2022, 1)),
]


@pytest.mark.parametrize("base_row, base_index, damage, make, fetch", CASES)
def test_damaged_cells_are_null_exactly_where_they_are(datasus, base_row, base_index, damage, make, fetch):
    engine = zelnora.Engine()
    datasus.publish(make(()))
    intact = pa.record_batch(fetch(engine)).to_pylist()
    # The same file, published again with damaged copies of one row after
    # its own rows.
    datasus.publish(make(tuple({**base_row, **changes} for changes, _ in damage)))

    damaged = pa.record_batch(fetch(engine)).to_pylist()

    assert damaged[:len(intact)] == intact
    assert len(damaged) == len(intact) + len(damage)
    for offset, (changes, nulled) in enumerate(damage):
        expected = {**intact[base_index], **{column: None for column in nulled}}
        if expected["record_id" if "record_id" in expected else "notification_id"].startswith("AMB_"):
            # Outpatient rows carry no identifier: the placeholder numbers the row.
            expected["record_id"] = f"AMB_{len(intact) + offset}"
        assert damaged[len(intact) + offset] == expected, changes


def test_municipality_codes_as_published_on_request(datasus, tmp_path):
    markers = ({"CODMUNRES": "999999"}, {"CODMUNRES": "350000"}, {"CODMUNRES": "355030"}, {"CODMUNRES": ""})
    published = datasus.publish(tables.sim_deaths("SP", 2022, 20,
                                                  tuple({**tables.SIM_FIRST_ROWS[0], **row} for row in markers)))
    raw_path = tmp_path / "DOSP2022.parquet"
    subprocess.run([str(CONVERT), str(published), "-o", str(raw_path)], check=True)
    written = [code or None for code in pq.read_table(raw_path).column("CODMUNRES").to_pylist()]
    # A cache must not answer one way for the other.
    engine = zelnora.Engine(cache_dir=str(tmp_path / "cache"))

    harmonized = pa.record_batch(engine.fetch("datasus.sim", "SP", 2022)).column("jurisdiction_code").to_pylist()
    as_published = pa.record_batch(engine.fetch("datasus.sim", "SP", 2022, harmonize_ibge=False))

    assert as_published.column("jurisdiction_code").to_pylist() == written
    assert written[-4:] == ["999999", "350000", "355030", None]
    assert harmonized[-4:] == [None, None, "3550308", None]
