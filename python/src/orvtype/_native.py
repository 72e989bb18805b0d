"""The library's C ABI through ctypes: finding the shared library, the two
entry points, memory blocks and the client callback.

Nothing here raises across the C boundary: the callback catches whatever the
client object raises, answers the library a failure, and the exception is
raised again once the library has returned.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import io
import itertools
import os
import sys
from typing import Any, Dict, Iterator, Optional, Tuple

NO_MATCH = 0xFFFF

# Positions in the library are signed 32-bit: it sees at most the first
# 0x7FFFFFFF bytes of any input.
MAX_POSITION = 0x7FFFFFFF
# A memory block holds the content and one end byte, and its size is read as
# a signed 32-bit value; larger content goes through the callback instead.
MAX_BLOCK_CONTENT = MAX_POSITION - 1

OP_OPEN = 1
OP_READ = 2
OP_SEEK = 4
OP_CLOSE = 5

GMEM_MOVEABLE = 0x0002
GMEM_ZEROINIT = 0x0040

_WINDOWS = os.name == "nt"

_LIBRARY_NAMES: Tuple[str, ...]
if _WINDOWS:
    _LIBRARY_NAMES = ("orvtype.dll",)
elif sys.platform == "darwin":
    _LIBRARY_NAMES = ("liborvtype.0.dylib", "liborvtype.dylib")
else:
    _LIBRARY_NAMES = ("liborvtype.so.0", "liborvtype.so")

_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))


def _candidates() -> Iterator[str]:
    """Where the library is looked for, in order: ORVTYPE_LIBRARY alone if it
    is set; else the copy shipped inside the package; else the system's
    own search (the loader's path, then ldconfig's list)."""
    override = os.environ.get("ORVTYPE_LIBRARY")
    if override:
        yield override
        return
    shipped = [os.path.join(_PACKAGE_DIR, name) for name in _LIBRARY_NAMES]
    found = [path for path in shipped if os.path.exists(path)]
    if found:
        yield found[0]
        return
    yield from _LIBRARY_NAMES
    located = ctypes.util.find_library("orvtype")
    if located and located not in _LIBRARY_NAMES:
        yield located


def _load() -> "tuple[ctypes.CDLL, str]":
    loader = ctypes.WinDLL if _WINDOWS else ctypes.CDLL  # type: ignore[attr-defined]
    errors = []
    for candidate in _candidates():
        try:
            library = loader(candidate)
        except OSError as error:
            errors.append(f"{candidate}: {error}")
            continue
        return library, _path_of(library, candidate)
    where = "; ".join(errors)
    raise ImportError(
        "orvtype: cannot load the OrvType library (" + where + "). Set ORVTYPE_LIBRARY to the "
        "path of liborvtype.so (orvtype.dll on Windows), or install the library."
    )


def _path_of(library: ctypes.CDLL, fallback: str) -> str:
    """The file the library was loaded from, where the system tells."""
    if not _WINDOWS:
        try:
            info = _DlInfo()
            dladdr = ctypes.CDLL(None).dladdr
            dladdr.argtypes = [ctypes.c_void_p, ctypes.POINTER(_DlInfo)]
            address = ctypes.cast(library.ORVGetFileType, ctypes.c_void_p)
            if dladdr(address, ctypes.byref(info)) and info.dli_fname:
                return os.path.abspath(os.fsdecode(info.dli_fname))
        except (AttributeError, OSError):
            pass
    return os.path.abspath(fallback) if os.path.exists(fallback) else fallback


class _DlInfo(ctypes.Structure):
    _fields_ = [
        ("dli_fname", ctypes.c_char_p),
        ("dli_fbase", ctypes.c_void_p),
        ("dli_sname", ctypes.c_char_p),
        ("dli_saddr", ctypes.c_void_p),
    ]


_library, LIBRARY_PATH = _load()

_FUNCTION_TYPE = ctypes.WINFUNCTYPE if _WINDOWS else ctypes.CFUNCTYPE  # type: ignore[attr-defined]
# intptr_t (*)(intptr_t handle, int32_t op, void* buffer, int32_t count)
CALLBACK_TYPE = _FUNCTION_TYPE(
    ctypes.c_ssize_t, ctypes.c_ssize_t, ctypes.c_int32, ctypes.c_void_p, ctypes.c_int32
)

# The callback argument is declared as a plain pointer, so that None passes
# as no callback and the one callback object below passes as its address.
get_file_type = _library.ORVGetFileType
get_file_type.argtypes = [ctypes.c_ssize_t, ctypes.c_char_p, ctypes.c_ssize_t, ctypes.c_void_p]
get_file_type.restype = ctypes.c_uint16

get_file_type_installed = _library.ORVGetFileTypeInstalled
get_file_type_installed.argtypes = [
    ctypes.c_ssize_t,
    ctypes.c_char_p,
    ctypes.c_char_p,  # the request records, as bytes
    ctypes.c_int32,
    ctypes.c_ssize_t,
    ctypes.c_void_p,
]
get_file_type_installed.restype = ctypes.c_uint16

# The memory services: the system's on Windows, the library's own elsewhere
# (a block handed to the library must come from the library's GlobalAlloc).
_memory = ctypes.WinDLL("kernel32") if _WINDOWS else _library  # type: ignore[attr-defined]
_global_alloc = _memory.GlobalAlloc
_global_alloc.argtypes = [ctypes.c_uint, ctypes.c_size_t]
_global_alloc.restype = ctypes.c_void_p
_global_lock = _memory.GlobalLock
_global_lock.argtypes = [ctypes.c_void_p]
_global_lock.restype = ctypes.c_void_p
_global_unlock = _memory.GlobalUnlock
_global_unlock.argtypes = [ctypes.c_void_p]
_global_unlock.restype = ctypes.c_int
_global_free = _memory.GlobalFree
_global_free.argtypes = [ctypes.c_void_p]
_global_free.restype = ctypes.c_void_p


class Query:
    """What one call asks: the library's own list, or a request list of the
    caller's codes (4-byte records, little-endian)."""

    __slots__ = ("requests", "length")

    def __init__(self, requests: Optional[bytes] = None) -> None:
        self.requests = requests
        self.length = len(requests) if requests is not None else 0

    def ask(self, path: Optional[bytes], memory: int, callback: Optional[int]) -> int:
        if self.requests is None:
            return int(get_file_type(0, path, memory, callback))
        return int(get_file_type_installed(0, path, self.requests, self.length, memory, callback))


