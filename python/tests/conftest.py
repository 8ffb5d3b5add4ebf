# The module and the program under test: MV5_PYTHON_BUILD (the folder holding the built module)
# and MV5_BINARY, which .ci/python sets; the build-python/ of the tree by default. An empty
# MV5_PYTHON_BUILD tests the module that Python finds itself (the installed package's).
import os
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = os.environ.get("MV5_PYTHON_BUILD", str(ROOT / "build-python" / "python"))
BINARY = pathlib.Path(os.environ.get("MV5_BINARY", ROOT / "build-python" / "marvesk5"))
EXAMPLES = ROOT / "examples"
if BUILD:
    sys.path.insert(0, BUILD)


import shutil

import pytest


@pytest.fixture
def folder(tmp_path, monkeypatch):
    """A folder with the example configuration, key file and text, the current one."""
    for name in ("CONFIG.MV5", "keys.txt", "logbook.txt"):
        shutil.copy(EXAMPLES / name, tmp_path / name)
    monkeypatch.chdir(tmp_path)
    return tmp_path
