#!/usr/bin/python3
"""identify_many() on 1 to N threads, on files in the page cache and on files
that must be read from the disk first.

    python/bench/threads.py [--copies K] [--workers 1,2,4,8] [FOLDER...]

The inputs are every file under the folders (by default tests/corpus/files
and ../shared/corpus), named K times over (default 20) for the cached runs.
For the runs from the disk, each file is dropped from the page cache
(posix_fadvise DONTNEED) before every run, and each is named once.
"""

import argparse
import os
import sys
import time

import orvtype
from _corpus import DEFAULT_FOLDERS, files_under



def evict(paths):
    for path in set(paths):
        descriptor = os.open(path, os.O_RDONLY)
        try:
            os.posix_fadvise(descriptor, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(descriptor)


def best_rate(paths, workers, runs, before=None):
    best = 0.0
    for _ in range(runs):
        if before:
            before()
        start = time.perf_counter()
        orvtype.identify_many(paths, workers=workers)
        best = max(best, len(paths) / (time.perf_counter() - start))
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--copies", type=int, default=20)
    parser.add_argument("--workers", default="1,2,4,8")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("folders", nargs="*")
    options = parser.parse_args()
    folders = options.folders or DEFAULT_FOLDERS
    files = files_under(folders)
    cached = files * options.copies
    print(f"{len(files)} files; {os.cpu_count()} cores; Python {sys.version.split()[0]}")
    print()
    print("| workers | cached: files/s | from the disk: files/s |")
    print("|---:|---:|---:|")
    for workers in (int(w) for w in options.workers.split(",")):
        warm = best_rate(cached, workers, options.runs)
        cold = best_rate(files, workers, options.runs, before=lambda: evict(files))
        print(f"| {workers} | {warm:,.0f} | {cold:,.0f} |")


if __name__ == "__main__":
    main()
