"""OrvType for Python: what kind of file an input is, from its bytes alone.

>>> import orvtype
>>> result = orvtype.identify("slides.ppt")        # a path          # doctest: +SKIP
>>> result.hex, result.name, result.mime                              # doctest: +SKIP
('0xE308', 'PowerPoint 97 presentation', 'application/vnd.ms-powerpoint')
>>> orvtype.identify(data)            # bytes: always content, never a path   # doctest: +SKIP
>>> with open("slides.ppt", "rb") as f:                               # doctest: +SKIP
...     orvtype.identify(f)           # a binary file object, from where it stands

Every call is one call of the OrvType library (through ctypes, without the
GIL), which keeps no state and may be called from any number of threads.
"""

from __future__ import annotations

import errno
import functools
import io
import itertools
import os
import stat
import struct
import tempfile
import threading
from dataclasses import replace
from typing import IO, Any, BinaryIO, Iterable, List, Optional, Sequence, Tuple, Union

from . import _native
from ._types import NO_MATCH, Result, result_of

try:
    from ._version import __version__
except ImportError:  # a source tree that the package build has not run in
    __version__ = "0+unknown"

__all__ = [
    "__version__",
    "NO_MATCH",
    "Result",
    "Source",
    "identify",
    "identify_installed",
    "identify_many",
    "library_path",
    "types_path",
]

# A path, content (bytes-like) or a binary file object.
Source = Union[str, "os.PathLike[str]", "os.PathLike[bytes]", bytes, bytearray, memoryview, BinaryIO]

# A stream that cannot seek is read up to this many bytes into memory, and
# beyond it into an unlinked temporary file, so that memory stays bounded
# whatever the stream's length. Only the first 0x7FFFFFFF bytes are read: the
# library sees no more of any input.
SPILL_BOUND = 8 * 1024 * 1024
_CHUNK = 64 * 1024

_EMPTY = replace(result_of(NO_MATCH), error="empty")


def library_path() -> str:
    """The file the OrvType library was loaded from."""
    return _native.LIBRARY_PATH


def types_path() -> Optional[str]:
    """The types.json that the names come from, or None if none was found."""
    from . import _types

    return _types.TYPES_PATH


# ---------------------------------------------------------------------------
# The three input routes. Each answers (library answer, size known to be 0).


def _encode_path(path: Any) -> bytes:
    if os.name == "nt":
        # The library takes paths in the ANSI code page.
        text = os.fspath(path)
        encoded: bytes = text if isinstance(text, bytes) else text.encode("mbcs")
    else:
        encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError("embedded null byte")
    return encoded


def _ask_path(query: _native.Query, path: Any) -> Tuple[int, bool]:
    encoded = _encode_path(path)
    try:
        info = os.stat(encoded)
        if stat.S_ISREG(info.st_mode):
            answer = _native.ask_path(query, encoded)
            if answer == NO_MATCH and info.st_size != 0:
                # Raises the reason if the file cannot be read, so that such a
                # path is an error and not a silent 0xFFFF.
                with open(encoded, "rb"):
                    pass
            return answer, answer == NO_MATCH and info.st_size == 0
        if stat.S_ISDIR(info.st_mode):
            raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR))
        # A FIFO or a device: the library opens regular files only, so the
        # bytes are read here, as from any stream that cannot seek. (The
        # library is not even asked to try: its open of a FIFO would let a
        # writer start and then leave it without a reader.)
        with open(encoded, "rb") as stream:
            return _ask_unseekable(query, stream)
    except OSError as error:
        if error.filename is None or isinstance(error.filename, bytes):
            # Named as the caller named it.
            raise OSError(error.errno, error.strerror, os.fspath(path)) from None
        raise


