#!/usr/bin/env python3
"""Times the orvtype tool and a plain C host of the library over a mixed list
of real files, against the floor (open, read 2000 bytes, close), `file -b -f
LIST` and `xargs -P N file`, with one and with N workers, and prints the
ratios. Beside them, orvtype_replay issues the library's own system calls
for each file (taken from a trace of the host under strace) and nothing else,
which parts the kernel's work that the library's reads ask for from the
library's own.

    python3 bench/mixed_corpus.py [--build DIR] [--smoke] [--rounds R]
                                  [--workers N] [--paths P] [--repeat K]
                                  [--baseline DIR] [--list FILE] [--json FILE]

The list: every file of tests/corpus/files and tests/fixtures, of the shared
corpus beside the repository (or $ORVTYPE_CORPUS), and files from /usr/share
and /usr/lib, evenly spaced in their sorted order, up to P paths (empty and
unreadable files left out), then put in a fixed pseudo-random order. The same
machine gives the same list; its SHA-256 is printed. Each run goes through the
list K times.

Each round runs every command once, in an order that turns with the round;
a ratio is taken between two runs of one round, and the tables give the
median over the rounds and the spread (lowest to highest). On a shared
machine absolute times drift: only the ratios count.

--baseline DIR adds the host and the tool of another build (its
bench/orvtype_host and tools/orvtype) to every round, to compare two versions
of the library in the same runs. --smoke runs a short list once and judges no
timing. Every run first checks that the host, the host in worker processes
and the tool give the same answers, and that the replay issues the same
system calls as the host (both traced). Without strace (it is installed
through .ci/need when it can be) the replay is left out.
"""
import argparse
import hashlib
import json
import os
import random
import shutil
import stat
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import replay_trace  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SYSTEM_ROOTS = [b"/usr/share", b"/usr/lib"]


def walk_files(root):
    """Every regular, non-empty, readable file under root, sorted by path."""
    found = []
    if not os.path.isdir(root):
        return found
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            if b"\n" in path:
                continue  # the lists are line by line
            try:
                info = os.lstat(path)
            except OSError:
                continue
            if stat.S_ISREG(info.st_mode) and info.st_size > 0 and os.access(path, os.R_OK):
                found.append(path)
    found.sort()
    return found


def shared_corpus():
    given = os.environ.get("ORVTYPE_CORPUS")
    if given is not None:
        return os.fsencode(given) if given and os.path.isdir(given) else None
    path = os.path.join(os.path.dirname(ROOT), "shared", "corpus")
    return os.fsencode(os.path.realpath(path)) if os.path.isdir(path) else None


