"""Demonstração do zelnora: uma tabela real do DATASUS convertida e lida com
polars, e as funções de domínio sobre os seus códigos."""

import pathlib
import subprocess
import sys
import sysconfig
import tempfile

import polars as pl

import zelnora

SHARED_DATA = pathlib.Path(__file__).resolve().parents[1].parent / "shared" / "data"
CONVERT = pathlib.Path(sysconfig.get_path("scripts")) / "zelnora-convert"


def show_cnes_establishments(dbc: pathlib.Path) -> None:
    """Estabelecimentos CNES do Piauí, junho de 2022: .dbc -> Parquet -> polars."""
    with tempfile.TemporaryDirectory() as folder:
        parquet = pathlib.Path(folder) / "STPI2206.parquet"
        subprocess.run([str(CONVERT), str(dbc), "-o", str(parquet)], check=True)
        table = pl.read_parquet(parquet)
    print(f"{dbc.name}: {table.height} estabelecimentos, {table.width} colunas")
    municipalities = (
        table.select(pl.col("CODUFMUN").map_elements(zelnora.harmonize_ibge_code, return_dtype=pl.String))
        .group_by("CODUFMUN")
        .len()
        .sort("len", descending=True)
        .head(5)
    )
    print("municípios (IBGE 7 dígitos) com mais estabelecimentos:")
    for code, count in municipalities.iter_rows():
        print(f"  {code}: {count}")


def show_domain_functions() -> None:
    print(f"DV IBGE de 355030: {zelnora.calculate_ibge_dv('355030')}")
    print(f"355030 harmonizado: {zelnora.harmonize_ibge_code('355030')}")
    try:
        zelnora.harmonize_ibge_code("3550307")
    except ValueError as error:
        print(f"3550307 rejeitado: {error}")
    for cid in ["J45.9", "I10", "A15.0", "S72"]:
        print(f"CID {cid}: grupo CSAP {zelnora.classify_cid10(cid)}, ICD-9 {zelnora.map_icd10_to_icd9(cid)}")
    print(f"H3 resolução 9 de Teresina: {zelnora.latlng_to_h3(-5.0892, -42.8019, 9):x}")
    print(f"APVP de óbitos aos 20, 45 e 80 anos: {zelnora.compute_apvp([20, 45, 80])}")


def main() -> int:
    print(f"zelnora {zelnora.__version__}")
    dbc = SHARED_DATA / "STPI2206.dbc"
    if dbc.is_file():
        show_cnes_establishments(dbc)
    else:
        print(f"({dbc} ausente: conversão de exemplo omitida)")
    show_domain_functions()
    return 0


if __name__ == "__main__":
    sys.exit(main())
