"""Files that arrive damaged fail the fetch: nothing is served from part of
a table."""

import pytest

import datasus_tables as tables
from dbase_files import declaring
import zelnora


def test_table_holding_fewer_records_than_declared_fails_with_the_decoding_message(datasus):
    # A whole .dbc stream whose table declares 200 deaths and holds 100.
    published = tables.sim_deaths("SP", 2022, count=100)
    datasus.publish(tables.PublishedFile(published.path, declaring(published.content, 200)))

    with pytest.raises(zelnora.DecodingError) as raised:
        zelnora.Engine().fetch("datasus.sim", "SP", 2022)

    assert str(raised.value).startswith(
        "Erro de decodificação tabular: Tabela DBF truncada: o cabeçalho declara 200 registros, mas o arquivo "
        "contém apenas 100 completos. O arquivo está incompleto; baixe-o novamente")


def test_a_file_that_is_not_dbc_fails_with_the_decompression_error(datasus):
    published = tables.sih_admissions("SP", 2022, 3)
    datasus.publish(tables.PublishedFile(published.path, b"<html>manutencao</html>"))

    with pytest.raises(zelnora.DecompressionError):
        zelnora.Engine().hospital_morbidity.fetch("SP", 2022, month=3)


def test_transfer_ended_short_of_its_announced_size_fails_after_every_retry(datasus_cutting_short, capfd):
    published = tables.sim_deaths("SP", 2021)
    standin = datasus_cutting_short(published.path)
    standin.publish(published)

    with pytest.raises(ValueError) as raised:
        zelnora.Engine().fetch("datasus.sim", "SP", 2021)

    size = len(published.content)
    assert (f"Transferência FTP incompleta: o servidor anunciou {size} bytes, mas a conexão de dados terminou "
            f"após {size // 2}") in str(raised.value)
    # The first attempt and its three retries, all cut short.
    assert capfd.readouterr().err.count(f"transferência cortada: {published.path}\n") == 4
