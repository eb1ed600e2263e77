"""Small DATASUS files laid out as the publisher lays them out, at their
real paths: text dates, coded ages, 6-digit municipality codes, names in
Latin-1. Shared by the stand-in DATASUS tests and the demonstration.

Each maker returns a `PublishedFile`: the server path and the `.dbc` bytes.
"""

from __future__ import annotations

import dataclasses
import random

from dbase_files import Field, dbc_bytes, dbf_bytes

PUBLIC = "/dissemin/publicos"


@dataclasses.dataclass(frozen=True)
class PublishedFile:
    path: str
    content: bytes


def _published(path: str, fields: list[Field], rows: list[dict[str, object]]) -> PublishedFile:
    return PublishedFile(path, dbc_bytes(dbf_bytes(fields, rows)))


# Municipalities of residence, as DATASUS writes them (6 digits, no check digit).
_SP_MUNICIPALITIES = ["355030", "350950", "354870", "354780", "351880"]
_CAUSES = ["I219", "J189", "C349", "E149", "I64", "X599", "J449", "K746"]

SIM_FIELDS = [
    Field("NUMERODO", "C", 8), Field("TIPOBITO", "C", 1), Field("DTOBITO", "C", 8), Field("DTNASC", "C", 8),
    Field("IDADE", "C", 3), Field("SEXO", "C", 1), Field("RACACOR", "C", 1), Field("CODMUNRES", "C", 6),
    Field("LOCOCOR", "C", 1), Field("CAUSABAS", "C", 4), Field("OBITOMATER", "C", 1),
]

# The first deaths of every generated SIM year: one of each age code form.
SIM_FIRST_ROWS = [
    {"NUMERODO": "10000001", "DTOBITO": "15032022", "IDADE": "465", "SEXO": "1", "RACACOR": "4",
     "CODMUNRES": "355030", "CAUSABAS": "I219"},
    {"NUMERODO": "10000002", "DTOBITO": "01012022", "IDADE": "000", "SEXO": "2", "RACACOR": "1",
     "CODMUNRES": "350950", "CAUSABAS": "O150", "OBITOMATER": "1"},
    {"NUMERODO": "10000003", "DTOBITO": "31122022", "IDADE": "305", "SEXO": "9", "CODMUNRES": "530010",
     "CAUSABAS": "P369"},
    {"NUMERODO": "10000004", "DTOBITO": "29022022", "IDADE": "999", "SEXO": "0", "RACACOR": "5"},
    {"NUMERODO": "10000005", "DTOBITO": "20220704", "IDADE": "510", "SEXO": "F", "CODMUNRES": "999999",
     "CAUSABAS": "R54"},
]


def sim_deaths(jurisdiction: str, year: int, count: int = 200, extra_rows: tuple[dict, ...] = ()) -> PublishedFile:
    """DO{UF}{year}.dbc: the first rows above (dated in 2022 whatever the
    year), then `count` - 5 ordinary deaths of `year`, then `extra_rows`."""
    generator = random.Random(year)
    rows = [dict(row) for row in SIM_FIRST_ROWS]
    for number in range(len(rows), count):
        day = generator.randint(1, 28)
        month = generator.randint(1, 12)
        rows.append({
            "NUMERODO": f"{20000000 + number}", "TIPOBITO": "2", "DTOBITO": f"{day:02d}{month:02d}{year}",
            "IDADE": f"4{generator.randint(18, 99):02d}", "SEXO": generator.choice("12"),
            "RACACOR": generator.choice("12345"), "CODMUNRES": generator.choice(_SP_MUNICIPALITIES),
            "LOCOCOR": "1", "CAUSABAS": generator.choice(_CAUSES),
        })
    rows.extend(extra_rows)
    return _published(f"{PUBLIC}/SIM/CID10/DORES/DO{jurisdiction}{year}.dbc", SIM_FIELDS, rows)


SINASC_FIELDS = [
    Field("NUMERODN", "C", 8), Field("CODMUNRES", "C", 6), Field("DTNASC", "C", 8), Field("PESO", "C", 4),
    Field("SEMAGESTAC", "C", 2), Field("APGAR1", "C", 2), Field("APGAR5", "C", 2), Field("SEXO", "C", 1),
    Field("RACACOR", "C", 1), Field("IDADEMAE", "C", 2), Field("PARTO", "C", 1), Field("IDANOMAL", "C", 1),
]

