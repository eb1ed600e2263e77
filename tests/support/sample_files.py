"""The real DATASUS sample files kept beside the project (../shared/data),
and the pytest fixture that hands their folder to a test."""

import pathlib

import pytest

SHARED_DATA = pathlib.Path(__file__).resolve().parents[2].parent / "shared" / "data"


@pytest.fixture
def shared_data():
    """Folder of the real DATASUS sample files; skips when it is absent."""
    if not SHARED_DATA.is_dir():
        pytest.skip("../shared/data não está disponível")
    return SHARED_DATA
