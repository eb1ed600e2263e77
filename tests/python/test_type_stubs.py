import os
import pathlib
import site
import subprocess
import sys

import zelnora


def test_stubs_describe_the_module(tmp_path):
    """mypy's stubtest compares every name, signature and default of the
    stub with the module Python imports."""
    module_dir = pathlib.Path(zelnora.__file__).parent
    environment = dict(os.environ)
    # The child must import this very module, whatever the working directory.
    environment["PYTHONPATH"] = os.pathsep.join(filter(None, [str(module_dir), environment.get("PYTHONPATH")]))
    if str(module_dir) not in [*site.getsitepackages(), site.getusersitepackages()]:
        # A build tree: the stub lies beside the module, outside any
        # installed stub package, so mypy is pointed at it.
        environment["MYPYPATH"] = str(module_dir)
    result = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "zelnora"],
        cwd=tmp_path,
        env=environment,
        capture_output=True,
        text=True,
        timeout=600,
    )
    assert result.returncode == 0, result.stdout + result.stderr
