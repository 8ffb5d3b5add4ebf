# The module and the program under test: MV5_PYTHON_BUILD (the folder holding the built module)
# and MV5_BINARY, which .ci/python sets; the build-python/ of the tree by default.
import os
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("MV5_PYTHON_BUILD", ROOT / "build-python" / "python"))
BINARY = pathlib.Path(os.environ.get("MV5_BINARY", ROOT / "build-python" / "marvesk5"))
EXAMPLES = ROOT / "examples"
sys.path.insert(0, str(BUILD))
