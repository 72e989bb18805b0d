#!/usr/bin/env python3
"""End-to-end tests of the installed orvtype tool.

Run as: tool_test.py --tool PATH/TO/orvtype [--emulator WORD]... [--windows]
                    [--types-json PATH/TO/types.json] [TestCaseName ...]

--emulator gives the command, one word at a time, that runs the tool (Wine for
a Windows build on a POSIX host); --windows says that the tool is a Windows
program, which leaves out what Windows has not: FIFOs, symbolic links, POSIX
permissions, control characters or arbitrary bytes in file names, terminals.

Every input here has an answer that does not hang on which detectors are
present: raster signatures built in the test, missing paths, empty files,
directories, and request lists of raster families only.
"""

import argparse
import json
import os
import pty
import resource
import shlex
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import unittest
import zlib


def parse_command_line(argv):
    parser = argparse.ArgumentParser(description="End-to-end tests of the orvtype tool.")
    parser.add_argument("--tool", required=True, help="the installed tool")
    parser.add_argument("--emulator", action="append", default=[], metavar="WORD",
                        help="a word of the command that runs the tool")
    parser.add_argument("--windows", action="store_true", help="the tool is a Windows program")
    parser.add_argument("--types-json", help="the installed types.json, which --list --json prints")
    parser.add_argument("--source-dir", help="the project's source tree, for its real files")
    parser.add_argument("tests", nargs="*", help="test cases to run")
    return parser.parse_args(argv)


# Read before the test cases are defined: whether they run hangs on it.
OPTIONS = parse_command_line(sys.argv[1:])
TOOL = os.path.abspath(OPTIONS.tool)
COMMAND = OPTIONS.emulator + [TOOL]       # what runs the tool
SHELL_COMMAND = shlex.join(COMMAND)        # the same in a shell pipeline
WINDOWS = OPTIONS.windows
ROOT = hasattr(os, "geteuid") and os.geteuid() == 0

# Worker threads and, where the system has them, worker processes: the output
# and the exit status are the same either way.
WORKER_KINDS = [dict(os.environ, ORVTYPE_WORKERS="threads")]
if not WINDOWS:
    WORKER_KINDS.append(dict(os.environ, ORVTYPE_WORKERS="processes"))

NO_LINKS = "a symbolic link made on the host is no Windows link to the program under Wine"
NO_PERMISSIONS = "POSIX permissions do not reach a Windows program"

# The default list puts no family before these that could claim their bytes.
def png_bytes():
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    header = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    pixels = zlib.compress(b"\x00\xff\x80\x00")
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", pixels)
            + chunk(b"IEND", b""))


def gif_bytes():
    return (b"GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x80\x00\x00\x00\x00"
            b",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;")


def bmp_bytes():
    pixels = b"\x00\x80\xff\x00"
    info = struct.pack("<IiiHHIIiiII", 40, 1, 1, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(pixels), 0, 0, 54) + info + pixels


def jpeg_bytes():
    return b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xd9"


def tiff_bytes():
    return b"II*\x00\x08\x00\x00\x00" + b"\x00\x00" + b"\x00" * 4


SAMPLES = {
    "a.png": (png_bytes(), "0x6800", "PNG image", "image/png"),
    "b.gif": (gif_bytes(), "0x6200", "GIF image", "image/gif"),
    "c.bmp": (bmp_bytes(), "0x6100", "BMP image", "image/bmp"),
    "d.jpg": (jpeg_bytes(), "0x6500", "JPEG image", "image/jpeg"),
    "e.tif": (tiff_bytes(), "0x6B00", "TIFF image", "image/tiff"),
}


def run(args, stdin=None, env=None, cwd=None, preexec_fn=None):
    """Runs the tool; answers (exit status, stdout bytes, stderr text)."""
    result = subprocess.run(COMMAND + args, input=stdin, capture_output=True, env=env, cwd=cwd,
                            preexec_fn=preexec_fn, timeout=300)
    return result.returncode, result.stdout, result.stderr.decode("utf-8", "replace")


def run_measured(args, feed, env=None):
    """Runs the tool with `feed` (an iterable of byte strings) written to its
    standard input; answers (exit status, stdout bytes, peak resident set in
    bytes)."""
    process = subprocess.Popen(COMMAND + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, env=env)
    out = []
    reader = threading.Thread(target=lambda: out.append(process.stdout.read()))
    reader.start()
    for piece in feed:
        process.stdin.write(piece)
    process.stdin.close()
    reader.join()
    process.stdout.close()
    _, wait_status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(wait_status)
    return process.returncode, out[0], usage.ru_maxrss * 1024


def small_sanitizer_quarantine():
    """An environment in which a sanitizer build keeps few freed blocks, so
    that its resident set measures the tool."""
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=16"
    return env


def sanitizer_build():
    """Whether the tool was built with AddressSanitizer."""
    env = dict(os.environ, ASAN_OPTIONS="help=1")
    result = subprocess.run(COMMAND + ["--version"], capture_output=True, env=env, timeout=60)
    return b"AddressSanitizer" in result.stderr


def sparse_file(path, head, size):
    """A file of `size` bytes that begins with `head` and holds zeros after
    it, without the disk space."""
    with open(path, "wb") as out:
        out.write(head)
        out.truncate(size)
    return path


def lines(out):
    return out.decode("utf-8", "surrogateescape").splitlines()


def json_lines(out):
    """Every line must be one well-formed JSON object (strict: no NaN, no
    control characters inside strings)."""
    objects = []
    for line in out.decode("utf-8").splitlines():
        objects.append(json.loads(line, parse_constant=lambda name: 1 / 0))
    return objects