class _ViewFile:
    """A read-only file object over a memoryview, without a copy."""

    def __init__(self, view: memoryview) -> None:
        self._view = view
        self._position = 0

    def tell(self) -> int:
        return self._position

    def seek(self, offset: int, whence: int = 0) -> int:
        base = (0, self._position, self._view.nbytes)[whence]
        self._position = max(base + offset, 0)
        return self._position

    def readinto(self, buffer: Any) -> int:
        destination = memoryview(buffer).cast("B")
        piece = self._view[self._position : self._position + destination.nbytes]
        destination[: piece.nbytes] = piece
        self._position += piece.nbytes
        return piece.nbytes


def _byte_view(content: Any) -> memoryview:
    view = memoryview(content)
    if view.format != "B" or view.ndim != 1:
        if not view.c_contiguous:
            view = memoryview(view.tobytes())
        view = view.cast("B")
    return view


def _ask_content(query: _native.Query, content: Any) -> Tuple[int, bool]:
    view = _byte_view(content)
    if view.nbytes > _native.MAX_BLOCK_CONTENT:
        # Too large for a memory block, whose size the library reads as a
        # signed 32-bit number: the callback presents the first 0x7FFFFFFF
        # bytes, as a file of the same bytes would.
        answer, _ = _native.ask_file_object(query, _ViewFile(view))
        return answer, False
    return _native.ask_buffer(query, view), view.nbytes == 0


def _seekable(file: Any) -> bool:
    probe = getattr(file, "seekable", None)
    if probe is not None:
        return bool(probe())
    return hasattr(file, "seek") and hasattr(file, "tell")


def _ask_file_object(query: _native.Query, file: Any) -> Tuple[int, bool]:
    if isinstance(file, io.TextIOBase):
        raise TypeError("orvtype: a binary file object is needed, not a text stream")
    if getattr(file, "closed", False):
        raise ValueError("I/O operation on closed file.")
    if _seekable(file):
        answer, size = _native.ask_file_object(query, file)
        return answer, size == 0
    return _ask_unseekable(query, file)


def _ask_unseekable(query: _native.Query, stream: Any) -> Tuple[int, bool]:
    """Reads a stream to its end (at most 0x7FFFFFFF bytes), in memory up to
    SPILL_BOUND and in an unlinked temporary file beyond, and identifies
    what it delivered."""
    held = bytearray()
    spill: Optional[IO[bytes]] = None
    total = 0
    try:
        while total < _native.MAX_POSITION:
            want = min(_CHUNK, _native.MAX_POSITION - total)
            data = stream.read(want)
            if data is None:
                raise BlockingIOError(errno.EAGAIN, "a non-blocking stream had no data to read")
            if not data:
                break
            if len(data) > want:
                data = data[:want]
            if spill is None and len(held) + len(data) > SPILL_BOUND:
                spill = tempfile.TemporaryFile()
                spill.write(held)
                held = bytearray()
            if spill is None:
                held += data
            else:
                spill.write(data)
            total += len(data)
        if spill is None:
            return _native.ask_buffer(query, memoryview(held)), total == 0
        spill.flush()
        spill.seek(0)
        answer, _ = _native.ask_file_object(query, spill)
        return answer, False
    finally:
        if spill is not None:
            spill.close()


def _ask(query: _native.Query, source: Any) -> Tuple[int, bool]:
    kind = type(source)
    if kind is str:
        return _ask_path(query, source)
    if kind is bytes or kind is bytearray or kind is memoryview:
        return _ask_content(query, source)
    if isinstance(source, os.PathLike):
        return _ask_path(query, source)
    if hasattr(source, "readinto") or hasattr(source, "read"):
        return _ask_file_object(query, source)
    try:
        return _ask_content(query, source)
    except TypeError:
        raise TypeError(
            "orvtype: a source is a path (str or os.PathLike), bytes-like content or a binary "
            f"file object, not {kind.__name__}"
        ) from None


# ---------------------------------------------------------------------------
# The public calls.


