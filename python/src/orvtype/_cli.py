"""``python -m orvtype``: prints what the ``orvtype`` tool prints, line for
line, with the same exit status, for the options it takes."""

from __future__ import annotations

import os
import stat
import sys
import threading
from typing import BinaryIO, List, Optional, Sequence, Tuple

from . import __version__, _ask_content, _ask_unseekable, _native
from ._types import NO_MATCH, TYPE_ROWS, result_of

USAGE = """Usage: python3 -m orvtype [OPTION]... PATH...
Tell what kind of file each PATH is, from its bytes alone, as the orvtype tool
does (through the Python package).

Each input gets one line, in the order given: the path, the type code and a
readable name, marked '(weak: ...)' where the type's rule accepts much other
data. An input that matched nothing says 'unidentified'; one that could not be
read says 'cannot read' and why. PATH '-' reads standard input.

  -r, --recursive      walk directories (symbolic links to directories are
                       not followed)
  -j, --jobs N         identify in N threads (default: 1, the fastest for
                       files in the page cache); the output stays in input
                       order
  -0, --null           read NUL-separated paths from standard input, as
                       'find -print0' writes them
      --mode MODE      hand files to the library as a path (file, the
                       default), as bytes in a memory block (memory) or as a
                       file object through the callback (callback)
      --requests LIST  check against these type codes, in order of
                       preference (e.g. 0xE300,0x6100), and print the
                       position of the first that matches
      --mime           print MIME types instead of names
      --json           print one JSON object per input
  -h, --help           print this help, and stop
      --version        print the version, and stop

Exit status, the highest that applies:
  0  every input was identified
  1  some input was read and matched nothing (0xFFFF unidentified)
  2  the command line was not understood
  3  some input could not be read (0xFFFF cannot read)
  4  the output could not be written
"""

_MAX_JOBS = 1024
_MAX_REQUESTS = 0xFFFF
_UNIDENTIFIED = "unidentified"
_UNKNOWN_MIME = "application/octet-stream"


class UsageError(Exception):
    pass


class Options:
    def __init__(self) -> None:
        self.help = False
        self.version = False
        self.json = False
        self.mime = False
        self.recursive = False
        self.names_from_stdin = False
        self.jobs = 1
        self.mode = "file"
        self.requests: Optional[List[int]] = None
        self.paths: List[bytes] = []


def _parse_jobs(text: str) -> int:
    if text.isdigit() and text.isascii():
        value = int(text)
        if 1 <= value <= _MAX_JOBS:
            return value
    raise UsageError(f"-j wants a number of threads from 1 to {_MAX_JOBS}, not '{text}'")


def _parse_mode(text: str) -> str:
    if text in ("file", "memory", "callback"):
        return text
    raise UsageError(f"--mode wants file, memory or callback, not '{text}'")


def _parse_code(text: str) -> Optional[int]:
    if len(text) > 2 and text[0] == "0" and text[1] in "xX":
        text = text[2:]
    if not text or len(text) > 4 or any(c not in "0123456789abcdefABCDEF" for c in text):
        return None
    return int(text, 16)


def _parse_requests(text: str) -> List[int]:
    codes = []
    for item in text.split(","):
        code = _parse_code(item)
        if code is None:
            raise UsageError(
                f"--requests wants type codes such as 0xE300,0x6100, and '{item}' is not one"
            )
        codes.append(code)
        if len(codes) > _MAX_REQUESTS:
            raise UsageError("--requests takes at most 65535 type codes")
    return codes


