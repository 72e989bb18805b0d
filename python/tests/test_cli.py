"""python -m orvtype prints what the orvtype tool prints: the same standard
output and standard error, byte for byte, and the same exit status."""

import os
import subprocess
import sys

import pytest

from conftest import OWN_CORPUS, SAMPLES, SHARED_CORPUS, TOOL

SLIDES = os.path.join(SAMPLES, "slides.ppt")
PNG = os.path.join(SAMPLES, "orange.png")


def run_both(arguments, stdin=b"", cwd=None):
    tool = subprocess.run([TOOL, *arguments], input=stdin, capture_output=True, cwd=cwd)
    package = subprocess.run(
        [sys.executable, "-m", "orvtype", *arguments], input=stdin, capture_output=True, cwd=cwd
    )
    return tool, package


def assert_same(arguments, stdin=b"", cwd=None):
    tool, package = run_both(arguments, stdin, cwd)
    assert package.stdout.decode("utf-8", "replace") == tool.stdout.decode("utf-8", "replace")
    assert package.stderr.decode("utf-8", "replace") == tool.stderr.decode("utf-8", "replace")
    assert package.returncode == tool.returncode
    return tool


@pytest.fixture(scope="module")
def tree(tmp_path_factory):
    """Names and kinds of file that a walk and the output must get right:
    control characters and bytes that are not UTF-8 in names, links to a
    file, a folder and nothing, an empty file, nested folders."""
    root = tmp_path_factory.mktemp("tree")
    with open(PNG, "rb") as file:
        png = file.read()
    with open(SLIDES, "rb") as file:
        slides = file.read()
    (root / "b").mkdir()
    (root / "b" / "c").mkdir()
    (root / "b" / "c" / "deep.ppt").write_bytes(slides)
    (root / "a.png").write_bytes(png)
    (root / "empty").write_bytes(b"")
    (root / "text.txt").write_bytes(b"plain words\n")
    os.symlink(root / "a.png", root / "link-to-file")
    os.symlink(root / "b", root / "link-to-folder")
    os.symlink(root / "nowhere", root / "dangling")
    folder = os.fsencode(str(root))
    for name in (b"tab\there.png", b"quote\"and\\back.png", b"latin-\xe9.png", b"new\nline.png", b"del\x7f.png"):
        with open(os.path.join(folder, name), "wb") as file:
            file.write(png)
    return str(root)


CASES = {
    "plain": ["-r", "{own}"],
    "json": ["--json", "-r", "{own}", "{shared}"],
    "mime": ["--mime", "-r", "{shared}"],
    "memory": ["--mode", "memory", "--json", "-r", "{own}"],
    "callback": ["--mode=callback", "-r", "--json", "{shared}"],
    "requests_json": ["--requests", "0xE300,0x6100,0x6800,0x1200", "--json", "-r", "{own}"],
    "requests_unlisted_variant": ["--requests", "e308,6105,0x1400", "-r", "{own}", "{shared}"],
    "requests_mime": ["--mime", "--requests=1B00,0700", "-r", "{own}"],
    "jobs": ["-j4", "-r", "{own}"],
    "jobs_cluster": ["-rj", "3", "{samples}"],
    "tree": ["-r", "{tree}"],
    "tree_json": ["--json", "-r", "{tree}"],
    "tree_unwalked": ["{tree}", "{tree}/empty", "{tree}/dangling", "{tree}/link-to-file"],
    "missing": ["nothere.png", "{png}"],
    "missing_json": ["--json", "nothere.png", "{samples}"],
    "all_identified": ["{png}", "{slides}"],
    "after_double_dash": ["--", "-r", "{png}"],
    "unknown_option": ["--bogus", "{png}"],
    "unknown_letter": ["-x", "{png}"],
    "bad_jobs": ["-j", "0", "{png}"],
    "bad_mode": ["--mode", "tape", "{png}"],
    "bad_requests": ["--requests", "0xE300,zz", "{png}"],
    "flag_with_value": ["--json=yes", "{png}"],
    "value_missing": ["--requests"],
    "no_input": [],
    "null_and_dash": ["-0", "-"],
}


@pytest.mark.parametrize("case", CASES)
def test_the_same_output_as_the_tool(case, tree):
    if "{shared}" in CASES[case] and not os.path.isdir(SHARED_CORPUS):
        pytest.skip(f"{SHARED_CORPUS} is absent")
    places = {"own": OWN_CORPUS, "shared": SHARED_CORPUS, "samples": SAMPLES, "tree": tree,
              "png": PNG, "slides": SLIDES}
    arguments = [argument.format(**places) for argument in CASES[case]]
    assert_same(arguments)


@pytest.mark.parametrize("mode", ["file", "memory", "callback"])
@pytest.mark.parametrize("json_output", [False, True], ids=["plain", "json"])
def test_standard_input(mode, json_output):
    with open(SLIDES, "rb") as file:
        slides = file.read()
    arguments = ["--mode", mode, "-", PNG] + (["--json"] if json_output else [])
    for data in (slides, b"", b"\x00" * 70000):
        assert_same(arguments, stdin=data)


def test_names_from_standard_input(tree):
    names = b"\0".join(os.fsencode(os.path.join(tree, name)) for name in sorted(os.listdir(tree)))
    assert_same(["-0", "--json"], stdin=names + b"\0\0")
    assert_same(["-0r", "--mime", PNG], stdin=os.fsencode(tree))


def test_help_and_version():
    tool, package = run_both(["--version"])
    assert package.stdout == tool.stdout and package.returncode == 0
    help_text = subprocess.run([sys.executable, "-m", "orvtype", "--help"], capture_output=True, text=True)
    assert help_text.returncode == 0 and "Usage:" in help_text.stdout
