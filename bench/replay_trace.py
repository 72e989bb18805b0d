#!/usr/bin/env python3
"""Turns a system-call trace of orvtype_host into the list that orvtype_replay
takes: for each path, the reads the library made of it.

    python3 bench/replay_trace.py HOST LIST OUT     trace HOST over LIST, write OUT
    python3 bench/replay_trace.py --trace FILE LIST OUT   from a trace already taken

HOST is bench/orvtype_host, LIST its list of paths (one a line), run with one
worker under `strace -f -xx` (strace must be installed). Each call of the
library opens the path, checks it with fstat, reads with pread and closes it;
those calls, in the list's order, are taken from the trace, and OUT gets one
line per path: its reads as OFFSET:SIZE pairs, a tab, the path. Anything else
the library did to the file, or a path opened out of order, stops it.

It prints, per path, the system calls and the bytes read of the library
against those of the floor (open, read 2000 bytes, close).
"""
import collections
import os
import re
import subprocess
import sys

# "PID name(arguments) = result" as strace -f -xx writes it (strings in hex).
LINE = re.compile(rb"^(?:\d+\s+)?(\w+)\((.*)\)\s+=\s+(-?\d+|\?)")
PATH = re.compile(rb'^AT_FDCWD, "((?:\\x[0-9a-f]{2})*)", ([A-Z_|]+)')
PREAD = re.compile(rb"^(\d+), .*, (\d+), (\d+)$")
FIRST = re.compile(rb"^(-?\d+)")
# The flags the library opens a file with; the host's own opens differ.
LIBRARY_FLAGS = {b"O_RDONLY", b"O_NOCTTY", b"O_NONBLOCK", b"O_CLOEXEC"}
FLOOR_READ = 2000


def decode(hexed):
    return bytes.fromhex(hexed.replace(b"\\x", b"").decode())


class Call:
    """The system calls of one call of the library on one path."""

    def __init__(self, path):
        self.path = path
        self.opened = False
        self.fstat = 0
        self.reads = []    # (offset, size, returned)
        self.closed = False
        self.other = collections.Counter()  # other system calls while it is open

    def calls(self):
        return 1 + self.fstat + len(self.reads) + int(self.closed) + sum(self.other.values())


def parse(lines, paths):
    """The library's calls in the trace, one per path of paths, in order."""
    calls = []
    current, fd = None, None
    for line in lines:
        match = LINE.match(line)
        if not match:
            continue
        name, args, result = match.groups()
        if name == b"openat":
            opened = PATH.match(args)
            if opened and set(opened.group(2).split(b"|")) == LIBRARY_FLAGS:
                if current is not None and current.opened:
                    raise ValueError("an open before the last one was closed")
                path = decode(opened.group(1))
                if len(calls) >= len(paths) or paths[len(calls)] != path:
                    raise ValueError("the library opened %r out of the list's order" % path)
                current = Call(path)
                calls.append(current)
                current.opened = int(result) >= 0
                fd = int(result) if current.opened else None
                continue
        if current is None or not current.opened:
            continue
        first = FIRST.match(args)
        on_file = first is not None and int(first.group(1)) == fd
        if name in (b"newfstatat", b"fstat") and on_file:
            current.fstat += 1
        elif name == b"pread64" and on_file:
            read = PREAD.match(args)
            current.reads.append((int(read.group(3)), int(read.group(2)), max(0, int(result))))
        elif name == b"close" and on_file:
            current.closed, current.opened = True, False
        elif on_file:
            raise ValueError("the library called %s on %r" % (name.decode(), current.path))
        else:
            current.other[name.decode()] += 1
    if len(calls) != len(paths):
        raise ValueError("the trace holds %d calls for %d paths" % (len(calls), len(paths)))
    return calls


def trace(argv, out):
    """Runs argv under strace -f, its trace into out."""
    subprocess.run(["strace", "-f", "-xx", "-s", "0", "-o", out] + argv, check=True,
                   stdout=subprocess.DEVNULL)
    with open(out, "rb") as f:
        return f.read().splitlines()


def read_paths(list_file):
    with open(list_file, "rb") as f:
        return [line for line in f.read().split(b"\n") if line]


def write_replay(calls, out, repeat=1):
    with open(out, "wb") as f:
        lines = [b" ".join(b"%d:%d" % (o, s) for o, s, _ in call.reads) + b"\t" + call.path + b"\n"
                 for call in calls]
        f.write(b"".join(lines) * repeat)


def same_calls(a, b):
    """Whether two traces issue the same calls: kinds, offsets and sizes."""
    def key(call):
        return (call.path, call.opened, call.fstat, [r[:2] for r in call.reads], call.closed)
    return len(a) == len(b) and all(key(x) == key(y) for x, y in zip(a, b))


def summary(calls):
    """Per path: system calls and bytes read, the library's and the floor's."""
    n = len(calls)
    reads = collections.Counter(len(c.reads) for c in calls)
    floor_bytes = 0
    floor_calls = 0
    for call in calls:
        try:
            size = os.stat(call.path).st_size
            floor_calls += 3
            floor_bytes += min(size, FLOOR_READ)
        except OSError:
            floor_calls += 1
    other = collections.Counter()
    for call in calls:
        other.update(call.other)
    return {
        "paths": n,
        "library calls": sum(c.calls() for c in calls) / n,
        "library preads": sum(len(c.reads) for c in calls) / n,
        "library bytes asked": sum(r[1] for c in calls for r in c.reads) / n,
        "library bytes read": sum(r[2] for c in calls for r in c.reads) / n,
        "floor calls": floor_calls / n,
        "floor bytes read": floor_bytes / n,
        "reads per path": dict(sorted(reads.items())),
        "other calls while a file is open": dict(other),
        "total preads": sum(len(c.reads) for c in calls),
    }


def print_summary(s, out=sys.stdout):
    print("Per path, over %d paths (the library's calls from its trace):" % s["paths"], file=out)
    print("  library: %.2f system calls (%.2f preads), %.0f bytes read (%.0f asked)" % (
        s["library calls"], s["library preads"], s["library bytes read"],
        s["library bytes asked"]), file=out)
    print("  floor:   %.2f system calls (1 read), %.0f bytes read" % (
        s["floor calls"], s["floor bytes read"]), file=out)
    print("  paths by preads: %s; %d preads in all" % (
        ", ".join("%d: %d" % kv for kv in s["reads per path"].items()), s["total preads"]),
        file=out)
    if s["other calls while a file is open"]:
        print("  other calls while a file is open: %s" % s["other calls while a file is open"],
              file=out)


def main(argv):
    if len(argv) == 5 and argv[1] == "--trace":
        with open(argv[2], "rb") as f:
            lines = f.read().splitlines()
        list_file, out = argv[3], argv[4]
    elif len(argv) == 4:
        list_file, out = argv[2], argv[3]
        lines = trace([argv[1], list_file], out + ".strace")
    else:
        sys.exit(__doc__.split("\n\n")[1])
    calls = parse(lines, read_paths(list_file))
    write_replay(calls, out)
    print_summary(summary(calls))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