def parse(argv: Sequence[str]) -> Options:
    """The tool's command line, for the options this program takes."""
    options = Options()
    ended = False
    k = 0
    while k < len(argv):
        arg = argv[k]
        k += 1
        if ended or arg == "-" or len(arg) < 2 or arg[0] != "-":
            options.paths.append(os.fsencode(arg))
            continue
        if arg == "--":
            ended = True
            continue
        if arg.startswith("--"):
            name, equals, value = arg[2:].partition("=")
            flags = {
                "help": "help",
                "version": "version",
                "json": "json",
                "mime": "mime",
                "recursive": "recursive",
                "null": "names_from_stdin",
            }
            if name in flags:
                if equals:
                    raise UsageError(f"option '--{name}' takes no value")
                setattr(options, flags[name], True)
                continue
            if name not in ("jobs", "mode", "requests"):
                raise UsageError(f"unknown option '{arg}'")
            if not equals:
                if k >= len(argv):
                    raise UsageError(f"option '--{name}' wants a value")
                value = argv[k]
                k += 1
            if name == "jobs":
                options.jobs = _parse_jobs(value)
            elif name == "mode":
                options.mode = _parse_mode(value)
            else:
                options.requests = _parse_requests(value)
            continue
        at = 1
        while at < len(arg):
            letter = arg[at]
            at += 1
            if letter == "r":
                options.recursive = True
            elif letter == "0":
                options.names_from_stdin = True
            elif letter == "h":
                options.help = True
            elif letter == "j":
                value = arg[at:]
                if not value:
                    if k >= len(argv):
                        raise UsageError("option '-j' wants a number of threads")
                    value = argv[k]
                    k += 1
                options.jobs = _parse_jobs(value)
                break
            else:
                raise UsageError(f"unknown option '-{letter}'")
    if options.help or options.version:
        return options
    if options.names_from_stdin:
        if b"-" in options.paths:
            raise UsageError(
                "with -0 standard input holds the names, so '-' cannot be an input too"
            )
    elif not options.paths:
        raise UsageError("no input given")
    return options


# ---------------------------------------------------------------------------
# Inputs, as the tool lists them.

_PATH, _STDIN, _FAILED = range(3)
Input = Tuple[int, bytes, Optional[str]]  # kind, path as printed, error


def _walk(folder: bytes, ancestors: List[Tuple[int, int]], inputs: List[Input]) -> None:
    try:
        names = sorted(entry for entry in os.listdir(folder))
    except OSError as error:
        inputs.append((_FAILED, folder, error.strerror))
        return
    for name in names:
        path = folder + name if folder.endswith(b"/") else folder + b"/" + name
        try:
            info = os.lstat(path)
        except OSError as error:
            inputs.append((_FAILED, path, error.strerror))
            continue
        if stat.S_ISLNK(info.st_mode):
            # A link is identified when it leads to a regular file; a link to a
            # folder is not followed, a dangling link reports itself.
            try:
                target = os.stat(path)
            except OSError as error:
                inputs.append((_FAILED, path, error.strerror))
                continue
            if stat.S_ISREG(target.st_mode):
                inputs.append((_PATH, path, None))
            continue
        if stat.S_ISREG(info.st_mode):
            inputs.append((_PATH, path, None))
        elif stat.S_ISDIR(info.st_mode):
            identity = (info.st_dev, info.st_ino)
            if identity in ancestors:
                continue  # a folder reached again through a bind mount
            ancestors.append(identity)
            _walk(path, ancestors, inputs)
            ancestors.pop()
        # FIFOs, sockets and devices found by a walk are left alone.


def _add_input(path: bytes, literal: bool, recursive: bool, inputs: List[Input]) -> None:
    if path == b"-" and not literal:
        inputs.append((_STDIN, b"-", None))
        return
    if recursive:
        try:
            info = os.stat(path)
        except OSError:
            info = None
        if info is not None and stat.S_ISDIR(info.st_mode):
            _walk(path, [(info.st_dev, info.st_ino)], inputs)
            return
    inputs.append((_PATH, path, None))


# ---------------------------------------------------------------------------
# One input through the route that the mode names.

# Library answer, mode, why the input could not be read (None when it was
# read), and whether it was read and empty.
Answer = Tuple[int, str, Optional[str], bool]


def _identify_bytes_stream(query: _native.Query, stream: BinaryIO, mode: str) -> Answer:
    shown = "memory" if mode == "memory" else "callback"
    try:
        value, empty = _ask_unseekable(query, stream)
    except OSError as error:
        return NO_MATCH, shown, error.strerror or str(error), False
    return value, shown, None, value == NO_MATCH and empty


def _identify_path(query: _native.Query, path: bytes, mode: str) -> Answer:
    try:
        info = os.stat(path)
    except OSError as error:
        return NO_MATCH, mode, error.strerror, False
    if stat.S_ISDIR(info.st_mode):
        return NO_MATCH, mode, "is a directory (use -r)", False
    try:
        file = open(path, "rb")
    except OSError as error:
        return NO_MATCH, mode, error.strerror, False
    with file:
        info = os.fstat(file.fileno())
        if not stat.S_ISREG(info.st_mode):
            return _identify_bytes_stream(query, file, mode)
        try:
            if mode == "file":
                value = _native.ask_path(query, path)
            elif mode == "memory":
                value, _ = _ask_content(query, file.read(_native.MAX_POSITION))
            else:
                value, _ = _native.ask_file_object(query, file)
        except OSError as error:
            return NO_MATCH, mode, error.strerror or str(error), False
    return value, mode, None, value == NO_MATCH and info.st_size == 0


