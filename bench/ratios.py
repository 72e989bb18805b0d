#!/usr/bin/env python3
"""Runs orvtype_bench once and prints OrvType's ratios to libmagic and to the
system-call floor, all taken from that one run.

    python3 bench/ratios.py build/bench/bench/orvtype_bench [--smoke] [--json FILE] [-- ARGS]

--smoke runs every benchmark for a few iterations only and judges no timing:
it checks that the run completes and that the table can be made.
Arguments after -- go to the benchmark program (e.g. --benchmark_filter=call/).
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile


CLASSES = [
    ("early_bmp", "BMP, matched by the first request"),
    ("late_text", "text, the head falls through to the fallback"),
    ("ppt97", "PowerPoint 97 document"),
    ("large_40mb", "large file, 40 MiB"),
    ("message_3_8mb", "compound document, 3.8 MB, 650 recipient storages"),
    ("flat_3_8mb", "compound document, 3.8 MB, 6,030 streams under the root"),
    ("sparse_1gib", "sparse file of 1 GiB with a text head (file mode only)"),
]


def run(binary, smoke, extra):
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as out:
        path = out.name
    args = [binary, "--benchmark_out=" + path, "--benchmark_out_format=json"]
    if smoke:
        args += ["--benchmark_min_time=0.0001", "--benchmark_repetitions=1"]
    else:
        args += ["--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"]
    args += extra
    try:
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL if smoke else sys.stderr)
        with open(path) as f:
            return json.load(f)
    finally:
        os.unlink(path)


def results(report):
    """The run of each benchmark: its median when repeated, else the run itself."""
    runs = {}
    for entry in report["benchmarks"]:
        if entry.get("error_occurred"):
            runs[entry["run_name"]] = None
            continue
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") == "median":
                runs[entry["run_name"]] = entry
        else:
            runs.setdefault(entry["run_name"], entry)
    return runs


def ratio(a, b):
    if not a or not b:
        return "-"
    return "%.3f" % (a["real_time"] / b["real_time"])


def count(entry, key, digits=0):
    if not entry or key not in entry:
        return "-"
    return ("%." + str(digits) + "f") % entry[key]


def table(rows):
    widths = [max(len(str(row[i])) for row in rows) for i in range(len(rows[0]))]
    for n, row in enumerate(rows):
        print("  ".join(str(cell).rjust(w) if i else str(cell).ljust(w)
                        for i, (cell, w) in enumerate(zip(row, widths))))
        if n == 0:
            print("  ".join("-" * w for w in widths))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--smoke", action="store_true")
    parser.add_argument("--json", help="keep the benchmark's JSON report here")
    parser.add_argument("extra", nargs="*")
    options = parser.parse_args()

    report = run(options.binary, options.smoke, options.extra)
    if options.json:
        with open(options.json, "w") as f:
            json.dump(report, f, indent=1)
    runs = results(report)
    context = report.get("context", {})
    print()
    load = context.get("load_avg") or []
    print("OrvType against libmagic and the system-call floor, one run (%s, %s CPUs, load %s%s)" % (
        context.get("date", "?"), context.get("num_cpus", "?"),
        " ".join("%.1f" % x for x in load) or "?",
        ", smoke: timings not meaningful" if options.smoke else ", median of 3"))
    print()
    print("Per call: time ratios, OrvType / other (below 1: OrvType is faster)")
    rows = [("class", "answer", "file/floor", "file/magic_file", "memory/magic_buffer",
             "callback/magic_buffer", "memory/floor")]
    counts = [("class", "syscalls (file)", "bytes read (file)", "floor syscalls", "floor bytes",
               "allocs file", "allocs memory", "allocs callback")]
    for name, _ in CLASSES:
        get = lambda mode: runs.get("call/%s/%s" % (name, mode))
        file_, memory, callback = get("orvtype_file"), get("orvtype_memory"), get("orvtype_callback")
        floor, mfile, mbuffer = get("floor"), get("magic_file"), get("magic_buffer")
        if not file_:
            continue
        rows.append((name, "0x%04X" % int(file_["answer"]), ratio(file_, floor), ratio(file_, mfile),
                     ratio(memory, mbuffer), ratio(callback, mbuffer), ratio(memory, floor)))
        counts.append((name, count(file_, "syscalls", 1), count(file_, "bytes_read"),
                       count(floor, "syscalls"), count(floor, "bytes_read"),
                       count(file_, "allocs", 1), count(memory, "allocs", 1),
                       count(callback, "allocs", 1)))
    table(rows)
    print()
    print("Per call: system calls and bytes read by the platform layer, allocations")
    table(counts)
    print()

    batch = {}
    for run_name, entry in runs.items():
        if entry and run_name.startswith("batch/"):
            parts = run_name.split("/")
            threads = next((int(p.split(":")[1]) for p in parts if p.startswith("threads:")), 1)
            batch[(parts[1], threads)] = entry
    if batch:
        files = int(next(iter(batch.values())).get("files", 0))
        threads = sorted({t for _, t in batch})
        print("Mixed corpus, %d files: files per second of the first over the second" % files)
        rows = [("pair",) + tuple("%d thread%s" % (t, "" if t == 1 else "s") for t in threads)]
        for orv, magic in (("orvtype_file", "magic_file"), ("orvtype_memory", "magic_buffer"),
                           ("orvtype_file", "floor")):
            cells = []
            for t in threads:
                a, b = batch.get((orv, t)), batch.get((magic, t))
                cells.append("%.1f" % (a["items_per_second"] / b["items_per_second"]) if a and b else "-")
            rows.append(("%s / %s" % (orv, magic),) + tuple(cells))
        table(rows)
        if len(threads) > 1:
            top = threads[-1]
            print()
            print("Scaling: files per second with %d threads / with 1 thread (ideal %d)" % (top, top))
            rows = [("library", "speed-up")]
            for name in ("orvtype_file", "magic_file", "orvtype_memory", "magic_buffer", "floor"):
                a, b = batch.get((name, top)), batch.get((name, 1))
                rows.append((name, "%.1f" % (a["items_per_second"] / b["items_per_second"]) if a and b else "-"))
            table(rows)
    print()
    wrong = []
    # Each class's answer in every input mode against the one that the program
    # reports it must be: a smoke run fails when they differ.
    for name, _ in CLASSES:
        for mode in ("orvtype_file", "orvtype_memory", "orvtype_callback"):
            entry = runs.get("call/%s/%s" % (name, mode))
            if entry is None:
                continue  # the class is not there (no PowerPoint document)
            code = int(entry["expected"])
            if int(entry["answer"]) != code:
                wrong.append("%s %s: 0x%04X, expected 0x%04X" % (name, mode, int(entry["answer"]), code))
    for line in wrong:
        print("wrong answer: " + line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
