"""Writes types.json from `orvtype --list --json` for a build whose table of
types does not export it itself: the same rows in the exported shape, with
the fields the tool's list lacks (evidence, position) as null.

Usage: types_json_from_tool.py TOOL VERSION OUTPUT
"""
import json
import subprocess
import sys

tool, version, output = sys.argv[1:4]
listing = subprocess.run([tool, "--list", "--json"], check=True, capture_output=True).stdout
rows = []
for line in listing.decode("utf-8").splitlines():
    row = json.loads(line)
    row.setdefault("evidence", None)
    row.setdefault("position", None)
    rows.append(row)
with open(output, "w", encoding="utf-8") as file:
    json.dump({"version": version, "types": rows}, file, separators=(",", ":"))
    file.write("\n")