class Fixture(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="orvtype-tool-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
        return path

    def samples(self, folder=""):
        return [self.write(os.path.join(folder, name), data)
                for name, (data, _, _, _) in sorted(SAMPLES.items())]


class Output(Fixture):
    def test_one_line_per_input_in_the_order_given(self):
        paths = self.samples()
        order = list(reversed(paths)) + paths[:1]
        status, out, err = run(order)
        self.assertEqual(status, 0, err)
        self.assertEqual(err, "")
        expected = []
        for path in order:
            _, code, name, _ = SAMPLES[os.path.basename(path)]
            expected.append(f"{path}: {code} {name}")
        self.assertEqual(lines(out), expected)

    def test_inputs_that_cannot_be_read_say_why_and_answer_ffff(self):
        png = self.write("a.png", png_bytes())
        missing = os.path.join(self.dir, "missing.png")
        folder = os.path.join(self.dir, "folder")
        os.mkdir(folder)
        # Each input and what follows its path; None: it was read.
        cases = [
            (missing, "0xFFFF cannot read: No such file or directory"),
            (png, None),
            (self.write("empty.bin", b""), None),
            (folder, "0xFFFF cannot read: is a directory (use -r)"),
            # A separator at the end, as a shell's completion leaves it.
            (folder + "/", "0xFFFF cannot read: is a directory (use -r)"),
            (png + "/", "0xFFFF cannot read: Not a directory"),
        ]
        if not WINDOWS:  # see NO_LINKS
            dangling = os.path.join(self.dir, "dangling")
            os.symlink(missing, dangling)
            cases.append((dangling, "0xFFFF cannot read: No such file or directory"))
        status, out, err = run([path for path, _ in cases])
        self.assertEqual(status, 3)
        read = {png: "0x6800 PNG image", cases[2][0]: "0xFFFF unidentified (empty)"}
        self.assertEqual(lines(out), [f"{path}: {verdict or read[path]}" for path, verdict in cases])
        # Standard error says the same of what could not be read, and nothing
        # of the empty file, which was read.
        self.assertEqual(err.splitlines(),
                         [f"orvtype: {path}: {verdict.split(': ', 1)[1]}" for path, verdict in cases
                          if verdict])

    @unittest.skipIf(WINDOWS, NO_PERMISSIONS)
    @unittest.skipIf(ROOT, "root reads every file")
    def test_a_file_without_read_permission(self):
        path = self.write("locked.png", png_bytes())
        os.chmod(path, 0)
        status, out, err = run([path])
        self.assertEqual(status, 3)
        self.assertEqual(lines(out), [f"{path}: 0xFFFF cannot read: Permission denied"])
        self.assertIn("Permission denied", err)

    def test_standard_input_is_read_whole_and_may_be_empty(self):
        status, out, err = run(["-"], stdin=png_bytes())
        self.assertEqual((status, lines(out), err), (0, ["-: 0x6800 PNG image"], ""))
        status, out, err = run(["-"], stdin=b"")
        self.assertEqual((status, lines(out), err), (1, ["-: 0xFFFF unidentified (empty)"], ""))
        # Standard input among files keeps its place.
        gif = self.write("b.gif", gif_bytes())
        status, out, _ = run([gif, "-", gif], stdin=bmp_bytes())
        self.assertEqual(lines(out), [f"{gif}: 0x6200 GIF image", "-: 0x6100 BMP image",
                                      f"{gif}: 0x6200 GIF image"])

    @unittest.skipIf(WINDOWS, "Windows has no FIFOs in the file system")
    def test_a_named_pipe_is_read_like_standard_input(self):
        fifo = os.path.join(self.dir, "pipe")
        os.mkfifo(fifo)
        # The bytes wait in the pipe, kept by a reader of our own that reads
        # nothing, and the writer has gone: the tool finds them and then the end.
        keeper = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, keeper)
        writer = os.open(fifo, os.O_WRONLY)
        os.write(writer, jpeg_bytes())
        os.close(writer)
        status, out, err = run([fifo])
        self.assertEqual((status, lines(out), err), (0, [f"{fifo}: 0x6500 JPEG image"], ""))

    @unittest.skipIf(WINDOWS, "Windows file names cannot hold control characters")
    def test_control_characters_in_a_path_stay_on_one_line(self):
        path = self.write("two\nlines\t.png", png_bytes())
        status, out, _ = run([path])
        self.assertEqual(status, 0)
        self.assertEqual(lines(out), [path.replace("\n", "\\012").replace("\t", "\\011")
                                      + ": 0x6800 PNG image"])

    def test_mime_types_instead_of_names(self):
        paths = self.samples()
        missing = os.path.join(self.dir, "missing")
        empty = self.write("empty", b"")
        status, out, _ = run(["--mime"] + paths + [empty, missing])
        self.assertEqual(status, 3)
        expected = [f"{p}: {SAMPLES[os.path.basename(p)][1]} {SAMPLES[os.path.basename(p)][3]}"
                    for p in paths]
        expected.append(f"{empty}: 0xFFFF application/octet-stream")
        expected.append(f"{missing}: 0xFFFF cannot read: No such file or directory")
        self.assertEqual(lines(out), expected)