def identify(source: Source) -> Result:
    """Identifies one input and answers its :class:`Result`.

    ``source`` is one of:

    - a path, as ``str`` or ``os.PathLike``: the library opens the file
      itself. A path that cannot be read raises the ``OSError`` that says
      why (``FileNotFoundError``, ``IsADirectoryError``, ...);
    - bytes-like content (``bytes``, ``bytearray``, ``memoryview``, any
      object with the buffer protocol): copied into a memory block for the
      library. ``bytes`` are always content, never a path;
    - a binary file object. A seekable one is read through the library's
      callback mode, straight into the library's buffer, from where it
      stands: the document starts at its present position, and it is put
      back there afterwards. An exception that the object raises is raised
      again from this call. One that cannot seek (a pipe, a socket) is read
      to its end, in bounded memory (see ``SPILL_BOUND``).

    The result is false when nothing matched (code 0xFFFF); an empty input
    gives such a result with ``error == "empty"``.
    """
    answer, empty = _ask(_native.DEFAULT_QUERY, source)
    if answer == NO_MATCH and empty:
        return _EMPTY
    return result_of(answer)


@functools.lru_cache(maxsize=64)
def _query_of(codes: Tuple[int, ...]) -> _native.Query:
    if len(codes) > 0xFFFF:
        raise ValueError("orvtype: a request list holds at most 65535 type codes")
    try:
        records = struct.pack(f"<{2 * len(codes)}H", *itertools.chain.from_iterable((4, c) for c in codes))
    except struct.error:
        raise ValueError("orvtype: type codes are integers from 0 to 0xFFFF") from None
    return _native.Query(records)


def identify_installed(source: Source, codes: Iterable[int]) -> Optional[int]:
    """Checks an input against the caller's own type codes, in the caller's
    order of preference, and answers the position (from 0) of the first
    code that it matches, or ``None``.

    A code with variant 0 (``0xE300``) accepts any variant of its family;
    one with a variant (``0xE308``) only that variant. ``source`` is taken
    as by :func:`identify`.
    """
    query = _query_of(tuple(int(code) for code in codes))
    answer, _ = _ask(query, source)
    return None if answer == NO_MATCH else answer


def _error_text(error: OSError) -> str:
    if isinstance(error, IsADirectoryError):
        return "is a directory"
    return error.strerror or str(error)


def _identify_or_error(source: Source) -> Result:
    try:
        return identify(source)
    except OSError as error:
        return replace(result_of(NO_MATCH), error=_error_text(error))


# Measured on cached small files, one thread identifies about four times as
# many files per second as four: every library call hands the GIL over
# twice, and with several threads each hand-over waits for another thread to
# wake. Threads pay only where the calls wait for a disk (see the README).
DEFAULT_WORKERS = 1


def identify_many(sources: Iterable[Source], workers: Optional[int] = None) -> List[Result]:
    """Identifies many inputs, on ``workers`` threads, and answers their
    results in input order.

    Each input is taken as by :func:`identify`; one that cannot be read gives
    a false result whose ``error`` says why, and the batch goes on.

    ``workers=None`` (``DEFAULT_WORKERS``, 1) runs the batch on the calling
    thread, the fastest way for files in the page cache: there Python's own
    share of each call, under the GIL, outweighs what threads could run at
    once. Files that must first be read from a disk gain from a few threads
    (``workers=4``). A file object must not be handed in twice, nor used
    elsewhere meanwhile.
    """
    items: Sequence[Source] = sources if isinstance(sources, (list, tuple)) else list(sources)
    count = len(items)
    if workers is None:
        workers = DEFAULT_WORKERS
    elif workers < 1:
        raise ValueError("orvtype: workers must be 1 or more")
    workers = min(workers, count)
    if workers <= 1:
        return [_identify_or_error(source) for source in items]

    results: List[Optional[Result]] = [None] * count
    failures: List[BaseException] = []
    positions = itertools.count()

    def work() -> None:
        try:
            for k in positions:
                if k >= count or failures:
                    return
                results[k] = _identify_or_error(items[k])
        except BaseException as error:  # noqa: B902 - raised again on the calling thread
            failures.append(error)

    threads = [threading.Thread(target=work, name=f"orvtype-{k}", daemon=True) for k in range(workers)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if failures:
        raise failures[0]
    return results  # type: ignore[return-value]