SINASC_ROWS = [
    {"NUMERODN": "30000001", "CODMUNRES": "355030", "DTNASC": "07092022", "PESO": "3250", "SEMAGESTAC": "39",
     "APGAR1": "08", "APGAR5": "09", "SEXO": "2", "RACACOR": "4", "IDADEMAE": "27", "PARTO": "2", "IDANOMAL": "2"},
    {"NUMERODN": "30000002", "CODMUNRES": "354870", "DTNASC": "30112022", "PESO": "0980", "SEMAGESTAC": "29",
     "APGAR1": "05", "APGAR5": "07", "SEXO": "1", "RACACOR": "5", "IDADEMAE": "17", "PARTO": "1", "IDANOMAL": "1"},
]


def sinasc_births(jurisdiction: str, year: int) -> PublishedFile:
    return _published(f"{PUBLIC}/SINASC/1996_/Dados/DNRES/DN{jurisdiction}{year}.dbc", SINASC_FIELDS, SINASC_ROWS)


SIH_FIELDS = [
    Field("N_AIH", "C", 13), Field("MUNIC_RES", "C", 6), Field("MUNIC_MOV", "C", 6), Field("DT_INTER", "C", 8),
    Field("DT_SAIDA", "C", 8), Field("DIAS_PERM", "N", 5), Field("DIAG_PRINC", "C", 4), Field("DIAG_SECUN", "C", 4),
    Field("PROC_REA", "C", 10), Field("VAL_TOT", "N", 14, 2), Field("UTI_MES_TO", "N", 3), Field("MORTE", "N", 1),
]

# Admissions of one month: asthma and heart failure are on the CSAP list,
# appendicitis and a femur fracture are not.
SIH_DIAGNOSES = ["J459", "I500", "K359", "S720"]


def sih_rows(year: int, month: int) -> list[dict[str, object]]:
    return [
        {"N_AIH": f"{3522000000000 + year * 100 + index}", "MUNIC_RES": "355030", "MUNIC_MOV": "355030",
         "DT_INTER": f"{year}{month:02d}{index + 1:02d}", "DT_SAIDA": f"{year}{month:02d}{index + 5:02d}",
         "DIAS_PERM": 4, "DIAG_PRINC": diagnosis, "PROC_REA": "0303140151", "VAL_TOT": f"{812.5 * (index + 1):.2f}",
         "UTI_MES_TO": index, "MORTE": 1 if index == 3 else 0}
        for index, diagnosis in enumerate(SIH_DIAGNOSES)
    ]


def sih_admissions(jurisdiction: str, year: int, month: int, extra_rows: tuple[dict, ...] = ()) -> PublishedFile:
    return _published(f"{PUBLIC}/SIHSUS/200801_/Dados/RD{jurisdiction}{year % 100:02d}{month:02d}.dbc", SIH_FIELDS,
                      sih_rows(year, month) + list(extra_rows))


SINAN_FIELDS = [
    Field("NU_NOTIFIC", "C", 7), Field("ID_AGRAVO", "C", 4), Field("DT_NOTIFIC", "D", 8), Field("DT_SIN_PRI", "D", 8),
    Field("ID_MUNICIP", "C", 6), Field("ID_MN_RESI", "C", 6), Field("NU_IDADE_N", "N", 4), Field("CS_SEXO", "C", 1),
    Field("CRITERIO", "C", 1), Field("CLASSI_FIN", "C", 2), Field("EVOLUCAO", "C", 1),
]


def sinan_rows(year: int) -> list[dict[str, object]]:
    """Ages are coded: 4034 is 34 years, 3008 is 8 months, 0 is unknown."""
    return [
        {"NU_NOTIFIC": f"{index + 1:07d}", "ID_AGRAVO": "A90", "DT_NOTIFIC": f"{year}03{index + 10:02d}",
         "DT_SIN_PRI": f"{year}03{index + 7:02d}" if index != 2 else None, "ID_MUNICIP": "221100",
         "ID_MN_RESI": municipality, "NU_IDADE_N": age, "CS_SEXO": sex, "CRITERIO": "1", "CLASSI_FIN": "10",
         "EVOLUCAO": "1"}
        for index, (municipality, age, sex) in enumerate(
            [("221100", 4034, "F"), ("220770", 3008, "M"), ("221100", 0, "I")])
    ]


