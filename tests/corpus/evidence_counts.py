#!/usr/bin/env python3
"""Counts, for every type code of the table, how many real files of other
formats a request list of that code alone accepts: the measurement behind the
evidence column of include/orvtype/type_table.inc.

    python3 tests/corpus/evidence_counts.py build/release/tools/orvtype
        [--shared ../shared/corpus] [--jobs 6] [--others] [--code 0x7400 ...]

Every file of tests/corpus/files, tests/fixtures and the shared corpus is
handed to the tool with `--requests CODE` (the installed-types entry point,
one record); a file that the record matches counts as accepted. Each file has
a true format, the family it really belongs to or none:

  - the family of its expected answer in tests/corpus/manifest.tsv or
    tests/corpus/shared-expected.tsv, or for a fixture the tool's own answer;
  - none when that answer is the fallback (0x1200) or 0xFFFF, unless the
    file's description says it is NAPLPS picture data;
  - TRUTH below where the expected answer is itself a false match, as the
    notes beside the manifests explain.

Two more sets stand for ordinary data, of no format the library knows: the
repository's own text files (sources, scripts, documents, tables: git
ls-files, without the corpora, fixtures, samples and fuzz inputs; --ordinary
adds the text files under a folder of the machine's own, such as /usr/include
or /usr/share/doc), and
synthetic heads made here: zeros, 0xFF bytes, seeded random bytes and seeded
random printable text, of lengths from 1 to 4096 bytes.

For each code the table printed gives the corpus files accepted, those of its
own family and those of other formats (with --others, their names), then how
many of the text files and of the synthetic heads it accepts. Nothing here
judges: the counts are read by a person deciding the evidence of each code.
"""
import argparse
import json
import os
import random
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# Files whose expected answer is a false match: what they really are (a
# family code's high byte, or None for a format no family knows).
TRUTH = {
    # own corpus
    "own:netpbm/pcl.pcl": None,           # PCL raster without HP-GL, taken as HP-GL
    "own:magick/cur.cur": None,           # a cursor whose header says icon
    "own:unknown/one-byte.bin": None,     # HP-GL on a head of fewer than three bytes
    "own:unknown/two-bytes.bin": None,
    "own:unknown/zeros.bin": None,        # MacPaint on zeros
    "own:unknown/numbers.txt": None,      # text that opens with digits
    # shared corpus
    "shared:cur/deerstalker.cur": None,   # MacPaint on a cursor's mask rows
    "shared:html/malformed-html-gh-521.html": None,
    "shared:other/.gitignore": None,      # HP-GL on a one-byte head
    "shared:other/DS_Store": None,        # MacPaint
    "shared:other/fixture.jmp": None,     # GEM metafile on 0xFF 0xFF
    "shared:other/hopper.gd": None,
    "shared:other/testACCESS.mdb": None,  # MacPaint
    "shared:other/testBDB_btree_4.db": None,
    "shared:other/testMYSQL.frm": None,   # a plausible Targa header
    "shared:text/appendices.rst": None,   # HP-GL on text
    "shared:text/english.cp500.txt": None,
    "shared:text/testBMPfp.txt": None,    # text that opens with "BM"
    # fixtures: ZIP archives behind 3000 bytes of "S", taken as HP-GL
    "fixtures:zip/prefix3000.zip": 0x1F,
    "fixtures:zip/prefix3000-comment.zip": 0x1F,
    "fixtures:zip/prefix3000-unadjusted.zip": 0x1F,
}

NOT_FIXTURES = {"README.md", ".gitattributes", "make_dxf.py", "make_zip.sh"}


def read_tsv(path):
    with open(path, encoding="utf-8") as f:
        lines = [line.rstrip("\n") for line in f if line.strip()]
    header = lines[0].split("\t")
    return [dict(zip(header, line.split("\t"))) for line in lines[1:]]


def true_family(key, expected, what):
    if key in TRUTH:
        return TRUTH[key]
    if expected in (0x1200, 0xFFFF):
        return 0x12 if "NAPLPS" in what else None
    return expected >> 8


def run_tool(command, paths, requests, jobs):
    """The tool's answer for every path, with the default list or a request list."""
    args = command + ["--json", "-j", str(jobs), "-0"]
    if requests is not None:
        args += ["--requests", requests]
    listing = b"".join(os.fsencode(p) + b"\0" for p in paths)
    result = subprocess.run(args, input=listing, capture_output=True, check=False)
    answers = {}
    for line in result.stdout.decode("utf-8").splitlines():
        obj = json.loads(line)
        answers[obj["path"]] = obj
    return answers


