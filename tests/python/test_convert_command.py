import csv
import pathlib
import shutil
import struct
import subprocess
import sys
import sysconfig
import threading

import pyarrow.parquet as pq
import pytest
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

from dbase_files import Field, dbc_bytes, dbf_bytes, declaring, inflating_dbc

COMMAND = pathlib.Path(sysconfig.get_path("scripts")) / "zelnora-convert"


def run(*arguments, cwd):
    return subprocess.run([str(COMMAND), *map(str, arguments)], cwd=cwd, capture_output=True, timeout=120)


@pytest.fixture
def paisnet(shared_data, tmp_path):
    source = tmp_path / "PAISNET.DBF"
    shutil.copyfile(shared_data / "PAISNET.DBF", source)
    return source


def test_installed_on_the_environment_path():
    assert COMMAND.is_file()


def test_dbf_to_parquet_beside_the_input(paisnet, tmp_path):
    result = run(paisnet.name, cwd=tmp_path)
    assert result.returncode == 0, result.stderr.decode()
    table = pq.read_table(tmp_path / "PAISNET.parquet")
    assert table.num_rows == 266
    assert table.column_names == ["ID_PAIS", "COPAISINF", "NM_PAIS"]
    assert all(str(field.type) == "string" for field in table.schema)
    # Code page 850 text read as ISO-8859-1: byte 0x80 ("Ç" there) is U+0080,
    # so re-reading the text in code page 850 restores the letter.
    name = table.column("NM_PAIS")[34].as_py()
    assert name == "SUI\x80A"
    assert name.encode("latin-1").decode("cp850") == "SUIÇA"


def test_dbf_to_csv(paisnet, tmp_path):
    result = run(paisnet, "-o", tmp_path / "paises.csv", cwd=tmp_path)
    assert result.returncode == 0, result.stderr.decode()
    with open(tmp_path / "paises.csv", encoding="utf-8", newline="") as handle:
        rows = list(csv.reader(handle))
    assert rows[0] == ["ID_PAIS", "COPAISINF", "NM_PAIS"]
    assert len(rows) == 267
    assert rows[1] == ["220", "220", "ILHAS GEORGIA DO SUL E ILHAS SANDWICH DO SUL"]


def test_dbc_to_parquet_and_csv(shared_data, tmp_path):
    result = run(shared_data / "STPI2206.dbc", "-o", tmp_path / "stpi.parquet", cwd=tmp_path)
    assert result.returncode == 0, result.stderr.decode()
    table = pq.read_table(tmp_path / "stpi.parquet")
    assert (table.num_rows, table.num_columns) == (4068, 208)
    assert table.column("REGSAUDE")[10].as_py() == "6º"  # ISO-8859-1 byte 0xBA

    result = run(shared_data / "sids.dbc", "-o", tmp_path / "sids.csv", cwd=tmp_path)
    assert result.returncode == 0, result.stderr.decode()
    lines = (tmp_path / "sids.csv").read_text(encoding="utf-8").splitlines()
    assert len(lines) == 101
    assert lines[1].startswith('0.114,1.442,1825,1825,"Ashe","37009",')


def test_malformed_dbc_fails_cleanly(shared_data, tmp_path):
    (tmp_path / "curto.dbc").write_bytes((shared_data / "STPI2206.dbc").read_bytes()[:13])
    result = run("curto.dbc", cwd=tmp_path)
    assert result.returncode == 1
    assert result.stderr.decode() == (
        "Erro de descompressão: Arquivo .dbc inválido ou truncado: possui apenas 13 bytes (mínimo exigido: 14)\n")
    assert not (tmp_path / "curto.parquet").exists()


NAMES = [Field("NOME", "C", 10), Field("VALOR", "N", 8, 2)]
HUNDRED = dbf_bytes(NAMES, [{"NOME": f"linha {n}", "VALOR": n} for n in range(100)])
CUT_SHORT = ("Erro de decodificação tabular: Tabela DBF truncada: o cabeçalho declara 200 registros, mas o arquivo "
             "contém apenas 100 completos. O arquivo está incompleto; baixe-o novamente")


@pytest.mark.parametrize(
    "name, content, message",
    [
        ("ruim.dbf", b"\x03" * 20,
         "Erro de decodificação tabular: Cabeçalho DBF truncado: tamanho 20 bytes (mínimo exigido: 32)"),
        ("ruim.dbf", b"\x03" + b"\x00" * 7 + b"\x81\x00" + b"\x00" * 30,
         "Erro de decodificação tabular: Tamanho do cabeçalho DBF inválido: 129 (dados disponíveis: 40)"),
        # A table cut short, as a plain file and inside a .dbc whose stream is whole.
        ("truncado.dbf", declaring(HUNDRED, 200), CUT_SHORT),
        ("truncado.dbc", dbc_bytes(declaring(HUNDRED, 200)), CUT_SHORT),
        # Records of 12 bytes cannot hold the flag and fields of 1 + 10 + 8.
        ("curto.dbf", HUNDRED[:10] + struct.pack("<H", 12) + HUNDRED[12:],
         "Erro de decodificação tabular: Tamanho do registro DBF inválido: o cabeçalho declara 12 bytes, mas o "
         "indicador de exclusão e os campos ocupam 19; o cabeçalho está corrompido"),
    ],
)
def test_malformed_input_fails_cleanly(tmp_path, name, content, message):
    (tmp_path / name).write_bytes(content)
    result = run(name, cwd=tmp_path)
    assert result.returncode == 1
    assert result.stderr.decode() == message + "\n"
    assert not any(path.suffix == ".parquet" or path.name.endswith(".tmp") for path in tmp_path.iterdir())


