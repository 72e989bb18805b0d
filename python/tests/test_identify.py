"""identify() and identify_installed() on real files, through every input
route, held against the orvtype tool's answers; the failures of file
objects; where the package's parts come from."""

import array
import ctypes.util
import errno
import io
import json
import os
import shutil
import subprocess
import sys
import threading

import pytest

import orvtype
from conftest import (
    OWN_CORPUS,
    SAMPLES,
    SHARED_CORPUS,
    VENV,
    compare,
    files_under,
    run_tool,
    tool_json,
)

# Bytes before a document that a misplaced read would take for a GIF image.
PREFIX = b"GIF89a" + bytes(94)
assert len(PREFIX) == 100


def read(path):
    with open(path, "rb") as file:
        return file.read()


def route_path(path, tmp_path):
    return orvtype.identify(path)


def route_bytes(path, tmp_path):
    return orvtype.identify(read(path))


def route_open_file(path, tmp_path):
    with open(path, "rb") as file:
        result = orvtype.identify(file)
        assert file.tell() == 0
    return result


def route_bytes_io(path, tmp_path):
    stream = io.BytesIO(read(path))
    result = orvtype.identify(stream)
    assert stream.tell() == 0
    return result


def route_stream_at_offset(path, tmp_path):
    """The document 100 bytes into a file, the object standing there."""
    holder = tmp_path / "at-offset"
    holder.write_bytes(PREFIX + read(path))
    with open(holder, "rb") as file:
        file.seek(100)
        result = orvtype.identify(file)
        assert file.tell() == 100
    return result


ROUTES = {
    "path": route_path,
    "bytes": route_bytes,
    "open_file": route_open_file,
    "bytes_io": route_bytes_io,
    "stream_at_offset_100": route_stream_at_offset,
}
CORPORA = {"own": OWN_CORPUS, "shared": SHARED_CORPUS}


@pytest.mark.parametrize("route", ROUTES)
@pytest.mark.parametrize("corpus_name", CORPORA)
def test_every_corpus_file_answers_as_the_tool(corpus_name, route, expected, tmp_path):
    folder = CORPORA[corpus_name]
    if not os.path.isdir(folder):
        pytest.skip(f"{folder} is absent")
    files = files_under(folder)
    assert files
    differences = []
    for path in files:
        difference = compare(ROUTES[route](path, tmp_path), expected[path])
        if difference:
            differences.append(f"{path}: {difference}")
    assert not differences, "\n".join(differences)


def test_slides_ppt_is_powerpoint_97_by_every_route(tmp_path):
    slides = os.path.join(SAMPLES, "slides.ppt")
    for route in ROUTES.values():
        result = route(slides, tmp_path)
        assert result and result.code == 0xE308
        assert result.name == "PowerPoint 97 presentation"
        assert result.family == "PowerPoint presentation" and result.variant == "PowerPoint 97"
        assert result.mime == "application/vnd.ms-powerpoint" and result.extension == "ppt"
        assert result.evidence in ("signature", "structure")


