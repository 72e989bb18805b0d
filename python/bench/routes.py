#!/usr/bin/python3
"""The package's three input routes next to python-magic's, on the same
files in the same run, one thread.

    python/bench/routes.py [--seconds S] [FOLDER...]

Routes: a path (orvtype.identify(path), magic.Magic().from_file(path));
bytes read beforehand (identify(data), from_buffer(data)); an open file
(identify(file object) through the library's callback mode, and
from_descriptor(fd)), the open and close counted in both. Inputs: every file
under the folders (by default tests/corpus/files and ../shared/corpus), and
three samples on their own: a bitmap, a text file and a PowerPoint 97
document. Files are read once before timing, so all are in the page cache.

Needs the package (an installed wheel, or ORVTYPE_LIBRARY and PYTHONPATH
pointing at a build) and Debian's python3-magic.
"""

import argparse
import os
import sys
import time

import magic

import orvtype
from _corpus import DEFAULT_FOLDERS, SOURCE_DIR, files_under



def rate(function, items, seconds):
    """Files per second of function over items, repeated for about `seconds`."""
    function(items[0])
    done = 0
    start = time.perf_counter()
    while True:
        for item in items:
            function(item)
        done += len(items)
        elapsed = time.perf_counter() - start
        if elapsed >= seconds:
            return done / elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=2.0, help="time per measurement")
    parser.add_argument("folders", nargs="*")
    options = parser.parse_args()
    folders = options.folders or DEFAULT_FOLDERS
    mixed = files_under(folders)
    samples = os.path.join(SOURCE_DIR, "samples")
    sets = [
        (f"mixed corpus ({len(mixed)} files)", mixed),
        ("bitmap (orange.bmp)", [os.path.join(samples, "orange.bmp")]),
        ("text (notes.txt)", [os.path.join(samples, "notes.txt")]),
        ("PowerPoint 97 (slides.ppt)", [os.path.join(samples, "slides.ppt")]),
    ]
    detector = magic.Magic()

    def orvtype_file(path):
        with open(path, "rb") as file:
            return orvtype.identify(file)

    def magic_descriptor(path):
        with open(path, "rb") as file:
            return detector.from_descriptor(file.fileno())

    print(f"orvtype {orvtype.__version__} ({orvtype.library_path()}), Python {sys.version.split()[0]}, "
          f"python-magic over libmagic {magic.version() if hasattr(magic, 'version') else ''}")
    print()
    print("| input | route | orvtype files/s | python-magic files/s | ratio |")
    print("|---|---|---:|---:|---:|")
    for title, paths in sets:
        contents = {}
        for path in paths:
            with open(path, "rb") as file:
                contents[path] = file.read()
        data = [contents[p] for p in paths]
        routes = [
            ("path", lambda p: orvtype.identify(p), detector.from_file, paths, paths),
            ("bytes", orvtype.identify, detector.from_buffer, data, data),
            ("open file", orvtype_file, magic_descriptor, paths, paths),
        ]
        for route, ours, theirs, our_items, their_items in routes:
            mine = rate(ours, our_items, options.seconds)
            other = rate(theirs, their_items, options.seconds)
            print(f"| {title} | {route} | {mine:,.0f} | {other:,.0f} | {mine / other:.1f} |")


if __name__ == "__main__":
    main()
