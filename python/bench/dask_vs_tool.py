#!/usr/bin/python3
"""orvtype.dask.identify_bag on a cluster of one machine, next to the
orvtype tool's `-r -j N` and identify_many() on the same files.

    python/bench/dask_vs_tool.py --tool build/release/tools/orvtype [--workers N] [--copies K]

The files are the corpus (tests/corpus/files and ../shared/corpus), linked K
times (default 40) into a temporary tree, all in the page cache. The cluster
is a distributed.LocalCluster of N worker processes with one thread each
(default N = 6), started before the clock runs; each measurement is the best
of three runs. Every route's answers are checked against the tool's.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import orvtype
from _corpus import DEFAULT_FOLDERS, files_under
import orvtype.dask



def make_tree(files, copies, root):
    paths = []
    for copy in range(copies):
        folder = os.path.join(root, f"copy{copy:03d}")
        os.makedirs(folder)
        for k, path in enumerate(files):
            target = os.path.join(folder, f"{k:04d}-{os.path.basename(path)}")
            try:
                os.link(path, target)
            except OSError:
                shutil.copyfile(path, target)
            paths.append(target)
    return sorted(paths, key=os.fsencode)


def best_of(runs, function):
    best = float("inf")
    value = None
    for _ in range(runs):
        start = time.perf_counter()
        value = function()
        best = min(best, time.perf_counter() - start)
    return best, value


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tool", required=True)
    parser.add_argument("--workers", type=int, default=6)
    parser.add_argument("--copies", type=int, default=40)
    options = parser.parse_args()

    from distributed import Client, LocalCluster

    files = files_under(DEFAULT_FOLDERS)
    root = tempfile.mkdtemp(prefix="orvtype-dask-bench-")
    try:
        paths = make_tree(files, options.copies, root)
        count = len(paths)
        tool_time, listing = best_of(3, lambda: subprocess.run(
            [options.tool, "--json", "-r", "-j", str(options.workers), root],
            capture_output=True, check=False).stdout)
        want = [json.loads(line)["code"] for line in listing.decode().splitlines()]
        assert len(want) == count

        many_time, results = best_of(3, lambda: orvtype.identify_many(paths))
        assert [r.hex for r in results] == want

        start = time.perf_counter()
        cluster = LocalCluster(n_workers=options.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
        startup = time.perf_counter() - start
        try:
            rows = []
            for partitions in (options.workers * 4, 100, 400):
                bag_time, results = best_of(3, lambda: orvtype.dask.identify_bag(
                    paths, npartitions=partitions).compute())
                assert [r.hex for r in results] == want
                rows.append((partitions, bag_time))
        finally:
            client.close()
            cluster.close()

        print(f"{count:,} files (the corpus's {len(files)}, {options.copies} times), {options.workers} "
              f"workers, {os.cpu_count()} cores; Python {sys.version.split()[0]}")
        print()
        print("| route | seconds | files/s | time / tool's |")
        print("|---|---:|---:|---:|")
        print(f"| `orvtype -r -j {options.workers}` | {tool_time:.3f} | {count / tool_time:,.0f} | 1.0 |")
        print(f"| `identify_many` (1 thread) | {many_time:.3f} | {count / many_time:,.0f} | "
              f"{many_time / tool_time:.1f} |")
        for partitions, bag_time in rows:
            print(f"| `identify_bag`, {partitions} partitions | {bag_time:.3f} | {count / bag_time:,.0f} | "
                  f"{bag_time / tool_time:.1f} |")
        print()
        print(f"starting the cluster of {options.workers} workers took {startup:.1f} s (not counted above)")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
