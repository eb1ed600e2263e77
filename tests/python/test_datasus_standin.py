"""Runs the stand-in DATASUS tests (tests/datasus_standin) in a private
network and mount namespace where the DATASUS host names resolve to local
FTP servers, so that the unmodified engine fetches real DATASUS paths and
no test can reach the real servers."""

import os
import pathlib
import sys

import pytest

import isolated_network

TESTS = pathlib.Path(__file__).resolve().parents[1]


def test_engine_against_a_stand_in_datasus():
    reason = isolated_network.unavailable_reason()
    if reason is not None:
        pytest.skip(reason)
    command = [sys.executable, "-m", "pytest", "-q", "-rs", "-p", "no:cacheprovider", str(TESTS / "datasus_standin")]
    environment = dict(os.environ, PYTHONPATH=str(TESTS / "support"))
    # A fetch that no longer reacts to cancellation would otherwise hang the run.
    result = isolated_network.run_isolated(
        command, isolated_network.DATASUS_HOSTS, capture_output=True, text=True, env=environment, timeout=600
    )
    assert result.returncode == 0, result.stdout + result.stderr
    assert "fora do namespace isolado" not in result.stdout, result.stdout
