import pathlib
import sys

# The shared test support (servers, fixtures, file writers) lives in tests/support.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))

from sample_files import shared_data  # noqa: E402, F401