def evenly(paths, count):
    """count paths evenly spaced through the sorted list: every part of the tree."""
    if count >= len(paths):
        return paths
    return [paths[(2 * k + 1) * len(paths) // (2 * count)] for k in range(count)]


def build_list(total):
    """The mixed list and a line that tells what it holds."""
    own = []
    for sub in ("tests/corpus/files", "tests/fixtures"):
        own += walk_files(os.fsencode(os.path.join(ROOT, sub)))
    corpus = shared_corpus()
    shared = walk_files(corpus) if corpus else []
    if len(own) + len(shared) > total:
        # A short list (a smoke run): the same share of each.
        keep = len(own) * total // (len(own) + len(shared))
        own, shared = evenly(own, keep), evenly(shared, total - keep)
    system = []
    if len(own) + len(shared) < total:
        for root in SYSTEM_ROOTS:
            system += walk_files(root)
        system = evenly(system, total - len(own) - len(shared))
    paths = own + shared + system
    random.Random(18).shuffle(paths)
    what = "repository %d, shared corpus %d, %s %d" % (
        len(own), len(shared), " and ".join(os.fsdecode(r) for r in SYSTEM_ROOTS), len(system))
    return paths, what


class Command:
    def __init__(self, label, workers, argv, stdin=None, ok=(0,), mine=None):
        self.label, self.workers, self.argv = label, workers, argv
        self.stdin, self.ok = stdin, ok
        self.mine = mine  # of a baseline command: the label of this build's own
        self.times = []  # wall-clock seconds per run
        self.cpu = []    # user and system seconds per run, its children's included

    def run(self):
        """Runs the command once; answers its wall-clock and its CPU seconds."""
        stdin = open(self.stdin, "rb") if self.stdin else subprocess.DEVNULL
        try:
            start = time.perf_counter()
            child = subprocess.Popen(self.argv, stdin=stdin, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            _, status, usage = os.wait4(child.pid, 0)
            elapsed = time.perf_counter() - start
            child.returncode = os.waitstatus_to_exitcode(status)
        finally:
            if self.stdin:
                stdin.close()
        if child.returncode not in self.ok:
            sys.exit("mixed_corpus: %s exited with %d" % (" ".join(self.argv), child.returncode))
        return elapsed, usage.ru_utime + usage.ru_stime

    def record(self):
        elapsed, cpu = self.run()
        self.times.append(elapsed)
        self.cpu.append(cpu)


def ensure_built(build, skip, replay=True):
    programs = {
        "tool": os.path.join(build, "tools", "orvtype"),
        "host": os.path.join(build, "bench", "orvtype_host"),
        "floor": os.path.join(build, "bench", "orvtype_floor"),
    }
    if replay:
        programs["replay"] = os.path.join(build, "bench", "orvtype_replay")
    if not skip:
        if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
            subprocess.run(["cmake", "--preset", "bench"], cwd=ROOT, check=True)
        subprocess.run(["cmake", "--build", build, "--target", "orvtype_tool", "orvtype_host",
                        "orvtype_floor", "orvtype_replay"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
    for name, path in programs.items():
        if not os.access(path, os.X_OK):
            sys.exit("mixed_corpus: no %s at %s (build it: cmake --preset bench && "
                     "cmake --build build/bench)" % (name, path))
    return programs


def check_answers(programs, lists, workers):
    """The host, the host in worker processes and the tool answer alike."""
    host = subprocess.run([programs["host"], lists["lines"]], capture_output=True,
                          check=True).stdout.split()
    split = subprocess.run([programs["host"], "-p", str(workers), lists["lines"]],
                           capture_output=True, check=True).stdout.split()
    tool = subprocess.run([programs["tool"], "-j1", "-0", "--json"],
                          stdin=open(lists["nul"], "rb"), capture_output=True)
    if tool.returncode not in (0, 1):
        sys.exit("mixed_corpus: the tool failed: " + tool.stderr.decode(errors="replace"))
    codes = [json.loads(line)["code"].encode() for line in tool.stdout.splitlines()]
    wrong = []
    if split != host:
        wrong.append("the host in %d processes answers otherwise than in one" % workers)
    if len(codes) != len(host) or any(a.upper() != b.upper() for a, b in zip(codes, host)):
        wrong.append("the tool and the host answer otherwise (%d and %d answers)" %
                     (len(codes), len(host)))
    return wrong


def have_strace():
    if shutil.which("strace") is None:
        subprocess.run(["bash", os.path.join(ROOT, ".ci", "need"), "strace"],
                       stdout=subprocess.DEVNULL)
    return shutil.which("strace") is not None


def prepare_replay(programs, paths, repeat, scratch):
    """Traces the host once over the distinct paths and writes the replay's list.

    Answers the list, the counts per path and what went wrong (a list)."""
    once = os.path.join(scratch, "once.txt")
    with open(once, "wb") as f:
        f.write(b"".join(p + b"\n" for p in paths))
    host = replay_trace.parse(
        replay_trace.trace([programs["host"], once], os.path.join(scratch, "host.strace")),
        paths)
    replay_once = os.path.join(scratch, "replay-once.txt")
    replay_trace.write_replay(host, replay_once)
    replayed = replay_trace.parse(
        replay_trace.trace([programs["replay"], replay_once],
                           os.path.join(scratch, "replay.strace")), paths)
    wrong = []
    if not replay_trace.same_calls(host, replayed):
        wrong.append("the replay issues other system calls than the host")
    replay_list = os.path.join(scratch, "replay.txt")
    replay_trace.write_replay(host, replay_list, repeat)
    return replay_list, replay_trace.summary(host), wrong


def median_spread(values):
    return statistics.median(values), min(values), max(values)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"),
                        help="build tree with the tool and the bench programs (build/bench)")
    parser.add_argument("--no-build", action="store_true", help="do not build them first")
    parser.add_argument("--smoke", action="store_true")
    parser.add_argument("--rounds", type=int, help="rounds of runs (7; smoke 1)")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--paths", type=int, help="distinct paths in the list (5000; smoke 300)")
    parser.add_argument("--repeat", type=int, help="passes over the list per run (10; smoke 1)")
    parser.add_argument("--baseline", help="another build tree whose host and tool run beside")
    parser.add_argument("--list", help="keep the list of paths here")
    parser.add_argument("--json", help="keep every time measured here")
    options = parser.parse_args()
    total = options.paths or (300 if options.smoke else 5000)

    if shutil.which("file") is None or shutil.which("xargs") is None:
        subprocess.run(["bash", os.path.join(ROOT, ".ci", "need"), "file", "findutils"],
                       check=True)
    programs = ensure_built(options.build, options.no_build)
    baseline = ensure_built(options.baseline, True, False) if options.baseline else None

    paths, what = build_list(total)
    if not paths:
        sys.exit("mixed_corpus: no files found")
    digest = hashlib.sha256(b"\n".join(paths)).hexdigest()
    if options.list:
        with open(options.list, "wb") as f:
            f.write(b"".join(p + b"\n" for p in paths))
    with tempfile.TemporaryDirectory(prefix="orvtype-mixed-") as scratch:
        return measure(options, programs, baseline, paths, what, digest, scratch)


def measure(options, programs, baseline, paths, what, digest, scratch):
    rounds = options.rounds or (1 if options.smoke else 7)
    repeat = options.repeat or (1 if options.smoke else 10)
    lists = {"lines": os.path.join(scratch, "paths.txt"), "nul": os.path.join(scratch, "paths.nul")}
    with open(lists["lines"], "wb") as f:
        f.write(b"".join(p + b"\n" for p in paths * repeat))
    with open(lists["nul"], "wb") as f:
        f.write(b"".join(p + b"\0" for p in paths * repeat))

    n = max(1, options.workers)
    chunk = str(max(1, -(-len(paths) * repeat // (n * 8))))
    lines, nul = lists["lines"], lists["nul"]
    tool_ok = (0, 1)          # 1: some input was not identified
    xargs_ok = (0, 1, 123)    # 123: some invocation answered 1
    replay_list, counts, wrong = None, None, []
    if have_strace():
        replay_list, counts, wrong = prepare_replay(programs, paths, repeat, scratch)
    else:
        print("mixed_corpus: strace is not installed: the replay is left out", file=sys.stderr)

    floor_1 = Command("floor: open, read 2000 bytes, close", 1, [programs["floor"], lines])
    host_1 = Command("orvtype_host: ORVGetFileType per path", 1, [programs["host"], lines])
    tool_1 = Command("orvtype -j1", 1, [programs["tool"], "-j1", "-0"], nul, tool_ok)
    commands = [floor_1]
    replay_1 = None
    if replay_list:
        replay_1 = Command("replay: the library's system calls alone", 1,
                           [programs["replay"], replay_list])
        commands.append(replay_1)
    commands += [host_1, tool_1, Command("file -b -f LIST", 1, ["file", "-b", "-f", lines])]
    if n > 1:
        floor_n = Command("floor, %d processes" % n, n, [programs["floor"], "-p", str(n), lines])
        commands.append(floor_n)
        if replay_list:
            commands.append(Command("replay, %d processes" % n, n,
                                    [programs["replay"], "-p", str(n), replay_list]))
        host_n = Command("orvtype_host, %d processes" % n, n,
                         [programs["host"], "-p", str(n), lines])
        tool_n = Command("orvtype -j%d" % n, n, [programs["tool"], "-j%d" % n, "-0"], nul,
                         tool_ok)
        commands += [
            Command("floor, %d threads" % n, n, [programs["floor"], "-j", str(n), lines]),
            host_n,
            Command("orvtype_host, %d threads" % n, n, [programs["host"], "-j", str(n), lines]),
            tool_n,
            Command("xargs -P%d orvtype -j1" % n, n,
                    ["xargs", "-d", "\n", "-P", str(n), "-n", chunk, programs["tool"], "-j1"],
                    lines, xargs_ok),
            Command("xargs -P%d file -b" % n, n,
                    ["xargs", "-d", "\n", "-P", str(n), "-n", chunk, "file", "-b"], lines,
                    xargs_ok),
        ]
    if baseline:
        commands += [
            Command("orvtype_host, baseline", 1, [baseline["host"], lines], mine=host_1.label),
            Command("orvtype -j1, baseline", 1, [baseline["tool"], "-j1", "-0"], nul, tool_ok,
                    mine=tool_1.label),
        ]
        if n > 1:
            commands += [
                Command("orvtype_host, %d processes, baseline" % n, n,
                        [baseline["host"], "-p", str(n), lines], mine=host_n.label),
                Command("orvtype -j%d, baseline" % n, n, [baseline["tool"], "-j%d" % n, "-0"],
                        nul, tool_ok, mine=tool_n.label),
            ]

    wrong += check_answers(programs, lists, n)

    load_before = os.getloadavg()[0]
    if not options.smoke:
        for command in commands:
            command.run()  # warms the caches: not counted
    for r in range(rounds):
        turn = r % len(commands)
        for command in commands[turn:] + commands[:turn]:
            command.record()

    floor_of = {1: floor_1}
    if n > 1:
        floor_of[n] = floor_n
    count = len(paths) * repeat
    load = "%.1f at the start, %.1f at the end" % (load_before, os.getloadavg()[0])
    print()
    print("Mixed real files: %d paths (%s), list sha256 %s…" % (len(paths), what, digest[:12]))
    print("Each run goes through the list %d time%s (%d paths); %d round%s, load %s%s" % (
        repeat, "" if repeat == 1 else "s", count, rounds, "" if rounds == 1 else "s", load,
        "; smoke: timings not meaningful" if options.smoke else ""))
    print()
    print("Time: wall-clock time over the floor's with as many workers; CPU: user and")
    print("system time over the floor's. Medians over the rounds, spread lowest to highest.")
    print()
    print("| command | workers | µs per path | time / floor | spread | CPU / floor | spread |")
    print("|---|---|---|---|---|---|---|")
    for command in commands:
        floor = floor_of[command.workers]
        per_path = statistics.median(command.times) / count * 1e6
        wall = median_spread([a / b for a, b in zip(command.times, floor.times)])
        cpu = median_spread([a / b for a, b in zip(command.cpu, floor.cpu)])
        print("| %s | %d | %.2f | %.2f | %.2f–%.2f | %.2f | %.2f–%.2f |" % (
            (command.label, command.workers, per_path) + wall + cpu))
    if replay_1:
        print()
        print("One worker, step by step: each program over the one before, paired in each round")
        print()
        print("| step | time | spread | CPU | spread |")
        print("|---|---|---|---|---|")
        steps = [
            ("replay / floor: the library's system calls", replay_1, floor_1),
            ("host / replay: the library's own work", host_1, replay_1),
            ("tool -j1 / host: the tool around the library", tool_1, host_1),
            ("host / floor", host_1, floor_1),
            ("tool -j1 / floor", tool_1, floor_1),
        ]
        for label, upper, lower in steps:
            wall = median_spread([a / b for a, b in zip(upper.times, lower.times)])
            cpu = median_spread([a / b for a, b in zip(upper.cpu, lower.cpu)])
            print("| %s | %.2f | %.2f–%.2f | %.2f | %.2f–%.2f |" % ((label,) + wall + cpu))
        print()
        replay_trace.print_summary(counts)
    if baseline:
        print()
        print("This build over the baseline, paired in each round (below 1: this build is faster)")
        print()
        print("| command | time | spread | CPU | spread |")
        print("|---|---|---|---|---|")
        by_label = {c.label: c for c in commands}
        for other in commands:
            if other.mine is None:
                continue
            mine = by_label[other.mine]
            wall = median_spread([a / b for a, b in zip(mine.times, other.times)])
            cpu = median_spread([a / b for a, b in zip(mine.cpu, other.cpu)])
            print("| %s | %.3f | %.3f–%.3f | %.3f | %.3f–%.3f |" % ((mine.label,) + wall + cpu))
    if n > 1:
        print()
        print("Speed-up with %d workers: time with 1 / time with %d, paired in each round" % (n, n))
        print()
        print("| program | speed-up | spread |")
        print("|---|---|---|")
        by_label = {c.label: c for c in commands}
        pairs = [
            ("floor, %d processes" % n, "floor: open, read 2000 bytes, close"),
            ("floor, %d threads" % n, "floor: open, read 2000 bytes, close"),
            ("replay, %d processes" % n, "replay: the library's system calls alone"),
            ("orvtype_host, %d processes" % n, "orvtype_host: ORVGetFileType per path"),
            ("orvtype_host, %d threads" % n, "orvtype_host: ORVGetFileType per path"),
            ("orvtype -j%d" % n, "orvtype -j1"),
            ("xargs -P%d orvtype -j1" % n, "orvtype -j1"),
            ("xargs -P%d file -b" % n, "file -b -f LIST"),
        ]
        for many, one in pairs:
            if many not in by_label:
                continue  # the replay, left out
            ups = [a / b for a, b in zip(by_label[one].times, by_label[many].times)]
            middle, low, high = median_spread(ups)
            print("| %s | %.1f | %.1f–%.1f |" % (many, middle, low, high))
    print()
    if options.json:
        with open(options.json, "w") as f:
            json.dump({"paths": len(paths), "repeat": repeat, "sha256": digest, "list": what,
                       "counts": counts,
                       "times": {c.label: c.times for c in commands},
                       "cpu": {c.label: c.cpu for c in commands}}, f, indent=1)
    for line in wrong:
        print("wrong: " + line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