class Json(Fixture):
    KEYS = ["path", "code", "family", "variant", "name", "mime", "extension", "evidence", "mode",
            "error"]

    def test_one_object_per_input_with_every_key(self):
        paths = self.samples()
        missing = os.path.join(self.dir, "missing")
        status, out, _ = run(["--json"] + paths + [missing])
        self.assertEqual(status, 3)
        objects = json_lines(out)
        self.assertEqual(len(objects), len(paths) + 1)
        for path, obj in zip(paths, objects):
            _, code, name, mime = SAMPLES[os.path.basename(path)]
            self.assertEqual(list(obj), self.KEYS)
            self.assertEqual(obj, {"path": path, "code": code, "family": name, "variant": None,
                                   "name": name, "mime": mime,
                                   "extension": os.path.splitext(path)[1][1:],
                                   "evidence": "signature", "mode": "file", "error": None})
        self.assertEqual(objects[-1], {"path": missing, "code": "0xFFFF", "family": None,
                                       "variant": None, "name": None, "mime": None,
                                       "extension": None, "evidence": None, "mode": "file",
                                       "error": "No such file or directory"})

    @unittest.skipIf(WINDOWS, "Windows file names are UTF-16 and reach the tool in the ANSI code "
                              "page: a name of arbitrary bytes cannot be made")
    def test_well_formed_whatever_bytes_a_path_holds(self):
        names = [b"quote\"back\\slash.png", b"new\nline\r\ttab\x01\x1f\x7f.png",
                 "gr\u00fc\u00dfe-\u65e5\u672c-\U0001F600.png".encode(),
                 b"latin1-\xe9t\xe9.png", b"cut-\xe6\x97.png", b"surrogate-\xed\xa0\x80.png",
                 b"overlong-\xc0\xaf.png", b"\xff\xfe.png"]
        folder = os.fsencode(self.dir)
        paths = []
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "wb") as out:
                out.write(png_bytes())
            paths.append(path)
        command = [os.fsencode(word) for word in COMMAND]
        result = subprocess.run(command + [b"--json"] + paths, capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        objects = json_lines(result.stdout)
        self.assertEqual(len(objects), len(paths))
        for path, obj in zip(paths, objects):
            self.assertEqual(obj["code"], "0x6800")
            try:
                text = path.decode("utf-8")
            except UnicodeDecodeError:
                text = None
            if text is not None:
                self.assertEqual(obj["path"], text)
                self.assertNotIn("path_hex", obj)
            else:
                self.assertEqual(bytes.fromhex(obj["path_hex"]), path)
                self.assertIn("\ufffd", obj["path"])
        # The text output keeps those paths on one line each.
        result = subprocess.run(command + paths, capture_output=True, timeout=60)
        self.assertEqual(len(result.stdout.splitlines()), len(paths))

    def test_standard_input_and_the_list_are_json_too(self):
        status, out, _ = run(["--json", "-"], stdin=gif_bytes())
        self.assertEqual(status, 0)
        [obj] = json_lines(out)
        self.assertEqual((obj["path"], obj["code"], obj["mode"]), ("-", "0x6200", "callback"))

    def test_the_list_is_the_installed_table_of_types(self):
        status, out, err = run(["--list", "--json"])
        self.assertEqual((status, err), (0, ""))
        # The same bytes as the installed types.json, which other languages read.
        if OPTIONS.types_json:
            with open(OPTIONS.types_json, "rb") as f:
                self.assertEqual(out, f.read())
        table = json.loads(out, parse_constant=lambda name: 1 / 0)
        self.assertEqual(list(table), ["version", "types"])
        self.assertRegex(table["version"], r"^\d+\.\d+\.\d+$")
        types = table["types"]
        codes = [int(t["code"], 16) for t in types]
        self.assertEqual(codes, sorted(set(codes)))
        families = {t["code"]: t["name"] for t in types if t["code"].endswith("00")}
        self.assertEqual(len(families), 59)
        positions = []
        for t in types:
            self.assertEqual(list(t)[:8], ["code", "family", "variant", "name", "mime",
                                           "extension", "evidence", "position"])
            self.assertRegex(t["code"], r"^0x[0-9A-F]{4}$")
            self.assertEqual(t["family"], families[t["code"][:4] + "00"])
            self.assertEqual(t["variant"] is None, t["code"].endswith("00"))
            self.assertIn(t["evidence"], ["signature", "structure", "weak"])
            if t["position"] is not None:
                positions.append(t["position"])
        # Each code stands at its first place in the built-in list of 78 requests,
        # of which three name their family twice.
        self.assertEqual(len(positions), 75)
        self.assertEqual(len(set(positions)), 75)
        self.assertLessEqual(max(positions), 77)
        by_code = {t["code"]: t for t in types}
        self.assertEqual(by_code["0xE308"], {
            "code": "0xE308", "family": "PowerPoint presentation", "variant": "PowerPoint 97",
            "name": "PowerPoint 97 presentation", "mime": "application/vnd.ms-powerpoint",
            "extension": "ppt", "evidence": "structure",
            "position": 68})
        self.assertIsNone(by_code["0x1410"]["position"])
        self.assertEqual(by_code["0x1200"]["position"], 77)


class Modes(Fixture):
    def test_all_three_modes_give_the_same_answers(self):
        paths = self.samples()
        paths.append(self.write("empty", b""))
        paths.append(os.path.join(self.dir, "missing"))
        # Zero bytes at the end must survive the memory block's end byte.
        paths.append(self.write("zeros.tif", tiff_bytes() + b"\x00" * 3000))
        answers = {}
        for mode in ["file", "memory", "callback"]:
            status, out, _ = run(["--json", "--mode", mode] + paths)
            self.assertEqual(status, 3)
            objects = json_lines(out)
            self.assertEqual({obj["mode"] for obj in objects}, {mode})
            answers[mode] = [(obj["path"], obj["code"], obj["error"]) for obj in objects]
        self.assertEqual(answers["file"], answers["memory"])
        self.assertEqual(answers["file"], answers["callback"])
        self.assertEqual(answers["file"][-1][1], "0x6B00")

    def test_requests_answer_alike_in_every_mode(self):
        paths = self.samples()
        outputs = {mode: run(["--mode=" + mode, "--requests", "0x6500,0x6B00,0x6100"] + paths)
                   for mode in ["file", "memory", "callback"]}
        self.assertEqual(outputs["file"], outputs["memory"])
        self.assertEqual(outputs["file"], outputs["callback"])

    def test_the_modes_agree_on_an_input_of_3_gib(self):
        # The library sees the first 2 GiB of the file; a memory block must end
        # within them, or its end byte is not found and the content shrinks to
        # the signature's first bytes.
        path = sparse_file(os.path.join(self.dir, "large.gif"), b"GIF89a", 3 << 30)
        for mode in ["file", "memory", "callback"]:
            status, out, err = run(["--json", "--mode", mode, path])
            [obj] = json_lines(out)
            self.assertEqual((status, obj["code"], obj["mode"], err), (0, "0x6200", mode, ""),
                             mode)

    def test_standard_input_goes_through_a_callback_or_a_memory_block(self):
        for mode, used in [("file", "callback"), ("callback", "callback"), ("memory", "memory")]:
            status, out, _ = run(["--json", "--mode", mode, "-"], stdin=tiff_bytes())
            [obj] = json_lines(out)
            self.assertEqual((status, obj["code"], obj["mode"]), (0, "0x6B00", used))


class Walk(Fixture):
    def make_tree(self):
        top = os.path.join(self.dir, "tree")
        self.write("tree/b.gif", gif_bytes())
        self.write("tree/a.png", png_bytes())
        self.write("tree/sub/c.bmp", bmp_bytes())
        self.write("tree/sub/deeper/d.jpg", jpeg_bytes())
        self.write("tree/Z.tif", tiff_bytes())
        self.write("outside/e.jpg", jpeg_bytes())
        if not WINDOWS:  # see NO_LINKS; and Windows has no FIFOs
            os.symlink("a.png", os.path.join(top, "link-to-file"))
            os.symlink("..", os.path.join(top, "sub", "loop"))             # would loop
            os.symlink("../outside", os.path.join(top, "link-to-dir"))    # not followed
            os.mkfifo(os.path.join(top, "sub", "fifo"))                   # skipped
        return top

    def test_walks_folders_in_name_order_without_following_links_to_folders(self):
        top = self.make_tree()
        status, out, err = run(["-r", top])
        self.assertEqual((status, err), (0, ""))
        expected = [
            f"{top}/Z.tif: 0x6B00 TIFF image",
            f"{top}/a.png: 0x6800 PNG image",
            f"{top}/b.gif: 0x6200 GIF image",
            f"{top}/link-to-file: 0x6800 PNG image",
            f"{top}/sub/c.bmp: 0x6100 BMP image",
            f"{top}/sub/deeper/d.jpg: 0x6500 JPEG image",
        ]
        if WINDOWS:
            expected.remove(f"{top}/link-to-file: 0x6800 PNG image")
        self.assertEqual(lines(out), expected)
        # Long and short spellings, and a trailing slash, walk alike.
        status, again, _ = run(["--recursive", top + "/"])
        self.assertEqual(lines(again), lines(out))
        if WINDOWS:
            # The same folder in the system's own spelling, as cmd completes it.
            status, again, err = run(["-r", "Z:" + top.replace("/", "\\") + "\\"])
            self.assertEqual((status, err), (0, ""))
            self.assertEqual([line.split(": ")[1] for line in lines(again)],
                             [line.split(": ")[1] for line in lines(out)])

    def test_sorted_output_and_files_beside_folders(self):
        top = self.make_tree()
        png = self.write("a.png", png_bytes())
        result = subprocess.run(f"{SHELL_COMMAND} -r '{png}' '{top}' | sort", shell=True,
                                capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0)
        got = result.stdout.decode().splitlines()
        self.assertEqual(got, sorted(got))
        self.assertEqual(len(got), 6 if WINDOWS else 7)

    def test_problems_inside_a_walk_are_reported_in_place(self):
        top = os.path.join(self.dir, "tree")
        self.write("tree/a.png", png_bytes())
        self.write("tree/empty", b"")
        expected_out = [f"{top}/a.png: 0x6800 PNG image",
                        f"{top}/empty: 0xFFFF unidentified (empty)"]
        expected_err = []
        expected_status = 1
        if not WINDOWS:  # see NO_LINKS
            os.symlink("nowhere", os.path.join(top, "dangling"))
            expected_out.insert(1, f"{top}/dangling: 0xFFFF cannot read: No such file or directory")
            expected_err.insert(0, f"orvtype: {top}/dangling: No such file or directory")
            expected_status = 3
        status, out, err = run(["-r", top])
        self.assertEqual(status, expected_status)
        self.assertEqual(lines(out), expected_out)
        self.assertEqual(err.splitlines(), expected_err)

    @unittest.skipIf(WINDOWS, NO_PERMISSIONS)
    @unittest.skipIf(ROOT, "root reads every folder")
    def test_an_unreadable_folder(self):
        top = os.path.join(self.dir, "tree")
        self.write("tree/locked/a.png", png_bytes())
        os.chmod(os.path.join(top, "locked"), 0)
        self.addCleanup(os.chmod, os.path.join(top, "locked"), 0o755)
        status, out, err = run(["-r", top])
        self.assertEqual(status, 3)
        self.assertEqual(lines(out), [f"{top}/locked: 0xFFFF cannot read: Permission denied"])
        self.assertIn("Permission denied", err)


class Jobs(Fixture):
    def test_output_keeps_input_order_under_threads(self):
        kinds = sorted(SAMPLES)
        paths = []
        for k in range(300):
            name = kinds[k % len(kinds)]
            # Some large inputs among small ones, so that threads finish out of order.
            padding = b"\x00" * (2_000_000 if k % 37 == 0 else 0)
            paths.append(self.write(f"in/{k:03d}-{name}", SAMPLES[name][0] + padding))
        paths.insert(150, os.path.join(self.dir, "missing"))
        status1, serial, _ = run(["-j", "1", "--mode", "memory"] + paths)
        self.assertEqual(status1, 3)
        expected = [f"{p}: " + ("0xFFFF cannot read: No such file or directory"
                                if p.endswith("missing") else
                                " ".join(SAMPLES[os.path.basename(p).split("-", 1)[1]][1:3]))
                    for p in paths]
        self.assertEqual(lines(serial), expected)
        for jobs in (["-j", "8"], ["-j16"], ["--jobs=3"], ["--jobs", "64"], []):
            for workers in WORKER_KINDS:
                status, out, _ = run(jobs + ["--mode", "memory"] + paths, env=workers)
                self.assertEqual((status, lines(out)), (3, expected), (jobs, workers))

    def test_json_under_threads_with_a_walk(self):
        for k in range(40):
            self.write(f"tree/{k:02d}.png", png_bytes())
        status, out, _ = run(["-r", "-j", "7", "--json", os.path.join(self.dir, "tree")])
        self.assertEqual(status, 0)
        got = [os.path.basename(obj["path"]) for obj in json_lines(out)]
        self.assertEqual(got, [f"{k:02d}.png" for k in range(40)])

    def test_a_bad_thread_count_is_a_usage_error(self):
        png = self.write("a.png", png_bytes())
        for bad in (["-j", "0"], ["-j", "x"], ["-j"], ["--jobs=-2"], ["-j", "99999"]):
            status, out, err = run(bad + [png] if bad != ["-j"] else bad)
            self.assertEqual((status, out), (2, b""), bad)
            self.assertIn("orvtype: ", err)


class Requests(Fixture):
    def test_the_position_of_the_first_request_that_matches(self):
        paths = self.samples()
        status, out, _ = run(["--requests", "0xE300,0x6500,6100,0x6800"] + paths)
        self.assertEqual(status, 1)
        self.assertEqual(lines(out), [
            f"{paths[0]}: 3 0x6800 PNG image",
            f"{paths[1]}: 0xFFFF unidentified",
            f"{paths[2]}: 2 0x6100 BMP image",
            f"{paths[3]}: 1 0x6500 JPEG image",
            f"{paths[4]}: 0xFFFF unidentified",
        ])

    def test_variants_in_requests(self):
        png = self.write("a.png", png_bytes())
        # The PNG detector answers variant 1: a request for variant 2 does not match.
        status, out, _ = run(["--requests", "0x6802,0x6801", png])
        self.assertEqual((status, lines(out)), (0, [f"{png}: 1 0x6801 PNG image, variant 1"]))
        status, out, _ = run(["--requests", "0x6802", png])
        self.assertEqual((status, lines(out)), (1, [f"{png}: 0xFFFF unidentified"]))

    def test_requests_in_json_and_mime(self):
        png = self.write("a.png", png_bytes())
        gif = self.write("b.gif", gif_bytes())
        status, out, _ = run(["--json", "--requests", "0x6100,0x6800", png, gif])
        self.assertEqual(status, 1)
        first, second = json_lines(out)
        self.assertEqual((first["position"], first["code"], first["name"]),
                         (1, "0x6800", "PNG image"))
        self.assertEqual((second["position"], second["code"]), (None, "0xFFFF"))
        status, out, _ = run(["--mime", "--requests", "0x6800", png])
        self.assertEqual(lines(out), [f"{png}: 0 0x6800 image/png"])

    def test_a_list_that_is_not_one_is_a_usage_error(self):
        png = self.write("a.png", png_bytes())
        for bad in ["", "0x6800,", "0xGG00", "0x12345", "0x", ",0x6800", "0x6800;0x6100"]:
            status, out, err = run(["--requests", bad, png])
            self.assertEqual((status, out), (2, b""), bad)
            self.assertIn("--requests", err)


class Names(Fixture):
    """Names read from standard input, NUL-separated, as find -print0 and
    xargs -0 pass them."""

    def test_null_separated_names_follow_the_named_paths(self):
        paths = self.samples()
        # A name that a line-based list would split; Windows names hold no
        # line ends, but may hold spaces.
        odd = self.write("with space.gif" if WINDOWS else "with\nnewline.gif", gif_bytes())
        listing = b"\0".join(os.fsencode(p) for p in paths[1:] + [odd]) + b"\0"
        status, out, _ = run(["-0", paths[0]], stdin=listing)
        self.assertEqual(status, 0)
        got = lines(out)
        self.assertEqual(len(got), len(paths) + 1)
        self.assertEqual(got[0], f"{paths[0]}: 0x6800 PNG image")
        self.assertEqual(got[-1], odd.replace("\n", "\\012") + ": 0x6200 GIF image")

    def test_find_print0_into_the_tool_and_through_xargs(self):
        self.samples("tree")
        top = os.path.join(self.dir, "tree")
        piped = subprocess.run(f"find '{top}' -type f -print0 | sort -z | {SHELL_COMMAND} --null",
                               shell=True, capture_output=True, timeout=60)
        through_xargs = subprocess.run(
            f"find '{top}' -type f -print0 | sort -z | xargs -0 {SHELL_COMMAND}", shell=True,
            capture_output=True, timeout=60)
        self.assertEqual(piped.returncode, 0)
        self.assertEqual(through_xargs.returncode, 0)
        self.assertEqual(piped.stdout, through_xargs.stdout)
        self.assertEqual(len(piped.stdout.splitlines()), len(SAMPLES))

    def test_names_are_paths_and_may_be_walked(self):
        self.samples("tree")
        dash = self.write("-", png_bytes())
        status, out, _ = run(["-0", "-r"], stdin=b"-\0\0tree\0", cwd=self.dir)
        self.assertEqual(status, 0)
        got = lines(out)
        self.assertEqual(got[0], "-: 0x6800 PNG image")
        self.assertEqual(len(got), 1 + len(SAMPLES))
        self.assertTrue(all(line.startswith("tree/") for line in got[1:]))
        os.remove(dash)

    def test_names_that_cannot_be_read_say_why_as_on_the_command_line(self):
        # Names of a list go to the library before the tool looks at them;
        # what the tool says of them must not differ.
        png = self.write("a.png", png_bytes())
        folder = os.path.join(self.dir, "folder")
        os.mkdir(folder)
        paths = [os.path.join(self.dir, "missing"), png, self.write("empty", b""), folder,
                 png + "/"]
        if not WINDOWS:
            os.symlink("nowhere", os.path.join(self.dir, "dangling"))
            os.mkfifo(os.path.join(self.dir, "pipe"))
            paths += [os.path.join(self.dir, "dangling"), os.path.join(self.dir, "pipe")]
        for mode in ["file", "memory"]:
            named = run(["--mode", mode] + paths)
            listed = run(["--mode", mode, "-0"], stdin=b"".join(os.fsencode(p) + b"\0"
                                                                  for p in paths))
            self.assertEqual(listed, named, mode)
            self.assertEqual(named[0], 3)

    def test_dash_cannot_be_an_input_when_stdin_holds_the_names(self):
        status, out, err = run(["-0", "-"], stdin=b"")
        self.assertEqual((status, out), (2, b""))
        self.assertIn("-0", err)

    def test_an_empty_list_is_no_input(self):
        status, out, err = run(["-0"], stdin=b"")
        self.assertEqual((status, out, err), (0, b"", ""))


class Options(Fixture):
    def test_help_and_version(self):
        status, out, err = run(["--help"])
        self.assertEqual((status, err), (0, ""))
        text = out.decode()
        self.assertTrue(text.startswith("Usage: orvtype"))
        for option in ["--recursive", "--jobs", "--null", "--mode", "--requests", "--explain",
                       "--mime", "--trust-weak", "--json", "--list", "--version", "Exit status"]:
            self.assertIn(option, text)
        self.assertEqual(run(["-h"])[:2], (0, out))
        status, out, _ = run(["--version"])
        self.assertEqual(status, 0)
        self.assertRegex(out.decode(), r"^orvtype \d+\.\d+\.\d+\n$")

    def test_the_list_of_names(self):
        status, out, err = run(["--list"])
        self.assertEqual((status, err), (0, ""))
        rows = lines(out)
        codes = [row.split()[0] for row in rows]
        self.assertEqual(codes, sorted(set(codes), key=lambda c: int(c, 16)))
        families = {c for c in codes if c.endswith("00")}
        self.assertEqual(len(families), 59)
        for code in ["0x6800", "0x070D", "0xE308", "0x1200", "0x0400"]:
            self.assertIn(code, codes)
        self.assertIn("0x6800  png    image/png", out.decode())
        self.assertIn("DWG drawing, release 13", out.decode())
        self.assertIn("PowerPoint 97 presentation", out.decode())

    def test_usage_errors(self):
        png = self.write("a.png", png_bytes())
        for bad in [[], ["--bogus", png], ["-x", png], ["--mode", "disk", png], ["--mode"],
                    ["--list", png], ["--json=yes", png], ["--requests"]]:
            status, out, err = run(bad)
            self.assertEqual((status, out), (2, b""), bad)
            self.assertTrue(err.startswith("orvtype: "), bad)
            self.assertIn("--help", err)

    def test_double_dash_ends_the_options(self):
        path = self.write("--json", png_bytes())
        status, out, _ = run(["--", "--json"], cwd=self.dir)
        self.assertEqual((status, lines(out)), (0, ["--json: 0x6800 PNG image"]))
        os.remove(path)

    def test_short_options_cluster(self):
        paths = self.samples("tree")
        status, out, _ = run(["-rj2", os.path.join(self.dir, "tree")])
        self.assertEqual((status, len(lines(out))), (0, len(paths)))

    def test_the_manual_page_is_installed(self):
        prefix = os.path.dirname(os.path.dirname(TOOL))
        page = os.path.join(prefix, "share", "man", "man1", "orvtype.1")
        with open(page, encoding="utf-8") as source:
            text = source.read()
        self.assertTrue(text.startswith(".TH ORVTYPE 1"))
        for option in ["\\-\\-requests", "\\-\\-null", "\\-\\-mode", "\\-\\-explain",
                       "\\-\\-trust\\-weak", "EXIT STATUS", "ORVTYPE_WORKERS"]:
            self.assertIn(option, text)


@unittest.skipIf(WINDOWS, "the progress line is for a terminal, and a pseudo-terminal is no "
                          "Windows console")
class Progress(Fixture):
    def run_with_terminal_stderr(self, args, env):
        """Runs the tool with standard error on a pseudo-terminal and standard
        output on a pipe; answers (status, stdout, what the terminal got)."""
        leader, follower = pty.openpty()
        process = subprocess.Popen(COMMAND + args, stdout=subprocess.PIPE, stderr=follower,
                                   env=env)
        os.close(follower)
        screen = b""
        out_chunks = []
        reader = threading.Thread(target=lambda: out_chunks.append(process.stdout.read()))
        reader.start()
        while True:
            ready, _, _ = select.select([leader], [], [], 60)
            if not ready:
                break
            try:
                chunk = os.read(leader, 4096)
            except OSError:
                break
            if not chunk:
                break
            screen += chunk
        reader.join()
        status = process.wait(timeout=60)
        os.close(leader)
        return status, b"".join(out_chunks), screen

    def test_a_progress_line_only_on_a_terminal(self):
        paths = [self.write(f"in/{k:03d}.png", png_bytes()) for k in range(50)]
        env = dict(os.environ, ORVTYPE_PROGRESS_AFTER_MS="0")
        status, out, screen = self.run_with_terminal_stderr(["-j", "1"] + paths, env)
        self.assertEqual(status, 0)
        self.assertEqual(len(lines(out)), 50)
        self.assertIn(b"orvtype: 0 of 50 inputs", screen)
        self.assertTrue(screen.endswith(b"\r\x1b[K"), screen[-40:])
        # Not a terminal: nothing extra.
        status, out, err = run(["-j", "1"] + paths, env=env)
        self.assertEqual((status, err, len(lines(out))), (0, "", 50))

    def test_a_short_run_shows_no_progress(self):
        paths = [self.write(f"in/{k}.png", png_bytes()) for k in range(5)]
        env = dict(os.environ)
        env.pop("ORVTYPE_PROGRESS_AFTER_MS", None)
        status, _, screen = self.run_with_terminal_stderr(paths, env)
        self.assertEqual((status, screen), (0, b""))


class Evidence(Fixture):
    """How far an answer can be trusted, in every output form."""

    def test_weak_answers_are_marked_with_what_their_rule_accepts(self):
        text = self.write("notes.txt", b"Meeting moved to Thursday.\n")
        plot = self.write("in.plt", b"IN")  # two bytes: the HP-GL walk accepts them
        png = self.write("a.png", png_bytes())
        status, out, _ = run([text, plot, png])
        self.assertEqual(status, 0)
        self.assertEqual(lines(out), [
            f"{text}: 0x1200 NAPLPS picture (weak: accepts nearly any bytes)",
            f"{plot}: 0x0F00 HP-GL plot (weak: accepts much ordinary data)",
            f"{png}: 0x6800 PNG image",
        ])
        status, out, _ = run(["--json", text, plot, png])
        self.assertEqual([obj["evidence"] for obj in json_lines(out)],
                         ["weak", "weak", "signature"])
        # A program that reads only MIME types gets nothing it could rely on.
        status, out, _ = run(["--mime", plot, png])
        self.assertEqual(lines(out), [f"{plot}: 0x0F00 application/octet-stream",
                                      f"{png}: 0x6800 image/png"])
        status, out, _ = run(["--mime", "--trust-weak", plot])
        self.assertEqual(lines(out), [f"{plot}: 0x0F00 application/vnd.hp-hpgl"])
        status, out, _ = run(["--trust-weak", text, plot])
        self.assertEqual(lines(out), [f"{text}: 0x1200 NAPLPS picture",
                                      f"{plot}: 0x0F00 HP-GL plot"])
        status, out, _ = run(["--json", "--trust-weak", plot])
        self.assertEqual(json_lines(out)[0]["evidence"], "weak")

    def test_a_request_list_marks_the_same_answers(self):
        text = self.write("notes.txt", b"Meeting moved to Thursday.\n")
        status, out, _ = run(["--requests", "0x6800,0x1200", text])
        self.assertEqual((status, lines(out)),
                         (0, [f"{text}: 1 0x1200 NAPLPS picture (weak: accepts nearly any bytes)"]))

    def test_every_answer_has_the_evidence_of_the_table(self):
        files = real_files()
        if not files or not OPTIONS.types_json:
            self.skipTest("no --source-dir or --types-json")
        with open(OPTIONS.types_json, encoding="utf-8") as source:
            table = {row["code"]: row["evidence"] for row in json.load(source)["types"]}
        names = b"".join(os.fsencode(path) + b"\0" for path in files)
        _, out, _ = run(["--json", "-0"], stdin=names)
        _, text, _ = run(["-0"], stdin=names)
        for obj, line in zip(json_lines(out), lines(text)):
            if obj["code"] == "0xFFFF":
                self.assertIsNone(obj["evidence"])
                continue
            self.assertEqual(obj["evidence"], table[obj["code"]], obj["path"])
            self.assertEqual(line.endswith(")") and "(weak: accepts " in line,
                             obj["evidence"] == "weak", line)


POSIX_ONLY = "named pipes, devices, resource limits and wait4 are POSIX"


@unittest.skipIf(WINDOWS, POSIX_ONLY)
class Streams(Fixture):
    """Inputs that cannot seek: what the tool waits for, and what it holds."""

    def test_a_named_pipe_with_nothing_to_read_is_reported_not_waited_on(self):
        fifo = os.path.join(self.dir, "pipe")
        os.mkfifo(fifo)
        png = self.write("a.png", png_bytes())
        status, out, err = run([fifo, png])
        self.assertEqual(status, 3)
        self.assertEqual(lines(out), [f"{fifo}: 0xFFFF cannot read: named pipe with no writer",
                                      f"{png}: 0x6800 PNG image"])
        self.assertEqual(err, f"orvtype: {fifo}: named pipe with no writer\n")
        # A writer that holds the pipe open and writes nothing is not waited on
        # either (on Linux a read-write open of a FIFO does not block).
        holder = os.open(fifo, os.O_RDWR | os.O_NONBLOCK)
        self.addCleanup(os.close, holder)
        status, out, _ = run([fifo])
        self.assertEqual((status, lines(out)),
                         (3, [f"{fifo}: 0xFFFF cannot read: named pipe with nothing written to "
                              "it yet"]))

    def test_the_tools_own_output_is_not_read(self):
        # Standard output is a pipe here: reading it back would wait forever.
        for workers in WORKER_KINDS:
            status, out, _ = run(["-j", "2", "/dev/stdout", "/dev/stdout"], env=workers)
            self.assertEqual((status, lines(out)),
                             (3, ["/dev/stdout: 0xFFFF cannot read: is this tool's own output"] * 2))

    def test_a_gigabyte_through_a_pipe_stays_in_bounded_memory(self):
        # A PNG signature, then a gigabyte with some bytes in every 8 MiB, so
        # that the tool's temporary file holds data and holes.
        piece = 1 << 20
        pieces = 1 << 10
        marks = b"\x5a" * 4096

        def feed():
            yield png_bytes() + bytes(piece - len(png_bytes()))
            for k in range(1, pieces):
                yield marks + bytes(piece - len(marks)) if k % 8 == 0 else bytes(piece)

        same = os.path.join(self.dir, "same-bytes")
        with open(same, "wb") as out:
            for k, chunk in enumerate(feed()):
                if any(chunk[:4096]):
                    out.seek(k * piece)
                    out.write(chunk[:4096])
            out.truncate(pieces * piece)
        _, expected, _ = run(["--json", same])
        status, out, peak = run_measured(["--json", "-"], feed(), env=small_sanitizer_quarantine())
        self.assertEqual(status, 0)
        [got] = json_lines(out)
        self.assertEqual(got["code"], json_lines(expected)[0]["code"])
        self.assertLess(peak, 256 << 20)


@unittest.skipIf(WINDOWS, POSIX_ONLY)
class Limits(Fixture):
    """What the system refuses the tool: each input says why, and the run goes on."""

    def test_without_free_descriptors_every_input_says_why(self):
        paths = [self.write(f"in/{k:03d}.bmp", bmp_bytes()) for k in range(200)]

        def few_descriptors():
            resource.setrlimit(resource.RLIMIT_NOFILE, (6, 6))

        for workers in WORKER_KINDS:
            if workers["ORVTYPE_WORKERS"] == "threads" and sanitizer_build():
                # The sanitizers' own checks need a descriptor; in a thread that
                # starts while the others hold every one they misreport.
                continue
            status, out, _ = run(["-j", "15"] + paths, env=workers, preexec_fn=few_descriptors)
            got = lines(out)
            self.assertEqual(len(got), len(paths), workers["ORVTYPE_WORKERS"])
            for path, line in zip(paths, got):
                self.assertIn(line, [f"{path}: 0x6100 BMP image",
                                     f"{path}: 0xFFFF cannot read: Too many open files"])
            unread = any("cannot read" in line for line in got)
            self.assertEqual(status, 3 if unread else 0)

    def test_files_removed_while_they_are_identified_say_so(self):
        paths = [self.write(f"in/{k:03d}.bmp", bmp_bytes()) for k in range(400)]

        def remove():
            for path in reversed(paths):
                os.remove(path)

        remover = threading.Thread(target=remove)
        remover.start()
        status, out, _ = run(["-j", "1"] + paths)
        remover.join()
        got = lines(out)
        for path, line in zip(paths, got):
            self.assertIn(line, [f"{path}: 0x6100 BMP image",
                                 f"{path}: 0xFFFF cannot read: No such file or directory"])
        self.assertEqual(len(got), len(paths))
        self.assertEqual(status, 3 if any("cannot read" in line for line in got) else 0)

    def test_a_failed_write_has_its_own_status(self):
        paths = self.samples()
        for workers in WORKER_KINDS:
            with open("/dev/full", "wb") as full:
                result = subprocess.run(COMMAND + ["-j", "3"] + paths * 200, stdout=full,
                                        stderr=subprocess.PIPE, env=workers, timeout=60)
            self.assertEqual(result.returncode, 4)
            self.assertEqual(result.stderr.decode().splitlines()[-1],
                             "orvtype: cannot write the output: No space left on device")

    def test_running_out_of_memory_is_one_inputs_error(self):
        limit = 512 << 20

        def little_memory():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        if run(["--version"], preexec_fn=little_memory)[0] != 0:
            self.skipTest("a sanitizer build reserves more address space than the limit")
        large = sparse_file(os.path.join(self.dir, "large.png"), png_bytes(), 1 << 30)
        png = self.write("a.png", png_bytes())
        stdin = png_bytes() + bytes(700 << 20)
        status, out, err = run(["--mode", "memory", "-", large, png], stdin=stdin,
                               preexec_fn=little_memory)
        got = lines(out)
        self.assertEqual(status, 3, err)
        self.assertRegex(got[0], r"^-: 0xFFFF cannot read: out of memory for a block of \d+ bytes$")
        self.assertRegex(got[1], r": 0xFFFF cannot read: out of memory for a block of \d+ bytes$")
        self.assertEqual(got[2:], [f"{png}: 0x6800 PNG image"])
        # Without a memory block the same inputs need little memory.
        status, out, _ = run(["-", large, png], stdin=stdin, preexec_fn=little_memory)
        self.assertEqual((status, [line.split(": ")[1] for line in lines(out)]),
                         (0, ["0x6800 PNG image"] * 3))

    def test_a_name_without_end_is_cut_not_held(self):
        png = self.write("a.png", png_bytes())

        def feed():
            for _ in range(100):
                yield b"n" * (1 << 20)
            yield b"\0" + os.fsencode(png) + b"\0"

        status, out, peak = run_measured(["-0"], feed(), env=small_sanitizer_quarantine())
        got = lines(out)
        self.assertEqual(status, 3)
        self.assertEqual(got[0], "n" * 32768 + ": 0xFFFF cannot read: File name too long")
        self.assertEqual(got[1:], [f"{png}: 0x6800 PNG image"])
        self.assertLess(peak, 64 << 20)


def real_files():
    """The project's own real files and, when it is present, the shared corpus."""
    if not OPTIONS.source_dir:
        return []
    roots = [os.path.join(OPTIONS.source_dir, "tests", "fixtures"),
             os.path.join(OPTIONS.source_dir, "tests", "corpus", "files"),
             os.path.join(OPTIONS.source_dir, "..", "shared", "corpus")]
    found = []
    for root in roots:
        for folder, _, names in os.walk(root):
            found.extend(os.path.join(folder, name) for name in names)
    return sorted(found)


class Explain(Fixture):
    def fixture(self, name):
        if not OPTIONS.source_dir:
            self.skipTest("no --source-dir")
        return os.path.join(OPTIONS.source_dir, "tests", "fixtures", name)

    def test_the_explained_answer_is_the_plain_answer_on_every_real_file(self):
        files = real_files()
        if not files:
            self.skipTest("no --source-dir")
        names = b"".join(os.fsencode(path) + b"\0" for path in files)
        _, plain, _ = run(["--json", "-0"], stdin=names)
        _, explained, _ = run(["--json", "--explain", "-0"], stdin=names)
        plain, explained = json_lines(plain), json_lines(explained)
        self.assertEqual(len(plain), len(files))
        self.assertEqual(len(explained), len(files))
        for answer, story in zip(plain, explained):
            self.assertEqual((story["path"], story["code"]), (answer["path"], answer["code"]))
            if answer["error"] is not None:
                self.assertIsNone(story["requests"])
                continue
            matched = [k for k, request in enumerate(story["requests"]) if request["matched"]]
            self.assertEqual(len(story["requests"]), 78)
            if answer["code"] == "0xFFFF":
                self.assertEqual((matched, story["position"]), ([], None), answer["path"])
                continue
            self.assertEqual(story["requests"][matched[0]]["code"], answer["code"], answer["path"])
            self.assertEqual(story["position"], matched[0])
            self.assertEqual(story["also_matched"], matched[1:])
            self.assertGreater(story["reads"], 0)
            self.assertEqual(story["callback_code"], answer["code"], answer["path"])

    def test_a_file_that_two_families_claim(self):
        path = self.fixture("zip/prefix3000.zip")
        status, out, _ = run(["--explain", path])
        text = out.decode()
        self.assertEqual(status, 0)
        self.assertTrue(text.startswith(f"{path}: 0x0F00 HP-GL plot (weak: accepts much ordinary "
                                        "data)\n"), text)
        self.assertIn("  answer: request 46 0x0F00 HP-GL plot, the first of 78 in the built-in list"
                      " to match\n", text)
        self.assertIn("  would also match: 74 0x1F00 ZIP-packaged file, 77 0x1200 NAPLPS picture\n",
                      text)
        self.assertIn("  evidence: weak; ", text)
        self.assertIn(f"  size: {os.path.getsize(path)} bytes\n", text)
        rows = [line for line in text.splitlines() if line.startswith("     ")]
        self.assertEqual(len(rows), 78)
        self.assertEqual([row.split()[0] for row in rows if row.split()[-1] != "-"],
                         ["46", "74", "77"])

    def test_standard_input_a_missing_file_and_a_list_of_ones_own(self):
        png = self.write("a.png", png_bytes())
        missing = os.path.join(self.dir, "missing")
        status, out, _ = run(["--json", "--explain", "--requests", "0x6100,0x6800,0x6800", "-",
                              missing, png], stdin=png_bytes())
        self.assertEqual(status, 3)
        piped, absent, named = json_lines(out)
        for story in (piped, named):
            self.assertEqual((story["position"], story["code"], story["size"]),
                             (1, "0x6800", len(png_bytes())))
            self.assertEqual([request["matched"] for request in story["requests"]],
                             [False, True, True])
            self.assertEqual(story["also_matched"], [2])
            self.assertGreater(story["bytes_asked"], 0)
        self.assertEqual(piped["mode"], "callback")
        self.assertEqual((absent["error"], absent["requests"], absent["size"]),
                         ("No such file or directory", None, None))


def main():
    unittest.main(argv=[sys.argv[0], "-v"] + OPTIONS.tests)


if __name__ == "__main__":
    main()
