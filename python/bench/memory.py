#!/usr/bin/python3
"""Resident memory over 1,000,000 calls of each input route, and while a
1 GiB stream that cannot seek is identified.

    python/bench/memory.py [--calls N] [--stream-mib M]

For each route (a path, bytes, a file object through the callback, a file
object whose read fails, identify_installed) it makes N calls and prints
the resident set size (VmRSS) after the first tenth of them and at the end:
memory that stays flat between the two shows that calls leave nothing
behind. Then a pipe carrying a GIF image followed by M MiB of zeros is
identified, and the peak resident size of that is printed: the stream goes
into a temporary file beyond the package's bound (8 MiB) instead of memory.
"""

import argparse
import io
import os
import resource
import threading
import time

import orvtype

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir, "samples"))


def resident_kib():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Failing(io.RawIOBase):
    def readable(self):
        return True

    def seekable(self):
        return True

    def tell(self):
        return 0

    def seek(self, offset, whence=0):
        return 0

    def readinto(self, buffer):
        raise OSError("the device went away")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--calls", type=int, default=1_000_000)
    parser.add_argument("--stream-mib", type=int, default=1024)
    options = parser.parse_args()
    bitmap = os.path.join(SAMPLES, "orange.bmp")
    with open(bitmap, "rb") as file:
        data = file.read()
    slides = os.path.join(SAMPLES, "slides.ppt")
    opened = open(bitmap, "rb")

    def failing_call():
        try:
            orvtype.identify(Failing())
        except OSError:
            pass

    routes = [
        ("path", lambda: orvtype.identify(bitmap)),
        ("path, PowerPoint 97", lambda: orvtype.identify(slides)),
        ("bytes", lambda: orvtype.identify(data)),
        ("file object (callback)", lambda: orvtype.identify(opened)),
        ("file object whose read fails", failing_call),
        ("identify_installed", lambda: orvtype.identify_installed(data, [0xE300, 0x6100])),
    ]
    print(f"{options.calls:,} calls per route; resident set size in KiB")
    print()
    print("| route | after 10% | after 100% | growth | µs per call |")
    print("|---|---:|---:|---:|---:|")
    for name, call in routes:
        tenth = options.calls // 10
        for _ in range(tenth):
            call()
        early = resident_kib()
        start = time.perf_counter()
        for _ in range(options.calls - tenth):
            call()
        elapsed = time.perf_counter() - start
        late = resident_kib()
        per_call = elapsed / (options.calls - tenth) * 1e6
        print(f"| {name} | {early:,} | {late:,} | {late - early:+,} | {per_call:.1f} |")
    opened.close()

    gif = (b"GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x80\x00\x00\x00\x00"
           b",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;")
    read_end, write_end = os.pipe()

    def feed():
        chunk = bytes(1024 * 1024)
        with os.fdopen(write_end, "wb") as writer:
            writer.write(gif)
            for _ in range(options.stream_mib):
                writer.write(chunk)

    feeder = threading.Thread(target=feed)
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    feeder.start()
    start = time.perf_counter()
    with os.fdopen(read_end, "rb") as stream:
        result = orvtype.identify(stream)
    elapsed = time.perf_counter() - start
    feeder.join()
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print()
    print(f"a {options.stream_mib:,} MiB pipe: {result.hex} {result.name} in {elapsed:.1f} s; "
          f"peak resident {peak:,} KiB (before: {before:,} KiB)")


if __name__ == "__main__":
    main()