def inputs(command, shared, jobs):
    """(key, path, true family) of every file."""
    found = []
    own = os.path.join(ROOT, "tests", "corpus", "files")
    for row in read_tsv(os.path.join(ROOT, "tests", "corpus", "manifest.tsv")):
        key = "own:" + row["file"]
        found.append((key, os.path.join(own, row["file"]),
                      true_family(key, int(row["expected"], 16), row["what"])))
    if shared and os.path.isdir(shared):
        for row in read_tsv(os.path.join(ROOT, "tests", "corpus", "shared-expected.tsv")):
            key = "shared:" + row["file"]
            found.append((key, os.path.join(shared, row["file"]),
                          true_family(key, int(row["expected"], 16), row["what"])))
    fixtures = os.path.join(ROOT, "tests", "fixtures")
    paths = []
    for folder, _, names in os.walk(fixtures):
        paths += [os.path.join(folder, n) for n in sorted(names) if n not in NOT_FIXTURES]
    answers = run_tool(command, paths, None, jobs)
    for path in sorted(paths):
        key = "fixtures:" + os.path.relpath(path, fixtures).replace(os.sep, "/")
        found.append((key, path, true_family(key, int(answers[path]["code"], 16), "")))
    return found


NOT_TEXT = ("tests/corpus/files/", "tests/fixtures/", "samples/", "fuzz/seeds/", "fuzz/regressions/")


def text_files():
    """The repository's own text files."""
    listed = subprocess.run(["git", "-C", ROOT, "ls-files", "-z"], capture_output=True,
                            check=True).stdout.decode("utf-8").split("\0")
    return [os.path.join(ROOT, name) for name in listed
            if name and not name.startswith(NOT_TEXT) and os.path.isfile(os.path.join(ROOT, name))]


def is_text(path):
    """A regular file whose first 4096 bytes are UTF-8 text without zero bytes."""
    if os.path.islink(path) or not os.path.isfile(path):
        return False
    with open(path, "rb") as f:
        head = f.read(4096)
    if not head or b"\0" in head:
        return False
    try:
        head.decode("utf-8")
    except UnicodeDecodeError as cut:
        return cut.start >= len(head) - 3  # a character cut at the end of the head
    return True


def synthetic_files(folder):
    """Zeros, 0xFF, random bytes and random printable text of several lengths."""
    made = []
    generator = random.Random(1)
    printable = bytes(range(0x20, 0x7F)) + b"\n" * 8
    for length in (1, 2, 3, 8, 16, 64, 100, 512, 600, 1000, 2000, 4096):
        contents = {"zeros": bytes(length), "ff": b"\xff" * length}
        for seed in range(8):
            contents["random%d" % seed] = bytes(generator.randrange(256) for _ in range(length))
            contents["text%d" % seed] = bytes(generator.choice(printable) for _ in range(length))
        for kind, data in contents.items():
            path = os.path.join(folder, "%s-%d" % (kind, length))
            with open(path, "wb") as f:
                f.write(data)
            made.append(path)
    return made


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tool", help="the orvtype tool")
    parser.add_argument("--shared", default=os.path.join(ROOT, "..", "shared", "corpus"))
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--others", action="store_true", help="name the files of other formats")
    parser.add_argument("--code", action="append", default=[], help="only these codes")
    parser.add_argument("--ordinary", action="append", default=[], metavar="DIR",
                        help="also count the regular files under DIR as ordinary text")
    args = parser.parse_args()
    command = [args.tool]

    listing = subprocess.run(command + ["--list", "--json"], capture_output=True, check=True)
    types = json.loads(listing.stdout)["types"]
    wanted = {int(c, 16) for c in args.code}
    if wanted:
        types = [t for t in types if int(t["code"], 16) in wanted]

    files = inputs(command, args.shared, args.jobs)
    paths = [path for _, path, _ in files]
    print("%d files: %d of no family the library knows" %
          (len(files), sum(1 for f in files if f[2] is None)))
    print()
    texts = text_files()
    for folder in args.ordinary:
        for where, _, names in os.walk(folder):
            texts += [p for p in (os.path.join(where, n) for n in sorted(names)) if is_text(p)]
    scratch = tempfile.TemporaryDirectory()
    synthetic = synthetic_files(scratch.name)
    print("ordinary data: %d text files (the repository's%s), %d synthetic heads" %
          (len(texts), " and those under " + ", ".join(args.ordinary) if args.ordinary else "",
           len(synthetic)))
    print()
    print("%-6s  %-9s  %8s  %4s  %6s  %5s  %5s  %s" % ("code", "evidence", "accepted", "own",
                                                      "others", "text", "synth", "name"))
    for entry in types:
        code = int(entry["code"], 16)
        answers = run_tool(command, paths + texts + synthetic, entry["code"], args.jobs)
        accepted = [(key, truth) for key, path, truth in files
                    if answers[path].get("position") == 0]
        own = [key for key, truth in accepted if truth == code >> 8]
        others = [key for key, truth in accepted if truth != code >> 8]
        text = [p for p in texts if answers[p].get("position") == 0]
        synth = [p for p in synthetic if answers[p].get("position") == 0]
        print("%-6s  %-9s  %8d  %4d  %6d  %5d  %5d  %s" % (entry["code"], entry["evidence"],
                                                          len(accepted), len(own), len(others),
                                                          len(text), len(synth), entry["name"]))
        if args.others:
            for key in others:
                print("          " + key)
            for path in text:
                print("          text:" + os.path.relpath(path, ROOT))
            for path in synth:
                print("          synthetic:" + os.path.basename(path))
    return 0


if __name__ == "__main__":
    sys.exit(main())