def test_numbers_that_are_not_finite_are_null(tmp_path):
    fields = [Field("VALOR", "N", 10, 2), Field("TAXA", "F", 10)]
    texts = ["1.5", "1e999", "-1e999", "nan", "inf", "-Infinity", "abc", "1,5", ""]
    (tmp_path / "numeros.dbf").write_bytes(dbf_bytes(fields, [{"VALOR": text, "TAXA": text} for text in texts]))
    result = run("numeros.dbf", cwd=tmp_path)
    assert result.returncode == 0, result.stderr.decode()
    table = pq.read_table(tmp_path / "numeros.parquet")
    expected = [1.5] + [None] * (len(texts) - 1)
    assert table.column("VALOR").to_pylist() == expected
    assert table.column("TAXA").to_pylist() == expected


# Runs a command and reports its exit status and peak resident memory (KiB).
PEAK_MEMORY = """
import resource, subprocess, sys
status = subprocess.run(sys.argv[1:]).returncode
print(status, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
"""


def test_dbc_expanding_beyond_its_declared_table_fails_in_bounded_memory(tmp_path):
    # One record declared; a 12 MB stream that would expand to 2.3 GB.
    (tmp_path / "bomba.dbc").write_bytes(inflating_dbc(declaring(HUNDRED, 1), 12_000_000))
    probe = subprocess.run([sys.executable, "-c", PEAK_MEMORY, str(COMMAND), "bomba.dbc"], cwd=tmp_path,
                           capture_output=True, text=True, timeout=120)
    status, peak_kib = map(int, probe.stdout.split())
    assert status == 1
    assert probe.stderr == (
        "Erro de descompressão: Os registros descomprimidos excedem o que o cabeçalho DBF declara: 1 registro de 19 "
        "bytes (limite de 65555 bytes, com folga para o fim do arquivo). O arquivo .dbc está corrompido; baixe-o "
        "novamente\n")
    # Generous: the process itself takes some 40 MB; the stream would take 2.3 GB.
    assert peak_kib < 200 * 1024
    assert not (tmp_path / "bomba.parquet").exists()


def test_missing_input_and_bad_arguments(tmp_path):
    missing = run("nada.dbf", cwd=tmp_path)
    assert missing.returncode == 1
    assert missing.stderr.decode() == (
        "Erro de entrada e saída: não foi possível abrir 'nada.dbf': arquivo ou pasta inexistente (ENOENT)\n")
    assert run(cwd=tmp_path).returncode == 1
    assert run("tabela.xls", cwd=tmp_path).stderr.decode().endswith("deve ter a extensão .dbc ou .dbf\n")


@pytest.fixture
def ftp_server(tmp_path):
    """An anonymous FTP server on loopback serving a fresh directory; yields
    the directory and the URL prefix naming it."""
    root = tmp_path / "servidor"
    root.mkdir()
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(str(root))
    handler = type("Handler", (FTPHandler,), {"authorizer": authorizer})
    server = FTPServer(("127.0.0.1", 0), handler)
    stop = threading.Event()

    def serve():
        while not stop.is_set():
            server.serve_forever(timeout=0.05, blocking=False)
        server.close_all()

    thread = threading.Thread(target=serve, daemon=True)
    thread.start()
    yield root, f"ftp://127.0.0.1:{server.address[1]}"
    stop.set()
    thread.join()


def test_ftp_input_is_downloaded_then_converted(shared_data, ftp_server, tmp_path):
    root, base_url = ftp_server
    (root / "dados").mkdir()
    shutil.copyfile(shared_data / "STPI2206.dbc", root / "dados" / "STPI2206.dbc")
    work = tmp_path / "trabalho"
    work.mkdir()

    remote = run(f"{base_url}/dados/STPI2206.dbc", cwd=work)
    assert remote.returncode == 0, remote.stderr.decode()
    local = run(shared_data / "STPI2206.dbc", "-o", "local.parquet", cwd=work)
    assert local.returncode == 0, local.stderr.decode()
    # Without -o the table lands in the working directory, named after the file.
    assert pq.read_table(work / "STPI2206.parquet").equals(pq.read_table(work / "local.parquet"))


def test_ftp_failure_is_reported_and_writes_nothing(ftp_server, tmp_path):
    _, base_url = ftp_server
    result = run(f"{base_url}/dados/NADA.dbf", "-o", "saida.csv", cwd=tmp_path)
    assert result.returncode == 1
    message = result.stderr.decode()
    assert message.startswith("Recurso não encontrado: o servidor não tem o arquivo ftp://"), message
    assert "/dados/NADA.dbf (resposta: 550 " in message
    assert list(tmp_path.iterdir()) == [tmp_path / "servidor"]
