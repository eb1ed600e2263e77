"""The zelnora command's catalog subcommands and its refusals, which need
no network."""

import subprocess
import sysconfig
from pathlib import Path

import pytest

ZELNORA = Path(sysconfig.get_path("scripts")) / "zelnora"


def zelnora(*arguments):
    return subprocess.run([str(ZELNORA), *arguments], capture_output=True, text=True, timeout=60)


def test_sources_and_description():
    listed = zelnora("fontes")
    assert listed.returncode == 0
    assert len(listed.stdout.splitlines()) == 26
    described = zelnora("descrever", "datasus.sim")
    assert described.returncode == 0
    assert "periodicidade: Diária / Anual" in described.stdout
    assert "record_id" in described.stdout and "(nunca nulo)" in described.stdout


@pytest.mark.parametrize("arguments, message", [
    ([], "informe um comando"),
    (["descrever", "datasus.nada"], "não registrada"),
    (["fetch", "datasus.sim", "--uf", "SP", "--anos", "2022"], "precisa de --uf, --anos e --saida"),
    (["fetch", "datasus.sim", "--uf", "SP", "--anos", "22-20", "--saida", "x"], "valor '22-20' inválido em --anos"),
    (["fetch", "datasus.sim", "--uf", "SP", "--anos", "2022", "--saida", "x", "--paralelo", "9"], "--paralelo 9"),
    (["fetch", "datasus.sim", "--uf", "SP", "--anos", "2022", "--saida", "x", "--meses", "1"], "não use --meses"),
    (["fetch", "datasus.sih", "--uf", "SP", "--anos", "2022", "--saida", "x", "--meses", "0-2"], "mês 0 inválido"),
    (["fetch", "datasus.sim", "--uf", "São Paulo", "--anos", "2022", "--saida", "x"], "'São Paulo' inválida"),
    (["fetch", "datasus.sinan", "--uf", "SP", "--anos", "2022", "--saida", "x", "--filtro", "disease"],
     "use CHAVE=VALOR"),
])
def test_refusals(arguments, message, tmp_path):
    refused = subprocess.run([str(ZELNORA), *arguments], capture_output=True, text=True, timeout=60, cwd=tmp_path)
    assert refused.returncode == 1
    assert message in refused.stderr
    assert not any(tmp_path.iterdir())