def test_other_bytes_like_content_answers_as_bytes():
    data = read(os.path.join(SAMPLES, "slides.ppt"))
    want = orvtype.identify(data)
    assert orvtype.identify(bytearray(data)) == want
    assert orvtype.identify(memoryview(data)) == want
    assert orvtype.identify(memoryview(b"xx" + data)[2:]) == want
    assert orvtype.identify(array.array("B", data)) == want
    # A 2-byte item format, and a view that is not contiguous.
    assert orvtype.identify(array.array("H", data[: len(data) // 2 * 2])) == want
    padded = bytes(b for pair in zip(data, data) for b in pair)
    assert orvtype.identify(memoryview(padded)[::2]) == want


def test_bytes_are_content_never_a_path(tmp_path):
    png = os.path.join(SAMPLES, "orange.png")
    holder = tmp_path / "name-as-content"
    holder.write_bytes(os.fsencode(png))
    result = orvtype.identify(os.fsencode(png))
    assert compare(result, tool_json([str(holder)])[str(holder)]) is None
    assert result.code != orvtype.identify(png).code == 0x6800


def test_path_like_objects_are_paths():
    import pathlib

    png = os.path.join(SAMPLES, "orange.png")
    assert orvtype.identify(pathlib.Path(png)).code == 0x6800

    class BytesPath:
        def __fspath__(self):
            return os.fsencode(png)

    assert orvtype.identify(BytesPath()).code == 0x6800


def test_no_answer_is_false_and_says_why(tmp_path):
    empty = tmp_path / "empty"
    empty.write_bytes(b"")
    for result in (orvtype.identify(str(empty)), orvtype.identify(b""), orvtype.identify(io.BytesIO())):
        assert not result
        assert result.code == orvtype.NO_MATCH and result.hex == "0xFFFF"
        assert result.error == "empty"
        assert result.name is None and result.family is None
    assert orvtype.identify(os.path.join(SAMPLES, "orange.png"))


def test_a_path_that_cannot_be_read_raises_why(tmp_path):
    with pytest.raises(FileNotFoundError) as missing:
        orvtype.identify(str(tmp_path / "nothere.png"))
    assert missing.value.errno == errno.ENOENT
    assert missing.value.filename == str(tmp_path / "nothere.png")
    with pytest.raises(IsADirectoryError):
        orvtype.identify(str(tmp_path))
    with pytest.raises(FileNotFoundError):
        orvtype.identify("")
    with pytest.raises(ValueError, match="null byte"):
        orvtype.identify(os.path.join(SAMPLES, "orange.png") + "\0.txt")
    with pytest.raises(TypeError):
        orvtype.identify(12345)


def test_a_fifo_is_read_as_a_stream(tmp_path):
    # A writer that starts writing as soon as a reader has opened the FIFO
    # must find the reader that reads it: the library is never asked to open
    # a FIFO, which would take the writer's open and leave it with no reader.
    data = read(os.path.join(SAMPLES, "slides.ppt"))
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    for _ in range(20):
        answers = []

        def feed():
            try:
                with open(fifo, "wb") as writer:
                    writer.write(data)
            except BrokenPipeError:
                answers.append("the writer lost its reader")

        def identify():
            answers.append(orvtype.identify(str(fifo)).code)

        threads = [threading.Thread(target=feed, daemon=True), threading.Thread(target=identify, daemon=True)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(timeout=60)
        assert not any(thread.is_alive() for thread in threads), "the FIFO was left without a reader"
        assert answers == [0xE308]


def pipe_reader(data, buffering=-1):
    """A stream that cannot seek, fed by a thread."""
    read_end, write_end = os.pipe()

    def feed():
        with os.fdopen(write_end, "wb") as writer:
            try:
                writer.write(data)
            except BrokenPipeError:
                pass

    threading.Thread(target=feed, daemon=True).start()
    return os.fdopen(read_end, "rb", buffering=buffering)


@pytest.mark.parametrize("extra", [0, 9 * 1024 * 1024], ids=["in_memory", "spilled_to_a_file"])
@pytest.mark.parametrize("buffering", [-1, 0], ids=["buffered", "raw"])
def test_a_stream_that_cannot_seek_answers_as_the_file(extra, buffering, tmp_path):
    # Past the bound of what is held in memory the stream goes into a
    # temporary file; the answer is the tool's for the same bytes.
    sample = read(os.path.join(SAMPLES, "slides.ppt")) + bytes(extra)
    holder = tmp_path / "same-bytes"
    holder.write_bytes(sample)
    want = tool_json([str(holder)])[str(holder)]
    with pipe_reader(sample, buffering) as stream:
        assert not stream.seekable()
        assert compare(orvtype.identify(stream), want) is None


# ---------------------------------------------------------------------------
# A file object's own failures reach the caller; the library sees only a
# failed read.


class Boom(Exception):
    pass


class Failing(io.RawIOBase):
    """A seekable stream over bytes whose read (or seek) raises after some
    calls."""

    def __init__(self, data, fail_read_after=None, fail_seek_after=None, error=None):
        self.stream = io.BytesIO(data)
        self.reads = 0
        self.seeks = 0
        self.fail_read_after = fail_read_after
        self.fail_seek_after = fail_seek_after
        self.error = error or Boom("the device went away")

    def readable(self):
        return True

    def seekable(self):
        return True

    def tell(self):
        return self.stream.tell()

    def seek(self, offset, whence=0):
        self.seeks += 1
        if self.fail_seek_after is not None and self.seeks > self.fail_seek_after:
            raise self.error
        return self.stream.seek(offset, whence)

    def readinto(self, buffer):
        self.reads += 1
        if self.fail_read_after is not None and self.reads > self.fail_read_after:
            raise self.error
        return self.stream.readinto(buffer)


@pytest.mark.parametrize(
    "failing",
    [
        {"fail_read_after": 0},
        {"fail_read_after": 3},
        {"fail_seek_after": 0},
        {"fail_seek_after": 2},
        {"fail_read_after": 1, "error": KeyboardInterrupt()},
        {"fail_read_after": 1, "error": OSError(errno.EIO, "Input/output error")},
    ],
    ids=["first_read", "fourth_read", "first_seek", "third_seek", "keyboard_interrupt", "os_error"],
)
def test_an_exception_of_the_object_is_raised_again(failing):
    data = read(os.path.join(SAMPLES, "slides.ppt"))
    stream = Failing(data, **failing)
    with pytest.raises(type(stream.error)) as raised:
        orvtype.identify(stream)
    assert raised.value is stream.error
    # Nothing else was asked of the object after it failed, but to go back.
    assert stream.reads <= (failing.get("fail_read_after") or 0) + 1
    # The package works on after it.
    assert orvtype.identify(io.BytesIO(data)).code == 0xE308


def test_a_read_only_object_without_readinto():
    data = read(os.path.join(SAMPLES, "slides.ppt"))

    class ReadOnly:
        def __init__(self):
            self.stream = io.BytesIO(b"x" * 7 + data)
            self.stream.seek(7)

        def read(self, count=-1):
            return self.stream.read(count)

        def seek(self, offset, whence=0):
            return self.stream.seek(offset, whence)

        def tell(self):
            return self.stream.tell()

    source = ReadOnly()
    assert orvtype.identify(source).code == 0xE308
    assert source.tell() == 7


def test_the_position_is_restored_after_a_failure():
    data = read(os.path.join(SAMPLES, "slides.ppt"))
    stream = Failing(b"y" * 50 + data, fail_read_after=2)
    stream.stream.seek(50)
    with pytest.raises(Boom):
        orvtype.identify(stream)
    assert stream.stream.tell() == 50


def test_a_closed_file_and_a_text_stream_are_refused():
    with open(os.path.join(SAMPLES, "orange.png"), "rb") as file:
        pass
    with pytest.raises(ValueError, match="closed"):
        orvtype.identify(file)
    closed = io.BytesIO(b"GIF89a")
    closed.close()
    with pytest.raises(ValueError):
        orvtype.identify(closed)
    with open(os.path.join(SAMPLES, "notes.txt"), "r") as text:
        with pytest.raises(TypeError, match="binary"):
            orvtype.identify(text)


# ---------------------------------------------------------------------------
# identify_installed(), held against --requests.


def request_lists():
    """Every code of the table in its order, the same reversed, and a short
    list of families."""
    with open(orvtype.types_path(), "rb") as file:
        codes = [int(row["code"], 16) for row in json.load(file)["types"]]
    return {
        "table_order": codes,
        "reversed": codes[::-1],
        "families": [0xE300, 0x6100, 0x6800, 0x1B00, 0x1200],
    }


@pytest.mark.parametrize("name", ["table_order", "reversed", "families"])
def test_identify_installed_answers_as_the_tool_with_requests(name, corpus):
    codes = request_lists()[name]
    listed = ",".join(f"0x{code:04X}" for code in codes)
    want = tool_json(corpus, ["--requests", listed])
    differences = []
    for path in corpus:
        data = read(path)
        with open(path, "rb") as file:
            got = {
                "path": orvtype.identify_installed(path, codes),
                "bytes": orvtype.identify_installed(data, codes),
                "file": orvtype.identify_installed(file, codes),
            }
        for route, position in got.items():
            if position != want[path]["position"]:
                differences.append(f"{path} ({route}): {position} != {want[path]['position']}")
    assert not differences, "\n".join(differences)


def test_identify_installed_limits():
    png = os.path.join(SAMPLES, "orange.png")
    assert orvtype.identify_installed(png, []) is None
    assert orvtype.identify_installed(png, [0xE300]) is None
    assert orvtype.identify_installed(png, iter([0x6800])) == 0
    with pytest.raises(ValueError):
        orvtype.identify_installed(png, [0x10000])
    with pytest.raises(ValueError):
        orvtype.identify_installed(png, [-1])
    with pytest.raises(ValueError):
        orvtype.identify_installed(png, [0x6100] * 0x10000)


# ---------------------------------------------------------------------------
# The installed package.


def test_the_package_comes_from_the_environment_with_its_library_and_names():
    venv = os.path.realpath(VENV) + os.sep
    package = os.path.dirname(os.path.realpath(orvtype.__file__))
    assert package.startswith(venv), package
    assert os.path.realpath(orvtype.library_path()).startswith(package + os.sep)
    assert os.path.realpath(orvtype.types_path()) == os.path.join(package, "types.json")
    assert os.path.exists(os.path.join(package, "py.typed"))
    version = run_tool(["--version"]).stdout.decode().split()[-1]
    assert orvtype.__version__ == version


LIBRARY = os.environ.get("ORVTYPE_TEST_LIBRARY", "")
WHERE = ("import orvtype; r = orvtype.identify(%r); print(orvtype.library_path()); print(r.hex); "
         "print(r.evidence)" % os.path.join(SAMPLES, "orange.png"))


def run_python(script, environment, **options):
    environment = {k: v for k, v in environment.items() if v is not None}
    return subprocess.run([sys.executable, "-c", script], env=environment, capture_output=True,
                          text=True, **options)


@pytest.mark.skipif(not LIBRARY, reason="ORVTYPE_TEST_LIBRARY names no build library")
def test_orvtype_library_overrides_the_shipped_library(tmp_path):
    environment = dict(os.environ, ORVTYPE_LIBRARY=str(tmp_path / "liborvtype.so.0"))
    missing = run_python(WHERE, environment)
    assert missing.returncode != 0
    assert "ORVTYPE_LIBRARY" in missing.stderr
    environment["ORVTYPE_LIBRARY"] = LIBRARY
    found = run_python(WHERE, environment, check=True).stdout.split()
    assert os.path.realpath(found[0]) == os.path.realpath(LIBRARY)
    assert found[1] == "0x6800"


@pytest.mark.skipif(not LIBRARY, reason="ORVTYPE_TEST_LIBRARY names no build library")
def test_without_a_shipped_library_the_installed_one_is_loaded(tmp_path):
    # The package's modules alone, as a system package would install them
    # beside a library installed on its own.
    package = os.path.dirname(os.path.realpath(orvtype.__file__))
    copy = tmp_path / "orvtype"
    copy.mkdir()
    for name in os.listdir(package):
        if name.endswith(".py"):
            shutil.copyfile(os.path.join(package, name), copy / name)
    environment = dict(os.environ, PYTHONPATH=str(tmp_path), ORVTYPE_LIBRARY=None,
                       LD_LIBRARY_PATH=os.path.dirname(LIBRARY))
    found = run_python(WHERE, environment, check=True, cwd=str(tmp_path)).stdout.split()
    assert os.path.realpath(found[0]) == os.path.realpath(LIBRARY)
    assert found[1:] == ["0x6800", "signature"]  # the names from the table beside the library
    if ctypes.util.find_library("orvtype") is None:  # none installed on this system
        environment["LD_LIBRARY_PATH"] = str(tmp_path)
        failed = run_python(WHERE, environment, cwd=str(tmp_path))
        assert failed.returncode != 0 and "cannot load the OrvType library" in failed.stderr