DEFAULT_QUERY = Query()


def ask_path(query: Query, path: bytes) -> int:
    return query.ask(path, 0, None)


def ask_buffer(query: Query, view: memoryview) -> int:
    """Identifies bytes through a movable memory block: the content, one
    nonzero end byte, nothing after it."""
    size = view.nbytes
    block = _global_alloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size + 1)
    if not block:
        raise MemoryError("orvtype: GlobalAlloc failed")
    try:
        address = _global_lock(block)
        if not address:
            raise MemoryError("orvtype: GlobalLock failed")
        try:
            if size:
                if type(view.obj) is bytes and view.contiguous and view.nbytes == len(view.obj):
                    ctypes.memmove(address, view.obj, size)  # without the GIL
                else:
                    destination = (ctypes.c_char * size).from_address(address)
                    memoryview(destination).cast("B")[:] = view
            ctypes.c_ubyte.from_address(address + size).value = 0xFF  # the end byte
        finally:
            _global_unlock(block)
        return query.ask(None, block, None)
    finally:
        _global_free(block)


# ---------------------------------------------------------------------------
# The client callback over a Python binary file object.
#
# One callback object serves every call of every thread: it is made once and
# lives as long as the module, so the library can never call a collected one.
# Each call registers its source under a key of its own, which the library
# hands back to the callback as the handle.


