"""What the package's tests share: the real files, and the orvtype tool's
answers for them, which every route of the package must equal.

Run by CTest in a fresh virtual environment that has the wheel installed
(python/CMakeLists.txt), with
  ORVTYPE_TEST_TOOL        the orvtype tool of the same build
  ORVTYPE_TEST_SOURCE_DIR  the source tree (tests/corpus, and ../shared/corpus beside it)
  ORVTYPE_TEST_VENV        the environment, which the package must come from
"""

import json
import os
import subprocess
import sys
from typing import Dict, List, Optional, Sequence

import pytest

TOOL = os.environ.get("ORVTYPE_TEST_TOOL", "")
SOURCE_DIR = os.environ.get("ORVTYPE_TEST_SOURCE_DIR", "")
VENV = os.environ.get("ORVTYPE_TEST_VENV", "")

if not (TOOL and SOURCE_DIR):
    pytest.exit("run by CTest: ORVTYPE_TEST_TOOL and ORVTYPE_TEST_SOURCE_DIR are not set", 2)

OWN_CORPUS = os.path.join(SOURCE_DIR, "tests", "corpus", "files")
SHARED_CORPUS = os.path.normpath(os.path.join(SOURCE_DIR, os.pardir, "shared", "corpus"))
SAMPLES = os.path.join(SOURCE_DIR, "samples")

# The fields that the package's Result shares with the tool's --json object.
FIELDS = ("code", "family", "variant", "name", "mime", "extension")


def files_under(folder: str) -> List[str]:
    found = []
    for root, folders, names in os.walk(folder):
        folders.sort()
        for name in sorted(names):
            path = os.path.join(root, name)
            if os.path.isfile(path) and not os.path.islink(path):
                found.append(path)
    return found


def corpus_files() -> List[str]:
    """Every file of tests/corpus, and of ../shared/corpus when it is there."""
    files = files_under(OWN_CORPUS)
    if os.path.isdir(SHARED_CORPUS):
        files += files_under(SHARED_CORPUS)
    return files


def run_tool(arguments: Sequence[str], **options) -> subprocess.CompletedProcess:
    return subprocess.run([TOOL, *arguments], capture_output=True, **options)


def tool_json(paths: Sequence[str], extra: Sequence[str] = ()) -> Dict[str, dict]:
    """The tool's --json object for each path."""
    answers: Dict[str, dict] = {}
    for start in range(0, len(paths), 500):
        chunk = list(paths[start : start + 500])
        done = run_tool(["--json", *extra, "--", *chunk])
        assert done.returncode in (0, 1), done.stderr
        lines = done.stdout.decode("utf-8").splitlines()
        assert len(lines) == len(chunk)
        for path, line in zip(chunk, lines):
            answer = json.loads(line)
            assert answer["path"] == path
            answers[path] = answer
    return answers


_listed: Dict[str, dict] = {}


def listed_types() -> Dict[str, dict]:
    """The rows of `orvtype --list --json`, the table of types, by code."""
    if not _listed:
        done = run_tool(["--list", "--json"])
        assert done.returncode == 0, done.stderr
        for row in json.loads(done.stdout)["types"]:
            _listed[row["code"]] = row
    return _listed


def compare(result, expected: dict) -> Optional[str]:
    """None when a Result says what the tool said, else what differs. Where
    the tool's answer carries no evidence, the evidence is the table's for
    the code the tool answered."""
    got = {name: getattr(result, name) for name in FIELDS + ("evidence",)}
    got["code"] = f"0x{result.code:04X}"
    want = {name: expected[name] for name in FIELDS}
    if "evidence" in expected:
        want["evidence"] = expected["evidence"]
    else:
        row = listed_types().get(expected["code"])
        want["evidence"] = row["evidence"] if row else None
    return None if got == want else f"package {got} != tool {want}"


@pytest.fixture(scope="session")
def corpus() -> List[str]:
    files = corpus_files()
    assert files, f"no files under {OWN_CORPUS}"
    return files


@pytest.fixture(scope="session")
def expected(corpus) -> Dict[str, dict]:
    return tool_json(corpus)


@pytest.fixture(scope="session")
def shared_corpus_present() -> bool:
    return os.path.isdir(SHARED_CORPUS)


def pytest_report_header(config):
    shared = SHARED_CORPUS if os.path.isdir(SHARED_CORPUS) else "absent, skipped"
    return [f"orvtype tool: {TOOL}", f"shared corpus: {shared}", f"python: {sys.executable}"]
