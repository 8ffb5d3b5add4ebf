# The type stub shipped beside the module says what the module holds, and every call says what it
# does.
import ast
import inspect
import pathlib
import re

import pytest

import marvesk5
from conftest import ROOT

STUB = pathlib.Path(marvesk5.__file__).with_name("marvesk5.pyi")


def stub_tree():
    return ast.parse(STUB.read_text())


def public(names):
    return {n for n in names if not n.startswith("_")}


def test_the_stub_lies_beside_the_module():
    assert STUB.is_file()


def test_the_stub_names_what_the_module_holds():
    tree = stub_tree()
    aliases = {t.id for node in tree.body if isinstance(node, ast.Assign) for t in node.targets}
    named = {node.name for node in tree.body if isinstance(node, (ast.ClassDef, ast.FunctionDef))}
    named |= {node.target.id for node in tree.body if isinstance(node, ast.AnnAssign)}
    module = public(n for n, v in vars(marvesk5).items() if not inspect.ismodule(v))
    assert public(named) == module
    assert aliases.isdisjoint(module)


def test_the_stub_gives_each_class_what_it_has():
    for node in stub_tree().body:
        if not isinstance(node, ast.ClassDef):
            continue
        cls = getattr(marvesk5, node.name)
        members = set()
        for item in node.body:
            if isinstance(item, ast.FunctionDef):
                members.add(item.name)
            elif isinstance(item, ast.AnnAssign):
                members.add(item.target.id)
            elif isinstance(item, ast.Assign):
                members |= {t.id for t in item.targets}
        if issubclass(cls, BaseException):
            members -= {"errno", "strerror", "filename"}  # only where also an OSError
        # What the stub names, the class has (or its instances have, for the plain records).
        fields = set(getattr(cls, "__dataclass_fields__", {}))
        instance = {"message", "code", "detail_kind", "detail", "reason", "file", "line",
                    "problems", "version", "header_hash", "keys_hash", "kind", "lines",
                    "first_line"}
        missing = {m for m in members
                   if not hasattr(cls, m) and m not in fields and m not in instance}
        assert missing == set(), node.name
        # What the class defines of its own, the stub names.
        if not issubclass(cls, BaseException) and not fields:
            own = public(vars(cls)) - {"name", "value"}
            if issubclass(cls, int):  # an enumeration: its members
                own = set(cls.__members__)
            assert own - members == set(), node.name


def documented(obj):
    doc = inspect.getdoc(obj) or ""
    # A binding's doc begins with its signature; what follows says what it does.
    lines = [line for line in doc.splitlines() if line.strip()]
    return any(not line.startswith(getattr(obj, "__name__", "?") + "(") for line in lines)


def calls():
    for name, value in sorted(vars(marvesk5).items()):
        if name.startswith("_") or inspect.ismodule(value):
            continue
        if inspect.isclass(value) or callable(value):
            yield name, value
        if inspect.isclass(value) and not issubclass(value, int):
            for member, attr in vars(value).items():
                if not member.startswith("_") and (callable(attr) or isinstance(attr, property)
                                                   or hasattr(attr, "__get__")):
                    yield f"{name}.{member}", getattr(value, member, attr)


@pytest.mark.parametrize("name, obj", list(calls()), ids=[name for name, _ in calls()])
def test_every_call_and_class_has_its_docstring(name, obj):
    if isinstance(obj, (int, str, bytes, tuple)):
        pytest.skip("a value")
    assert documented(obj), name


HEADER = ROOT / "include" / "marvesk5" / "marvesk5.h"


def header_enum(name):
    """The members of enum class name in the public header: kSettingsOpen = 10 as
    SETTINGS_OPEN, 10."""
    body = re.search(r"enum class " + name + r" : int \{(.*?)\};", HEADER.read_text(), re.S)
    members = {}
    for key, value in re.findall(r"\bk(\w+) = (\d+)", body.group(1)):
        members[re.sub(r"(?<=[a-z0-9])(?=[A-Z])", "_", key).upper()] = int(value)
    return members


@pytest.mark.skipif(not HEADER.is_file(), reason="no source tree")
@pytest.mark.parametrize("name", ["Code", "Verdict", "LossKind", "NoticeKind", "KeyWarningKind"])
def test_the_enumerations_are_those_of_the_library(name):
    assert {m.name: m.value for m in getattr(marvesk5, name)} == header_enum(name)
