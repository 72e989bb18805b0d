"""Threads: the library is called without the GIL and calls back into Python
from the calling thread; each call keeps to its own source."""

import io
import os
import threading

import pytest

import orvtype
from conftest import SAMPLES, compare

THREADS = 8
ROUNDS = 150


def run_threads(work):
    """Runs work(k) on THREADS threads started together; answers what each
    raised (None for none)."""
    start = threading.Barrier(THREADS)
    failures = [None] * THREADS

    def body(k):
        try:
            start.wait(timeout=60)
            work(k)
        except BaseException as error:  # noqa: B902 - reported by the test
            failures[k] = error

    threads = [threading.Thread(target=body, args=(k,)) for k in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=300)
        assert not thread.is_alive()
    return failures


@pytest.fixture(scope="module")
def shared_file():
    """A compound document: its detection seeks and reads many times."""
    path = os.path.join(SAMPLES, "slides.ppt")
    with open(path, "rb") as file:
        return path, file.read()


def test_threads_on_copies_of_one_file(shared_file, expected_slides):
    path, data = shared_file
    routes = [
        lambda k: orvtype.identify(bytes(data)),
        lambda k: orvtype.identify(io.BytesIO(data)),
        lambda k: identify_open_file(path),
        lambda k: orvtype.identify(with_offset(data, 13 * k)),
    ]

    def work(k):
        for round_ in range(ROUNDS):
            result = routes[(k + round_) % len(routes)](k)
            assert compare(result, expected_slides) is None, result

    assert run_threads(work) == [None] * THREADS


def identify_open_file(path):
    with open(path, "rb") as file:
        return orvtype.identify(file)


def with_offset(data, offset):
    stream = io.BytesIO(b"\xff" * offset + data)
    stream.seek(offset)
    return stream


class Exploding(io.RawIOBase):
    def __init__(self, data, after):
        self.stream = io.BytesIO(data)
        self.after = after
        self.error = RuntimeError(f"exploded after {after} reads")

    def readable(self):
        return True

    def seekable(self):
        return True

    def tell(self):
        return self.stream.tell()

    def seek(self, offset, whence=0):
        return self.stream.seek(offset, whence)

    def readinto(self, buffer):
        self.after -= 1
        if self.after < 0:
            raise self.error
        return self.stream.readinto(buffer)


def test_a_failing_object_fails_only_its_own_call(shared_file, expected_slides):
    _, data = shared_file

    def work(k):
        for round_ in range(ROUNDS):
            if k % 2:
                stream = Exploding(data, after=round_ % 5)
                with pytest.raises(RuntimeError) as raised:
                    orvtype.identify(stream)
                assert raised.value is stream.error
            else:
                assert compare(orvtype.identify(io.BytesIO(data)), expected_slides) is None

    assert run_threads(work) == [None] * THREADS


def test_identify_many_on_threads_answers_in_order(corpus, expected):
    for workers in (1, 3, THREADS):
        results = orvtype.identify_many(corpus, workers=workers)
        differences = [
            f"{path}: {compare(result, expected[path])}"
            for path, result in zip(corpus, results)
            if compare(result, expected[path])
        ]
        assert len(results) == len(corpus)
        assert not differences, "\n".join(differences)


def test_identify_many_reports_unreadable_inputs_and_goes_on(tmp_path):
    png = os.path.join(SAMPLES, "orange.png")
    results = orvtype.identify_many([png, str(tmp_path / "nothere"), str(tmp_path), b"", png], workers=2)
    assert [r.code for r in results] == [0x6800, 0xFFFF, 0xFFFF, 0xFFFF, 0x6800]
    assert [r.error for r in results] == [None, "No such file or directory", "is a directory", "empty", None]
    with pytest.raises(TypeError):
        orvtype.identify_many([png, 42], workers=2)
    with pytest.raises(ValueError):
        orvtype.identify_many([png], workers=0)
    assert orvtype.identify_many([]) == []


@pytest.fixture(scope="module")
def expected_slides():
    from conftest import tool_json

    path = os.path.join(SAMPLES, "slides.ppt")
    return tool_json([path])[path]