def _identify_input(query: _native.Query, item: Input, mode: str) -> Answer:
    kind, path, error = item
    if kind == _STDIN:
        return _identify_bytes_stream(query, sys.stdin.buffer, mode)
    if kind == _FAILED:
        return NO_MATCH, mode, error, False
    return _identify_path(query, path, mode)


# ---------------------------------------------------------------------------
# Output, byte for byte as the tool writes it.


def _utf8_length(data: bytes, at: int) -> int:
    """The length of the well-formed UTF-8 sequence at data[at], or 0."""

    def continuation(k: int) -> bool:
        return at + k < len(data) and data[at + k] & 0xC0 == 0x80

    lead = data[at]
    if lead < 0x80:
        return 1
    if 0xC2 <= lead <= 0xDF:
        return 2 if continuation(1) else 0
    if 0xE0 <= lead <= 0xEF:
        if not continuation(1) or not continuation(2):
            return 0
        if lead == 0xE0 and data[at + 1] < 0xA0:
            return 0
        if lead == 0xED and data[at + 1] >= 0xA0:
            return 0
        return 3
    if 0xF0 <= lead <= 0xF4:
        if not continuation(1) or not continuation(2) or not continuation(3):
            return 0
        if lead == 0xF0 and data[at + 1] < 0x90:
            return 0
        if lead == 0xF4 and data[at + 1] >= 0x90:
            return 0
        return 4
    return 0


def _is_utf8(data: bytes) -> bool:
    try:
        data.decode("utf-8")
    except UnicodeDecodeError:
        return False
    return True


_ESCAPES = {0x22: b'\\"', 0x5C: b"\\\\", 0x08: b"\\b", 0x0C: b"\\f", 0x0A: b"\\n", 0x0D: b"\\r", 0x09: b"\\t"}


def json_string(data: bytes) -> bytes:
    """A JSON string of bytes: well-formed UTF-8 as it stands, every other
    byte as U+FFFD."""
    out = bytearray(b'"')
    at = 0
    while at < len(data):
        length = _utf8_length(data, at)
        if length == 0:
            out += "\ufffd".encode("utf-8")
            at += 1
            continue
        if length > 1:
            out += data[at : at + length]
            at += length
            continue
        byte = data[at]
        at += 1
        if byte in _ESCAPES:
            out += _ESCAPES[byte]
        elif byte < 0x20 or byte == 0x7F:
            out += b"\\u%04x" % byte
        else:
            out.append(byte)
    out += b'"'
    return bytes(out)


def _json_or_null(text: Optional[str]) -> bytes:
    return b"null" if text is None else json_string(text.encode("utf-8"))


def printable_path(data: bytes) -> bytes:
    out = bytearray()
    for byte in data:
        if byte < 0x20 or byte == 0x7F:
            out += b"\\%03o" % byte
        else:
            out.append(byte)
    return bytes(out)


def _answered_code(options: Options, value: int) -> int:
    if options.requests is None or value == NO_MATCH:
        return value
    return options.requests[value] if value < len(options.requests) else NO_MATCH


def _fallback_code() -> Optional[int]:
    """The last request of the built-in list: the rule that accepts nearly
    any bytes."""
    places = [(int(row["position"]), int(row["code"], 16)) for row in TYPE_ROWS
              if row.get("position") is not None]
    return max(places)[1] if places else None


_FALLBACK = _fallback_code()


def _weak_mark(code: int) -> bytes:
    """What the mark of a weak answer says: what its rule accepts, never that
    the input is something else."""
    if code == _FALLBACK:
        return b" (weak: accepts nearly any bytes)"
    return b" (weak: accepts much ordinary data)"


