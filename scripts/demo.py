"""Demonstração do zelnora: buscas reais pela API pública, lidas com polars.

Sem argumentos, as buscas vão a um DATASUS substituto: servidores FTP locais
que servem, nos caminhos reais do DATASUS, a tabela real do CNES do Piauí
(junho de 2022) e arquivos gerados do SIM e do SIH, dentro de namespaces
privados de rede e de montagem onde os nomes do DATASUS apontam para eles.
Com --live, as mesmas buscas vão aos servidores reais do DATASUS.
"""

import argparse
import os
import pathlib
import sys
import tempfile

import polars as pl

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "support"))

import datasus_tables as tables  # noqa: E402
import isolated_network  # noqa: E402
import standin_ftp  # noqa: E402
import zelnora  # noqa: E402
from sample_files import SHARED_DATA  # noqa: E402

OUTPUT = ROOT / "build" / "demo"
# Residents of the state of São Paulo (IBGE, Censo 2022), for the CSAP rate.
SAO_PAULO_POPULATION = 44_411_238


def show_establishments(engine: zelnora.Engine) -> None:
    frame = engine.fetch("datasus.cnes", "PI", 2022, 6).to_polars()
    print(f"\nCNES, Piauí, junho de 2022: {frame.height} estabelecimentos, {frame.width} colunas")
    print(frame.select("cnes_id", "facility_name", "jurisdiction_code", "facility_type_code").head(5))
    busiest = frame.group_by("jurisdiction_code").len().sort("len", descending=True).head(3)
    for code, count in busiest.iter_rows():
        print(f"  município {code}: {count} estabelecimentos")


def show_deaths(engine: zelnora.Engine) -> None:
    deaths = engine.vital_statistics.fetch("SIM", "SP", 2022)
    frame = deaths.to_polars()
    print(f"\nSIM, São Paulo, 2022: {frame.height} óbitos")
    print(frame.select("event_date", "age_years", "sex", "jurisdiction_code", "underlying_cause_icd10").head(5))
    causes = frame.group_by("underlying_cause_icd10").len().sort("len", descending=True).head(3)
    for cause, count in causes.iter_rows():
        print(f"  causa básica {cause}: {count} óbitos")
    OUTPUT.mkdir(parents=True, exist_ok=True)
    manifest = OUTPUT / "DOSP2022.fair.json"
    deaths.export_fair_manifest(str(manifest))
    print(f"manifesto FAIR da busca gravado em {manifest}")


def show_avoidable_admissions(engine: zelnora.Engine) -> None:
    admissions = engine.hospital_morbidity.fetch("SP", 2022, month=1)
    frame = admissions.to_polars()
    print(f"\nSIH, São Paulo, janeiro de 2022: {frame.height} internações")
    print(frame.select("admission_date", "main_diagnosis_icd10", "is_csap", "total_paid_amount").head(5))
    metrics = engine.evaluate_csap(admissions, SAO_PAULO_POPULATION)
    print(f"  CSAP: {metrics['csap_admissions']} de {metrics['total_admissions']} internações "
          f"({brazilian(100 * metrics['csap_proportion'], 1)}%), "
          f"custo evitável R$ {brazilian(metrics['avoidable_cost'], 2)}, "
          f"{brazilian(metrics['csap_rate_per_10k'], 4)} por 10 mil habitantes")


def show_domain_functions() -> None:
    print(f"\nDV IBGE de 355030: {zelnora.calculate_ibge_dv('355030')}")
    for cid in ["J45.9", "I10", "S72"]:
        print(f"CID {cid}: grupo CSAP {zelnora.classify_cid10(cid)}, CID-9 {zelnora.map_icd10_to_icd9(cid)}")
    print(f"H3 resolução 9 de Teresina: {zelnora.latlng_to_h3(-5.0892, -42.8019, 9):x}")
    print(f"APVP de óbitos aos 20, 45 e 80 anos: {zelnora.compute_apvp([20, 45, 80])}")


def brazilian(number: float, decimals: int) -> str:
    """`number` written as in Brazil: 1.234,56."""
    return f"{number:,.{decimals}f}".translate(str.maketrans(",.", ".,"))


def show_fetches() -> None:
    print(f"zelnora {zelnora.__version__}")
    engine = zelnora.Engine(None, True)
    show_establishments(engine)
    show_deaths(engine)
    show_avoidable_admissions(engine)
    show_domain_functions()


def build_standin_tree(root: pathlib.Path) -> None:
    real_cnes = SHARED_DATA / "STPI2206.dbc"
    if not real_cnes.is_file():
        raise SystemExit(f"{real_cnes} ausente: a demonstração precisa da tabela real do CNES")
    standin_ftp.place(root, tables.CNES_PI_2022_06_PATH, real_cnes.read_bytes())
    for published in (tables.sim_deaths("SP", 2022, count=2000), tables.sih_admissions("SP", 2022, 1)):
        standin_ftp.place(root, published.path, published.content)


def run_in_standin() -> int:
    reason = isolated_network.unavailable_reason()
    if reason is not None:
        print(f"Não foi possível montar o DATASUS substituto: {reason}", file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory(prefix="zelnora-datasus-") as folder:
        build_standin_tree(pathlib.Path(folder))
        inside = [sys.executable, os.path.abspath(__file__), "--served-from", folder]
        return isolated_network.run_isolated(inside, isolated_network.DATASUS_HOSTS).returncode


def run_live() -> int:
    try:
        show_fetches()
    except ValueError as error:
        print(f"\nNão foi possível buscar nos servidores reais do DATASUS (a rede permite acesso a "
              f"ftp.datasus.gov.br?):\n{error}", file=sys.stderr)
        return 1
    return 0


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--live", action="store_true", help="busca nos servidores reais do DATASUS")
    parser.add_argument("--served-from", help=argparse.SUPPRESS)
    options = parser.parse_args()
    if options.live:
        return run_live()
    if options.served_from:
        if not isolated_network.resolves_as(isolated_network.DATASUS_HOSTS):
            raise SystemExit("--served-from só roda dentro dos namespaces do DATASUS substituto")
        with standin_ftp.serving(pathlib.Path(options.served_from)):
            show_fetches()
        return 0
    return run_in_standin()


if __name__ == "__main__":
    sys.exit(main())
