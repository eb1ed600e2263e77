"""Fixtures of the tests that run against a stand-in DATASUS. These tests
run only inside the private namespaces that tests/python/test_datasus_standin.py
creates, where the DATASUS host names resolve to loopback addresses."""

import contextlib
import pathlib
import sys

import pytest

SUPPORT = pathlib.Path(__file__).resolve().parents[1] / "support"
sys.path.insert(0, str(SUPPORT))

from isolated_network import DATASUS_HOSTS, resolves_as  # noqa: E402
from sample_files import shared_data  # noqa: E402, F401
import standin_ftp  # noqa: E402

OUTSIDE_NAMESPACE = (
    "fora do namespace isolado (os nomes do DATASUS não apontam para o loopback): "
    "estes testes rodam pelo tests/python/test_datasus_standin.py"
)


def pytest_collection_modifyitems(config, items):
    # Never let these tests reach the real DATASUS servers.
    if not resolves_as(DATASUS_HOSTS):
        for item in items:
            item.add_marker(pytest.mark.skip(reason=OUTSIDE_NAMESPACE))


class StandIn:
    """The trees served by the primary DATASUS server and by the secondary
    one (ftp2), which a test fills before fetching."""

    def __init__(self, root: pathlib.Path):
        self.primary = root / "primary"
        self.secondary = root / "secondary"
        self.primary.mkdir(parents=True)
        self.secondary.mkdir()

    def publish(self, published, on_secondary: bool = False) -> pathlib.Path:
        tree = self.secondary if on_secondary else self.primary
        return standin_ftp.place(tree, published.path, published.content)

    def withdraw(self, published) -> None:
        (self.primary / published.path.lstrip("/")).unlink()

    def connections(self) -> int:
        """How many connections both servers have accepted so far."""
        logs = [self.primary.with_suffix(".log"), self.secondary.with_suffix(".log")]
        return sum(len(log.read_text(encoding="utf-8").splitlines()) for log in logs if log.exists())


@contextlib.contextmanager
def _serving(root: pathlib.Path, bytes_per_second=None, cut_short=()):
    standin = StandIn(root)
    primary = standin_ftp.serving(standin.primary, DATASUS_HOSTS["ftp.datasus.gov.br"], bytes_per_second, cut_short,
                                  standin.primary.with_suffix(".log"))
    secondary = standin_ftp.serving(standin.secondary, DATASUS_HOSTS["ftp2.datasus.gov.br"], bytes_per_second,
                                    cut_short, standin.secondary.with_suffix(".log"))
    with primary, secondary:
        yield standin


@pytest.fixture
def datasus(tmp_path):
    with _serving(tmp_path / "ftp") as standin:
        yield standin


@pytest.fixture
def slow_datasus(tmp_path):
    """The stand-in sending every download at 64 kB/s."""
    with _serving(tmp_path / "ftp", bytes_per_second=64 * 1024) as standin:
        yield standin


@pytest.fixture
def datasus_cutting_short(tmp_path):
    """Starts the stand-in whose downloads of the given server paths end
    halfway, reported complete, while SIZE announces the whole file."""
    with contextlib.ExitStack() as stack:
        yield lambda *paths: stack.enter_context(_serving(tmp_path / "ftp", cut_short=paths))
