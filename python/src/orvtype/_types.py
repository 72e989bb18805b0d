"""The names of the type codes, from the table of types that the library's
build exports as types.json."""

from __future__ import annotations

import json
import os
from dataclasses import dataclass
from typing import Any, Dict, List, Optional

from . import _native

NO_MATCH = _native.NO_MATCH


@dataclass(frozen=True, repr=False)
class Result:
    """The answer for one input.

    ``code`` is the 16-bit type code (the high byte is the family, the low
    byte the variant), ``0xFFFF`` when nothing matched or the input could
    not be read; such a result is false in a truth test. The other fields
    come from the table of types and are ``None`` where the table has no
    entry (``variant``, ``mime`` and ``extension`` may be ``None`` for a
    known code too). ``evidence`` says how far the answer can be trusted:
    ``"signature"``, ``"structure"`` or ``"weak"``. ``error`` is ``None``,
    or why the input has no answer (``"empty"``, or the system's reason
    where a batch could not read an input).
    """

    code: int
    family: Optional[str] = None
    variant: Optional[str] = None
    name: Optional[str] = None
    mime: Optional[str] = None
    extension: Optional[str] = None
    evidence: Optional[str] = None
    error: Optional[str] = None

    def __bool__(self) -> bool:
        return self.code != NO_MATCH

    @property
    def hex(self) -> str:
        """The code as the tool prints it, e.g. ``"0xE308"``."""
        return f"0x{self.code:04X}"

    def __repr__(self) -> str:
        fields = ", ".join(
            f"{name}={getattr(self, name)!r}"
            for name in ("family", "variant", "name", "mime", "extension", "evidence", "error")
            if getattr(self, name) is not None
        )
        return f"Result(code={self.hex}" + (", " + fields if fields else "") + ")"

    def __str__(self) -> str:
        if self.code == NO_MATCH:
            return "0xFFFF unidentified"
        return f"{self.hex} {self.name if self.name is not None else 'type ' + self.hex}"


def _table_candidates() -> List[str]:
    """Where types.json is looked for: ORVTYPE_TYPES_JSON; beside a library
    named by ORVTYPE_LIBRARY (a build tree or an installed prefix); the copy
    shipped in the package; the data folder of the installed library."""
    candidates = []
    override = os.environ.get("ORVTYPE_TYPES_JSON")
    if override:
        candidates.append(override)
    library_dir = os.path.dirname(_native.LIBRARY_PATH)
    beside_library = [
        os.path.join(library_dir, "share", "orvtype", "types.json"),
        os.path.join(library_dir, os.pardir, "share", "orvtype", "types.json"),
    ]
    shipped = os.path.join(os.path.dirname(os.path.abspath(__file__)), "types.json")
    if os.environ.get("ORVTYPE_LIBRARY"):
        candidates += beside_library + [shipped]
    else:
        candidates += [shipped] + beside_library
    return candidates


def _load_table() -> "tuple[Dict[int, Result], Optional[str], List[Dict[str, Any]]]":
    for path in _table_candidates():
        try:
            with open(path, "rb") as file:
                document = json.load(file)
        except FileNotFoundError:
            continue
        rows = document["types"]
        table = {}
        for row in rows:
            code = int(row["code"], 16)
            table[code] = Result(
                code,
                row.get("family"),
                row.get("variant"),
                row.get("name"),
                row.get("mime"),
                row.get("extension"),
                row.get("evidence"),
            )
        return table, os.path.abspath(path), rows
    return {}, None, []


_results, TYPES_PATH, TYPE_ROWS = _load_table()
_results[NO_MATCH] = Result(NO_MATCH)


def result_of(code: int) -> Result:
    """The one ``Result`` object of a code (results carry no per-input state
    unless they carry an error, so each code has one)."""
    result = _results.get(code)
    if result is None:
        result = _results.setdefault(code, _describe_unlisted(code))
    return result


def _describe_unlisted(code: int) -> Result:
    """A code that the table does not list: a variant that a request may
    name is described by its family's row, as the tool describes it."""
    family = _results.get(code & 0xFF00)
    if family is None or family.family is None or code & 0xFF == 0:
        return Result(code)
    variant = f"variant {code & 0xFF}"
    return Result(
        code,
        family.family,
        variant,
        f"{family.family}, {variant}",
        family.mime,
        family.extension,
        family.evidence,
    )