def text_line(options: Options, path: bytes, answer: Answer) -> bytes:
    value, _, error, empty = answer
    line = printable_path(path) + b": "
    if error is not None:
        return line + b"0xFFFF cannot read: " + error.encode("utf-8", "surrogateescape") + b"\n"
    if value == NO_MATCH:
        if options.mime:
            return line + b"0xFFFF " + _UNKNOWN_MIME.encode() + b"\n"
        return line + b"0xFFFF " + _UNIDENTIFIED.encode() + (b" (empty)" if empty else b"") + b"\n"
    code = _answered_code(options, value)
    if options.requests is not None:
        line += b"%d " % value
    result = result_of(code)
    weak = result.evidence == "weak"
    line += b"0x%04X " % code
    if options.mime:
        # A weak answer tells a program that reads only the MIME type nothing.
        line += (result.mime if result.mime and not weak else _UNKNOWN_MIME).encode("utf-8")
    elif result.family is not None and result.name is not None:
        line += result.name.encode("utf-8") + (_weak_mark(code) if weak else b"")
    else:
        line += b"type 0x%04X" % code
    return line + b"\n"


def json_line(options: Options, path: bytes, answer: Answer) -> bytes:
    value, mode, error, _ = answer
    line = b'{"path":' + json_string(path)
    if not _is_utf8(path):
        line += b',"path_hex":"' + path.hex().encode() + b'"'
    if options.requests is not None:
        line += b',"position":' + (b"null" if value == NO_MATCH else b"%d" % value)
    code = _answered_code(options, value)
    result = result_of(code)
    known = result.family is not None and code != NO_MATCH
    line += b',"code":"0x%04X"' % code
    line += b',"family":' + _json_or_null(result.family if known else None)
    line += b',"variant":' + _json_or_null(result.variant if known and result.variant else None)
    line += b',"name":' + _json_or_null(result.name if known else None)
    line += b',"mime":' + _json_or_null(result.mime)
    line += b',"extension":' + _json_or_null(result.extension)
    line += b',"evidence":' + _json_or_null(result.evidence if known else None)
    line += b',"mode":"' + mode.encode() + b'"'
    line += b',"error":' + _json_or_null(error)
    return line + b"}\n"


# ---------------------------------------------------------------------------


def _identify_all(query: _native.Query, inputs: List[Input], mode: str, jobs: int) -> List[Answer]:
    if jobs <= 1:
        return [_identify_input(query, item, mode) for item in inputs]
    answers: List[Optional[Answer]] = [None] * len(inputs)
    lock = threading.Lock()
    next_index = [0]

    def work() -> None:
        while True:
            with lock:
                k = next_index[0]
                next_index[0] += 1
            if k >= len(inputs):
                return
            answers[k] = _identify_input(query, inputs[k], mode)

    threads = [threading.Thread(target=work, daemon=True) for _ in range(jobs)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return answers  # type: ignore[return-value]


def main(argv: Optional[Sequence[str]] = None) -> int:
    arguments = sys.argv[1:] if argv is None else list(argv)
    out = sys.stdout.buffer
    try:
        options = parse(arguments)
    except UsageError as error:
        sys.stderr.write(f"orvtype: {error}\nTry 'orvtype --help' for more information.\n")
        return 2
    if options.help:
        sys.stdout.write(USAGE)
        return 0
    if options.version:
        sys.stdout.write(f"orvtype {__version__}\n")
        return 0

    inputs: List[Input] = []
    for path in options.paths:
        _add_input(path, False, options.recursive, inputs)
    if options.names_from_stdin:
        try:
            text = sys.stdin.buffer.read()
        except OSError:
            sys.stderr.write("orvtype: cannot read the names on standard input\n")
            return 3
        for name in text.split(b"\0"):
            if name:
                _add_input(name, True, options.recursive, inputs)

    if options.requests is None:
        query = _native.DEFAULT_QUERY
    else:
        from . import _query_of

        query = _query_of(tuple(options.requests))
    jobs = max(1, min(options.jobs, len(inputs)))
    answers = _identify_all(query, inputs, options.mode, jobs)

    # The highest that applies: 1 some input matched nothing, 3 some input
    # could not be read, 4 the output could not be written.
    status = 0
    try:
        for (_, path, _), answer in zip(inputs, answers):
            value, _, reason, _ = answer
            if reason is not None:
                status = 3
                out.flush()
                sys.stderr.buffer.write(b"orvtype: " + printable_path(path) + b": " + reason.encode() + b"\n")
                sys.stderr.buffer.flush()
            elif value == NO_MATCH:
                status = max(status, 1)
            out.write(json_line(options, path, answer) if options.json else text_line(options, path, answer))
        out.flush()
    except OSError as error:
        sys.stderr.write(f"orvtype: cannot write the output: {error.strerror or error}\n")
        return 4
    return status