def sinan_notifications(disease: str, jurisdiction: str, year: int, closed: bool,
                        extra_rows: tuple[dict, ...] = ()) -> PublishedFile:
    """A SINAN year: under FINAIS once `closed`, else under PRELIM."""
    rows = sinan_rows(year) + list(extra_rows)
    folder = "FINAIS" if closed else "PRELIM"
    name = f"{disease}{jurisdiction}{year % 100:02d}.dbc"
    return _published(f"{PUBLIC}/SINAN/DADOS/{folder}/{name}", SINAN_FIELDS, rows)


SIA_FIELDS = [
    Field("PA_CODUNI", "C", 7), Field("PA_CMP", "C", 6), Field("PA_PROC_ID", "C", 10), Field("PA_UFMUN", "C", 6),
    Field("PA_MUNPCN", "C", 6), Field("PA_CIDPRI", "C", 4), Field("PA_QTDPRO", "N", 11), Field("PA_VALPRO", "N", 20, 2),
    Field("PA_SEXO", "C", 1), Field("PA_IDADE", "C", 3),
]


def sia_rows(year: int, month: int, size: int, part: int = 0) -> list[dict[str, object]]:
    """Rows of quantities part*1000 + row; every second one has "0000", the
    publisher's "no diagnosis"."""
    return [
        {"PA_CODUNI": "2077485", "PA_CMP": f"{year}{month:02d}", "PA_PROC_ID": "0301010072",
         "PA_UFMUN": "355030", "PA_MUNPCN": "350950", "PA_CIDPRI": "0000" if row % 2 else "I10",
         "PA_QTDPRO": part * 1000 + row, "PA_VALPRO": "10.00", "PA_SEXO": "F", "PA_IDADE": "054"}
        for row in range(size)
    ]


def sia_production(jurisdiction: str, year: int, month: int, size: int,
                   extra_rows: tuple[dict, ...] = ()) -> PublishedFile:
    """PA{UF}{yymm}.dbc: a month of outpatient production in one file."""
    name = f"PA{jurisdiction}{year % 100:02d}{month:02d}.dbc"
    return _published(f"{PUBLIC}/SIASUS/200801_/Dados/{name}", SIA_FIELDS,
                      sia_rows(year, month, size) + list(extra_rows))


def sia_production_parts(jurisdiction: str, year: int, month: int, sizes: tuple[int, ...]) -> list[PublishedFile]:
    """A month of outpatient production split, as DATASUS splits large
    states, into parts PA{UF}{yymm}a.dbc, b, ...; part k's rows have
    quantities k*1000 + row, so their order can be checked."""
    parts = []
    for part, size in enumerate(sizes):
        name = f"PA{jurisdiction}{year % 100:02d}{month:02d}{chr(ord('a') + part)}.dbc"
        parts.append(_published(f"{PUBLIC}/SIASUS/200801_/Dados/{name}", SIA_FIELDS,
                                sia_rows(year, month, size, part)))
    return parts


CNES_FIELDS = [
    Field("CNES", "C", 7), Field("CODUFMUN", "C", 6), Field("NOMEFANT", "C", 60), Field("TPGESTAO", "C", 1),
    Field("TP_UNID", "C", 2), Field("ATENDURG", "C", 1), Field("COMPETEN", "C", 6),
]

CNES_NAMES = ["UBS SÃO JOSÉ", "HOSPITAL DA CRIANÇA", "POSTO DE SAÚDE AÇAÍ"]


def cnes_establishments(jurisdiction: str, year: int, month: int) -> PublishedFile:
    """ST{UF}{yymm}.dbc with names written in Latin-1."""
    rows = [
        {"CNES": f"{2300000 + index:07d}", "CODUFMUN": "211130", "NOMEFANT": name, "TPGESTAO": "M",
         "TP_UNID": "02", "ATENDURG": "S" if index == 1 else "N", "COMPETEN": f"{year}{month:02d}"}
        for index, name in enumerate(CNES_NAMES)
    ]
    return _published(f"{PUBLIC}/CNES/200508_/Dados/ST/ST{jurisdiction}{year % 100:02d}{month:02d}.dbc", CNES_FIELDS,
                      rows)


CNES_PI_2022_06_PATH = f"{PUBLIC}/CNES/200508_/Dados/ST/STPI2206.dbc"
