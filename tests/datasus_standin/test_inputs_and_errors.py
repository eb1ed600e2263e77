"""What a new user's mistakes cost: a bad argument is refused before any
connection, a file nobody has is "not found" at once, and every failure has
its own exception class, all of them ValueErrors."""

import time

import pytest

import datasus_tables as tables
from dbase_files import declaring
import zelnora

SIM_SP_2022 = tables.sim_deaths("SP", 2022)
HUGE = "D" * 100_000


def fetch(*args, **kwargs):
    return lambda engine: engine.fetch(*args, **kwargs)


def sinan(*args, **kwargs):
    return lambda engine: engine.notifications.fetch(*args, **kwargs)


# (call, class, text the message holds). Each case is a mistake new users make.
CASES = [
    pytest.param(fetch("datasus.sim", "XX", 2022), zelnora.ValidationError,
                 "Erro de validação ou esquema: jurisdição 'XX' não aceita pela fonte 'datasus.sim': use a sigla de "
                 "uma das 27 UFs", id="unknown state"),
    pytest.param(fetch("datasus.sim", "São Paulo", 2022), zelnora.ValidationError,
                 "Códigos IBGE (\"35\") e nomes (\"São Paulo\") não são aceitos", id="state name"),
    pytest.param(fetch("datasus.sim", "35", 2022), zelnora.ValidationError, "jurisdição '35' não aceita",
                 id="IBGE state code"),
    pytest.param(fetch("datasus.sih", "SP", 1990, 1), zelnora.ValidationError,
                 "ano 1990 fora da cobertura da fonte 'datasus.sih': os dados vão de 1998 a 2024", id="year 1990"),
    pytest.param(fetch("datasus.sim", "SP", 2050), zelnora.ValidationError, "ano 2050 fora da cobertura",
                 id="year 2050"),
    pytest.param(fetch("datasus.sih", "SP", 2022, 0), zelnora.ValidationError,
                 "mês 0 inválido: informe um número de 1 a 12", id="month 0"),
    pytest.param(fetch("datasus.sih", "SP", 2022, 13), zelnora.ValidationError, "mês 13 inválido", id="month 13"),
    pytest.param(fetch("datasus.sim", "SP", 2022, 5), zelnora.ValidationError,
                 "a fonte 'datasus.sim' publica arquivos anuais: não informe month (recebido 5)",
                 id="month of a yearly source"),
    pytest.param(fetch("datasus.sinan", "SP", 2022, extra_filters={"diseas": "DENG"}), zelnora.ValidationError,
                 "filtro 'diseas' não é lido pela fonte 'datasus.sinan' (aceitos: 'disease')",
                 id="unknown extra_filters key"),
    pytest.param(sinan(HUGE, "SP", 2022), zelnora.ValidationError,
                 "(100000 bytes) do filtro 'disease' inválido: use de 1 a 16 letras ASCII, dígitos ou \"_\"",
                 id="100 KB disease"),
    pytest.param(fetch("datasus.sim", "SP", True), zelnora.ValidationError,
                 "um valor lógico (True/False) não é aceito onde se espera um número inteiro", id="year=True"),
    pytest.param(fetch("datasus.sim", "SP", 2019), zelnora.NotFoundError,
                 "Recurso não encontrado: nenhum servidor tem o arquivo DOSP2019.dbc da fonte 'datasus.sim' "
                 "(procurado em: ftp://ftp.datasus.gov.br/dissemin/publicos/SIM/CID10/DORES/DOSP2019.dbc, "
                 "ftp://ftp2.datasus.gov.br/dissemin/publicos/SIM/CID10/DORES/DOSP2019.dbc).",
                 id="file missing everywhere"),
    pytest.param(sinan("DENGUE", "SP", 2022), zelnora.NotFoundError,
                 "confira a UF, o ano, o mês e os filtros (por exemplo o agravo) pedidos; arquivos recentes podem "
                 "ainda não ter sido publicados", id="misspelled disease"),
    pytest.param(fetch("ibge.censo", None, 2022), zelnora.SourceUnavailableError,
                 "Fonte indisponível: a fonte 'ibge.censo' é publicada em https://", id="web-only source"),
    pytest.param(fetch("datasus.sisvan", "SP", 2022), zelnora.DecompressionError, "Erro de descompressão: ",
                 id="not a .dbc file"),
    pytest.param(fetch("datasus.sim", "MG", 2022), zelnora.DecodingError,
                 "Erro de decodificação tabular: Tabela DBF truncada", id="truncated table"),
    pytest.param(fetch("datasus.sim", "sp", 2022, extra_filters={"x": "1"}), zelnora.ValidationError,
                 "esta fonte não aceita nenhum", id="filter of a source without filters"),
]


@pytest.mark.parametrize(("call", "error_class", "text"), CASES)
def test_every_mistake_has_its_class_and_a_message_that_says_what_to_do(datasus, call, error_class, text):
    datasus.publish(tables.PublishedFile("/dissemin/publicos/SISVAN/DADOS/VAN_SP_2022.dbc", b"<html>erro</html>"))
    mg = tables.sim_deaths("MG", 2022, count=100)
    datasus.publish(tables.PublishedFile(mg.path, declaring(mg.content, 200)))
    engine = zelnora.Engine()

    started = time.monotonic()
    with pytest.raises(error_class) as raised:
        call(engine)
    elapsed = time.monotonic() - started

    assert issubclass(error_class, zelnora.ZelnoraError) and issubclass(error_class, ValueError)
    message = str(raised.value)
    assert text in message, message
    for leftover in ("stale", "Rede indisponível", "Erro no cliente de transporte: Erro no cliente", "Tente novamente"):
        assert leftover not in message
    assert elapsed < 1.0
    if error_class is zelnora.ValidationError:
        assert datasus.connections() == 0


def test_a_lower_case_state_fetches_that_state(datasus, tmp_path):
    datasus.publish(SIM_SP_2022)
    wrapper = zelnora.Engine().fetch("datasus.sim", " sp ", 2022)
    assert wrapper.num_rows == 200
    wrapper.export_fair_manifest(str(tmp_path / "m.json"))
    assert SIM_SP_2022.path in (tmp_path / "m.json").read_text()