class _Source:
    """A seekable binary file object as the library sees it: positions count
    from where the object stood when the call began."""

    __slots__ = ("file", "start", "position", "at", "size", "error", "readinto", "read")

    def __init__(self, file: Any, start: int) -> None:
        self.file = file
        self.start = start  # the object's position at the start of the call
        self.position = 0  # the library's position, from start
        self.at = start  # where the object stands now
        self.size = -1  # learned on the first seek from the end
        self.error: Optional[BaseException] = None
        self.readinto: Any = getattr(file, "readinto", None)
        self.read: Any = None if self.readinto is not None else file.read

    def serve_read(self, address: int, count: int) -> int:
        if count <= 0:
            return 0
        position = self.position
        if position >= MAX_POSITION:
            return 0
        if count > MAX_POSITION - position:
            count = MAX_POSITION - position
        target = self.start + position
        if self.at != target:
            self.at = -1  # unknown until the object has answered
            self.file.seek(target)
        else:
            self.at = -1
        done = 0
        if self.readinto is not None:
            # Straight into the library's buffer; a short read is followed by
            # more until the count or the end.
            kind = _ARRAY_TYPES.get(count)
            if kind is None:
                kind = ctypes.c_char * count
                if count <= 4096:
                    _ARRAY_TYPES[count] = kind
            got = self.readinto(kind.from_address(address))
            while got:  # 0 at the end (None: a non-blocking object had nothing)
                # An object that claims more than it was asked for delivered
                # what was asked for, no more.
                done += min(int(got), count - done)
                if done >= count:
                    break
                got = self.readinto((ctypes.c_char * (count - done)).from_address(address + done))
        else:
            while done < count:
                data = self.read(count - done)
                if not data:
                    break
                data = data[: count - done]
                ctypes.memmove(address + done, data, len(data))
                done += len(data)
        self.position = position + done
        self.at = target + done
        return done

    def serve_seek(self, offset: int, origin: int) -> int:
        if origin == 0:
            target = offset
        elif origin == 1:
            target = self.position + offset
        elif origin == 2:
            if self.size < 0:
                self.at = -1
                end = self.file.seek(0, io.SEEK_END)
                self.at = end
                self.size = min(max(end - self.start, 0), MAX_POSITION)
            target = self.size + offset
        else:
            return -1
        if target < 0 or target > MAX_POSITION:
            return -1
        self.position = target
        return target


# The buffer types of the usual read sizes, made once.
_ARRAY_TYPES: Dict[int, Any] = {}

_sources: Dict[int, _Source] = {}
_keys = itertools.count(1)


def _serve(handle: int, op: int, buffer: Optional[int], count: int) -> int:
    source = _sources.get(handle)
    if source is None or source.error is not None:
        return -1
    try:
        if op == OP_READ:
            return source.serve_read(buffer, count) if buffer else -1
        if op == OP_SEEK:
            return source.serve_seek(_int32_at(buffer).value, count) if buffer else -1
        if op == OP_OPEN:
            return handle
        if op == OP_CLOSE:
            return 0
        return -1
    except BaseException as error:  # noqa: B902 - nothing may cross into the library
        source.error = error
        return -1


_int32_at = ctypes.c_int32.from_address
_SERVE = CALLBACK_TYPE(_serve)
_SERVE_ADDRESS = ctypes.cast(_SERVE, ctypes.c_void_p).value


def ask_file_object(query: Query, file: Any) -> "tuple[int, int]":
    """Identifies a seekable binary file object through the callback mode,
    from its present position, and puts it back there afterwards. Answers
    the library's answer and the size it saw (-1 if it asked for none)."""
    start = file.tell()
    source = _Source(file, start)
    key = next(_keys)
    _sources[key] = source
    try:
        answer = query.ask(None, key, _SERVE_ADDRESS)
    finally:
        del _sources[key]
        if source.at != start:
            try:
                file.seek(start)
            except BaseException as failure:  # noqa: B902
                if source.error is None:
                    source.error = failure
    if source.error is not None:
        raised = source.error
        source.error = None  # no cycle from the source to the traceback
        raise raised
    return answer, source.size
