#!/usr/bin/env python3
"""An independent reading of the detection rules, written from the format
descriptions and not from the library, used to fill the expected-answer
column of the corpus manifests. Every answer that it gives for a real file
was also checked by hand where it surprised us; the manifests, not this
script, are what the corpus test trusts.

Usage:
  expected_answers.py FILE...          print "answer<TAB>file" per file
  expected_answers.py --explain FILE   print every family's detector answer
  expected_answers.py --manifest MADE NOTES ROOT
      write the corpus manifest (file, command, what, expected, note) for
      the files listed in MADE (file, command, what) under ROOT
  expected_answers.py --shared SOURCES NOTES ROOT
      write the manifest of the shared corpus (file, what, expected, note)

The order of the built-in request list comes from the build's
share/orvtype/types.json (build/*/share/orvtype/types.json, or the file that
ORVTYPE_TYPES_JSON names).
"""
import glob
import json
import os
import struct
import sys

HEAD_MAX = 2000

# ---------------------------------------------------------------- streams


class Stream:
    """A read-only stream over bytes with the seek bounds of one input mode:
    'file' (seeks from the start may reach the length), 'memory' (the size
    field is the index of the last byte, so a seek from the start to the
    length fails) and 'callback' (the test client allows any seek >= 0)."""

    def __init__(self, data, mode):
        self.data = data
        self.mode = mode
        self.pos = 0

    def seek(self, offset, origin):
        length = len(self.data)
        offset = to_i32(offset)
        if origin == 0:
            target = offset
        elif origin == 1:
            target = self.pos + offset
        elif origin == 2:
            target = length + offset
            if target < 0:
                return -1
            self.pos = target
            return target
        else:
            return -1
        if target < 0:
            return -1
        if self.mode == 'file' and target > length:
            return -1
        if self.mode == 'memory' and target > length - 1:
            return -1
        self.pos = target
        return target

    def read(self, count):
        if count <= 0:
            return b''
        chunk = self.data[self.pos:self.pos + count]
        self.pos += len(chunk)
        return chunk


def to_i32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


def u16(b, o=0):
    return struct.unpack_from('<H', b, o)[0]


def u32(b, o=0):
    return struct.unpack_from('<I', b, o)[0]


# ------------------------------------------------------- compound documents


class InnerStream:
    def __init__(self, cf, start, size):
        self.cf = cf
        self.start = start
        self.size = size
        self.pos = 0

    def seek(self, offset, origin):
        offset = to_i32(offset)
        if origin == 0:
            t = offset
        elif origin == 1:
            t = self.pos + offset
        elif origin == 2:
            t = self.size - offset
        else:
            return -1
        t = max(0, min(t, self.size))
        self.pos = t
        return t

    def read(self, count):
        cf = self.cf
        if self.pos + count > self.size:
            count = self.size - self.pos
        if count <= 0:
            return b''
        small = self.size < 4096
        ssize = 64 if small else 512
        table = (cf.minifat or []) if small else cf.fat
        sector = self.start
        for _ in range(self.pos // ssize):
            if sector >= len(table):
                return b''
            sector = table[sector]
        if sector >= len(table):
            return b''
        out = b''
        while count > 0:
            off = self.pos % ssize
            piece = min(ssize - off, count)
            if small:
                b = sector * 64 + off
                s = cf.ministart
                ok = True
                for _ in range(b // 512):
                    if s >= len(cf.fat):
                        ok = False
                        break
                    s = cf.fat[s]
                if not ok:
                    break
                fo = ((s + 1) * 512 + (b % 512)) & 0xFFFFFFFF
            else:
                fo = ((sector + 1) * 512 + off) & 0xFFFFFFFF
            if cf.stream.seek(fo, 0) < 0:
                break
            got = cf.stream.read(piece)
            out += got
            self.pos += len(got)
            count -= len(got)
            if len(got) < piece:
                break
            if count > 0:
                if sector >= len(table):
                    break
                sector = table[sector]
                if sector >= len(table):
                    break
        return out


class CompoundFile:
    def __init__(self, stream):
        self.stream = stream


def compound_open(stream):
    if stream.seek(0, 0) < 0:
        return None
    hdr = stream.read(76)
    if len(hdr) < 76:
        return None
    if hdr[:8] != bytes.fromhex('D0CF11E0A1B11AE1'):
        return None
    if u16(hdr, 28) != 0xFFFE or u16(hdr, 30) != 9 or u16(hdr, 32) != 6:
        return None
    if u32(hdr, 56) != 4096:
        return None
    nfat = u32(hdr, 44)
    if nfat > 8 * 1024 * 1024:
        return None  # the tables could not be allocated
    cf = CompoundFile(stream)
    cf.firstdir = u32(hdr, 48)
    # DIFAT
    difat = [0] * nfat
    k = min(nfat, 109)
    raw = stream.read(4 * k)
    if len(raw) < 4 * k:
        return None
    difat[:k] = struct.unpack('<%dI' % k, raw)
    filled = k
    sec = u32(hdr, 68)
    for _ in range(u32(hdr, 72)):
        if filled >= nfat:
            break
        if stream.seek(((sec + 1) * 512) & 0xFFFFFFFF, 0) < 0:
            return None
        m = min(nfat - filled, 127)
        raw = stream.read(4 * m)
        if len(raw) < 4 * m:
            return None
        difat[filled:filled + m] = struct.unpack('<%dI' % m, raw)
        filled += m
        nxt = stream.read(4)
        sec = u32(nxt) if len(nxt) == 4 else 0
    # FAT
    fat = []
    for i in range(nfat):
        if stream.seek(((difat[i] + 1) * 512) & 0xFFFFFFFF, 0) < 0:
            return None
        raw = stream.read(512)
        if len(raw) < 512:
            return None
        fat.extend(struct.unpack('<128I', raw))
    cf.fat = fat
    # mini FAT
    nmini = u32(hdr, 64)
    cf.minifat = None
    if nmini:
        mf = []
        sec = u32(hdr, 60)
        ok = True
        for _ in range(nmini):
            if sec >= len(fat):
                ok = False
                break
            if stream.seek(((sec + 1) * 512) & 0xFFFFFFFF, 0) < 0:
                ok = False
                break
            raw = stream.read(512)
            if len(raw) < 512:
                ok = False
                break
            mf.extend(struct.unpack('<128I', raw))
            sec = fat[sec]
        if ok:
            cf.minifat = mf
    found = find_entry(cf, 0, 'Root Entry', 5)
    if found is None:
        return None
    cf.ministart, cf.minisize = found['start'], found['size']
    cf.searchstart = found['child']
    return cf


def read_dir_entry(cf, i):
    sec = cf.firstdir
    for _ in range(i // 4):
        if sec >= len(cf.fat):
            return None
        sec = cf.fat[sec]
    off = ((sec + 1) * 512 + (i % 4) * 128) & 0xFFFFFFFF
    if cf.stream.seek(off, 0) < 0:
        return None
    raw = cf.stream.read(126)
    if len(raw) < 126:
        # a short C item still lets the record go on; a short L item ends it
        return None
    name = bytearray(raw[:64]) + bytearray(raw[64:66])
    nlen = u16(raw, 64)
    return {
        'rawname': name, 'namelen': nlen, 'type': raw[66],
        'left': u32(raw, 68), 'right': u32(raw, 72), 'child': u32(raw, 76),
        'start': u32(raw, 116), 'size': u32(raw, 120),
    }


def reduced_name(e):
    buf = bytearray(e['rawname'])
    nlen = e['namelen']
    k = 0
    while 2 * k < nlen:
        buf[k] = buf[2 * k]
        k += 1
    z = buf.find(0)
    return bytes(buf[:z] if z >= 0 else buf)


def fold(b):
    return bytes(c + 32 if 65 <= c <= 90 else c for c in b)


def find_entry(cf, start, name, kind):
    if start == 0xFFFFFFFF:
        return None
    want = fold(name.encode('latin-1'))
    seen = set()

    def search(i):
        if i in seen:
            return None
        seen.add(i)
        e = read_dir_entry(cf, i)
        if e is None:
            return None
        if e['namelen'] > 64:
            return None
        if (kind == 5 and e['type'] == 5) or fold(reduced_name(e)) == want:
            return e
        if e['left'] != 0xFFFFFFFF:
            r = search(e['left'])
            if r is not None:
                return r
        if e['right'] == 0xFFFFFFFF:
            return None
        return search(e['right'])

    return search(start)


def compound_open_stream(cf, name):
    e = find_entry(cf, cf.searchstart, name, 2)
    if e is None:
        return None
    return InnerStream(cf, e['start'], e['size'])


# ---------------------------------------------------------- head detectors


def det_bmp(h):
    return 1 if len(h) >= 2 and h[:2] in (b'BM', b'BA') else 0


def det_gif(h):
    return 1 if len(h) >= 9 and h[:3] == b'GIF' else 0


def det_photoshop(h):
    if len(h) < 6 or h[:4] != b'8BPS':
        return 0
    return (h[4] << 8) | h[5]


def det_srcdocid(h):
    return 1 if len(h) >= 9 and h[:9] == b'srcdocid:' else 0


def det_gemimg(h):
    return 1 if len(h) >= 8 and h[1] == 1 and h[3] in (8, 9) else 0


def det_jpeg(h):
    return 1 if len(h) >= 2 and h[:2] == b'\xff\xd8' else 0


def det_ffleader(h):
    if len(h) < 33:
        return 0
    if any(b != 0xFF for b in h[:32]):
        return 0
    return 0 if h[32] == 0xFF else 1


def det_pcx(h):
    return 1 if len(h) >= 4 and h[0] == 0x0A and h[1] in (0, 2, 3, 4, 5) else 0


def det_png(h):
    return 1 if len(h) >= 8 and h[:8] == b'\x89PNG\r\n\x1a\n' else 0


def det_sunraster(h):
    return 1 if len(h) >= 32 and h[:4] == b'\x59\xa6\x6a\x95' else 0


def det_tiff(h):
    return 1 if len(h) >= 8 and h[:4] in (b'II*\x00', b'MM\x00*') else 0


WS = (0x09, 0x0A, 0x0D, 0x20)


def det_xbm(h):
    n = len(h)
    if n < 42:
        return 0
    pos = 0
    if h[0] == ord('/'):
        j = h.find(b'/', 1)
        if j < 0:
            return 0
        j = h.find(b'#', j)
        if j < 0:
            return 0
        pos = j
    toks = []
    for _ in range(14):
        start = pos
        while pos < n and h[pos] not in WS:
            pos += 1
        t = h[start:pos][:48]
        z = t.find(0)
        toks.append(t[:z] if z >= 0 else t)
        while pos < n and h[pos] in WS:
            pos += 1
    if toks[0] == b'#define' and toks[3] == b'#define' and toks[6] == b'static':
        return 1
    if all(toks[k] == b'#define' for k in (0, 3, 6, 9)) and toks[12] == b'static':
        return 1
    return 0


def det_xpm(h):
    n = len(h)
    pos = 0
    toks = []
    for k in range(3):
        if k:
            while pos < n and h[pos] in WS:
                pos += 1
        start = pos
        while pos < n and h[pos] not in WS and pos - start < 50:
            pos += 1
        t = h[start:pos]
        z = t.find(0)
        toks.append(fold(t[:z] if z >= 0 else t))
    return 1 if toks == [b'/*', b'xpm', b'*/'] else 0


def det_xwd(h):
    if len(h) < 100:
        return 0
    ok = (h[7] == 7 and h[11] <= 2 and h[15] in (1, 2, 4, 8, 16, 24, 32)
          and h[35] in (8, 16, 32) and h[43] in (8, 16, 32) and h[55] in (0, 3, 4))
    return 1 if ok else 0


def det_clipboard(h):
    return 1 if len(h) >= 2 and h[:2] == b'\x50\xc3' else 0


def det_icon(h):
    if len(h) >= 4 and h[:4] == b'\x00\x00\x01\x00':
        return 1
    if len(h) >= 16 and h[:2] == b'BA' and h[14:16] in (b'IC', b'CI'):
        return 1
    return 0


def det_scitex(h):
    return 1 if len(h) >= 82 and h[80:82] == b'CT' else 0


def det_sgi(h):
    return 1 if len(h) >= 2 and h[:2] == b'\x01\xda' else 0


def det_tvx(h):
    if len(h) < 12:
        return 0
    if h[:4] != b'RIFF':
        return 0xFFFE if h[:2] == b'WL' else 0
    if h[8:11] not in (b'TVX', b'tvx'):
        return 0
    return {0x20: 3, 0x34: 4, 0x35: 5, 0x36: 6, 0x37: 7, 0x38: 8}.get(h[11], 0)


CGM_MAX_ID = {0: 6, 1: 23, 2: 19, 6: 1, 7: 2}


def det_cgm(h):
    n = len(h)

    def header(p):
        if p + 2 > n:
            return None
        w = (h[p] << 8) | h[p + 1]
        cls, eid, ln, size = w >> 12, (w >> 5) & 0x7F, w & 31, 2
        if ln == 31:
            if p + 4 > n:
                return None
            ln = (h[p + 2] << 8) | h[p + 3]
            size = 4
        if ln >= 2000:
            cls = eid = 0xFFFF
        return cls, eid, ln, size

    first = header(0)
    if first is not None and first[:2] == (0, 1):
        p = first[3] + first[2] + (first[2] % 2)
        while True:
            hd = header(p)
            if hd is None:
                return 0  # the walk left the head: no evidence
            if hd[:2] == (0, 0):
                p += hd[3] + hd[2] + (hd[2] % 2)
                continue
            limit = CGM_MAX_ID.get(hd[0])
            return 1 if limit is not None and hd[1] <= limit else 0
    p = 0
    while p < n and h[p] == 0x20:
        p += 1
    if n - p >= 5 and fold(h[p:p + 5]) == b'begmf':
        return 1
    if n >= 3 and h[0] == 0x30 and h[1] == 0x20 and h[2] in (0x1B, 0x7E, 0x9C):
        return 1
    return 0


def det_tavixmeta(h):
    if len(h) < 80:
        return 0
    if h[12:16] != b'cont' or h[20:52] != b'{Tavix Binary Meta File}' + b'\x00' * 8:
        return 0
    return {ord('2'): 5, ord('4'): 7}.get(h[72], 0)


def det_never(h):
    return 0


def det_01ff(h):
    if len(h) < 8 or h[0] != 1 or h[1] != 0xFF or h[3] != 4 or h[4] != 3:
        return 0
    if h[7] == 1:
        return 0xFFFF
    return h[7]


def det_dwf(h):
    return 1 if len(h) >= 6 and h[:6] == b'(DWF V' else 0


def det_dwg(h):
    if len(h) < 6:
        return 0
    return {b'AC1006': 10, b'AC1009': 12, b'AC1012': 13, b'AC1013': 14,
            b'AC1014': 14}.get(bytes(h[:6]), 0)


def c_atoi(b):
    i = 0
    while i < len(b) and b[i] in b' \t\n\v\f\r':
        i += 1
    sign = 1
    if i < len(b) and b[i] in b'+-':
        sign = -1 if b[i] == ord('-') else 1
        i += 1
    v = 0
    while i < len(b) and 48 <= b[i] <= 57:
        v = v * 10 + b[i] - 48
        i += 1
    return sign * v


def det_dxf(h):
    n = len(h)
    if n >= 18 and h[:18] == b'AutoCAD Binary DXF':
        return 1

    def line(pos):
        start = pos
        while True:
            if pos - start == 134:
                return h[start:pos], False, pos
            if pos >= n:
                return h[start:pos], False, pos
            b = h[pos]
            if b in (0x0D, 0x0A):
                text = h[start:pos]
                if pos + 1 < n and h[pos + 1] in (0x0D, 0x0A) and h[pos + 1] != b:
                    pos += 2
                else:
                    pos += 1
                return text, True, pos
            pos += 1

    text, valid, pos = line(0)
    code = c_atoi(text) if valid else None
    while True:
        if pos >= n or not valid:
            return 0
        if code not in (0, 999):
            return 0
        vtext, vvalid, pos = line(pos)
        if vvalid and vtext[:7] == b'SECTION' and code == 0:
            return 1
        text, valid, pos = line(pos)
        if valid:
            code = c_atoi(text)


def det_makervector(h):
    if len(h) < 20:
        return 0
    return 1 if fold(h[1:12]) == b'makervector' else 0


def det_esct1gw(h):
    return 1 if len(h) >= 7 and h[:6] == b'\x1b*t1gW' else 0


def det_0112(h):
    if len(h) < 4 or h[0] != 1:
        return 0
    return 1 if (h[1] == 0x12 and h[3] == 4) or (h[1] == 0x0A and h[3] == 2) else 0


def det_gemmeta(h):
    return 1 if len(h) >= 8 and h[:2] == b'\xff\xff' and h[6] in (0, 2) else 0


def det_falc(h):
    return 1 if len(h) >= 4 and h[:4] in (b'Falc', b'tplt', b'smbl') else 0


def det_hgb3(h):
    return 1 if len(h) >= 4 and h[:4] == b'HGB3' else 0


HPGL_ROWS = ('PA PU PD PM PR PT PB AA AR BL BP CA CC CI CM BP IR RP AT PE RT AC LA RF '
             'WU AD CF SD TD MC MG MT QL ST CR NP PC SV TR FI FN SB PW CP CS CT CV DC '
             'DF DI DL DP DR DS DT DV EA EC EP ER ES EW FP FT GC GP IN IP IV IW KY LB '
             'LO LT RA RO RR SA SC SG SI SL SM SP SR SS UC UF WD WG AF AH AP AS FR FS '
             'GM IM NR OA OC OD OE OF OG OH OI OK OL OO OP OS OT OW PG PS TL VS XT YT '
             'UL').split()
HPGL_SEP = (0x03, 0x0A, 0x0D, 0x1A, 0x20, 0x2C, 0x3B)


def det_hpgl(h):
    assert len(HPGL_ROWS) == 121
    known = set(HPGL_ROWS)
    n = len(h)
    term = 3
    i = 2 if h[0] == 0x11 else 0

    def upper(b):
        return b - 32 if 97 <= b <= 122 else b

    def isletter(b):
        return 65 <= b <= 90 or 97 <= b <= 122

    while i < n:
        while i < n - 2 and h[i] in HPGL_SEP:
            i += 1
        if i > n - 3:
            return 1
        if h[i] == 0x1B:
            c = h[i + 2]
            if c in b'(ABEJKLORUYZ':
                i += 4 if (i + 3 < n and h[i + 3] in b':;') else 3
            elif c == ord(')'):
                j = h.find(b'\x1b', i + 3)
                i = j if j >= 0 else n
            elif c == 0x40 or c in b'HIMNT':
                j = h.find(b':', i + 3)
                i = j + 1 if j >= 0 else n + 1
            elif c in b'PQS':
                j = i + 3
                while j < n and 48 <= h[j] <= 57:
                    j += 1
                if j < n and h[j] in b':;':
                    j += 1
                i = j
            else:
                b = h[i + 1]
                if b == ord('%'):
                    i += 5 if c == ord('-') else 4
                elif b == ord('&'):
                    i += 5
                elif b == ord('*'):
                    js = [x for x in (h.find(b'T', i + 2), h.find(b'Y', i + 2)) if x >= 0]
                    i = min(js) + 1 if js else n + 1
                else:
                    i += 2
            continue
        pair = chr(upper(h[i])) + chr(upper(h[i + 1]))
        if pair not in known:
            return 1 if h[i] == 0x40 and h[i + 1] == 0x40 else 0
        i += 2
        if pair == 'LB':
            j = h.find(bytes([term]), i)
            if j < 0:
                return 1
            i = j + 1
            continue
        if pair == 'SM':
            if i < n and h[i] == ord(';'):
                i += 1
            elif i + 1 < n and h[i + 1] == ord(';'):
                i += 2
            else:
                i += 1
            continue
        if pair == 'PE':
            j = h.find(b';', i)
            i = j if j >= 0 else n
            continue
        if pair == 'DT':
            t = h[i]
            if t == ord(';'):
                term = 3
            else:
                i += 1
                term = 3 if t in (0, 5, 0x0A, 0x0D, 0x10, 0x1B) else t
        elif pair in ('IN', 'DF'):
            term = 3
        while True:
            if i >= n:
                return 1
            if isletter(h[i]) or h[i] == 0x1B:
                break
            i += 1
            if i < n and h[i] == ord(';'):
                break
    return 1


def det_opsmarkup(h):
    n = len(h)

    class Fail(Exception):
        pass

    pos = 0
    while pos < n and h[pos] in WS:
        pos += 1
    if pos >= n or pos == n - 1 or h[pos] != ord('<'):
        return 0
    pos += 1

    def token():
        nonlocal pos
        while True:
            if pos >= n:
                raise Fail
            b = h[pos]
            pos += 1
            if pos == n:
                raise Fail
            if b not in WS:
                break
        tok = bytearray([b])
        while True:
            if len(tok) == 25:
                return None
            b = h[pos]
            pos += 1
            if pos == n:
                raise Fail
            if b in WS:
                return fold(bytes(tok))
            tok.append(b)

    try:
        t = token()
        if t == b'!ops':
            if token() != b',':
                return 0
        elif t != b'!ops,':
            return 0
        if token() != b'version' or token() != b'=':
            return 0
        v = token()
    except Fail:
        return 0
    if v is None:
        return 255
    if v.endswith(b'>'):
        v = v[:-1]
    return 6 if v in (b'8.0', b'8.1', b'8.2', b'8.3') else 255


def det_iges(h):
    n = len(h)
    if n < 80:
        return 0

    def letter(r):
        return h[r + 72]

    def seq(r):
        return c_atoi(h[r + 73:r + 80])

    def skip(p):
        if p < n and h[p] in (0x0D, 0x0A):
            if p + 1 < n and h[p + 1] in (0x0D, 0x0A) and h[p + 1] != h[p]:
                return p + 2
            return p + 1
        return p

    if n - 80 < 2:
        return 0
    cur, p = 0, skip(80)
    prev = 0
    while letter(cur) == ord('S') and seq(cur) == prev + 1:
        prev = seq(cur)
        if n - p < 80:
            return 1
        cur, p = p, p + 80
        if n - p < 2:
            return 1
        p = skip(p)
    return 1 if letter(cur) == ord('G') and seq(cur) == 1 else 0


def det_d3a8a8(h):
    return 1 if len(h) >= 5 and h[2:5] == b'\xd3\xa8\xa8' else 0


def det_pict(h):
    n = len(h)
    if n <= 522:
        return 0

    def scan(s):
        p = s
        while p < n and h[p] == 0:
            p += 1
        if n - p < 2:
            return None
        if p + 2 < n and h[p:p + 3] == b'\x11\x02\xff':
            return True
        return h[p:p + 2] == b'\x11\x01'

    first = scan(522)
    if first is None:
        return 0
    found = first
    if h[0] == 0 and h[1] != 0:
        second = scan(650)
        if second is None:
            return 0
        found = found or second
    return 1 if found else 0


def det_pdf(h):
    if len(h) < 8:
        return 0
    return {b'%PDF-1.0': 16, b'%PDF-1.1': 17, b'%PDF-1.2': 18}.get(bytes(h[:8]), 0)


def det_fixed17(h):
    sig = bytes([1, 0, 0, 0, 1, 0, 8, 0, 0x44, 0, 0, 0, 0, 0x0C, 0xF0, 9, 6])
    return 1 if len(h) >= 17 and h[:17] == sig else 0


def det_byterecords(h):
    n = len(h)
    i = 0
    while i < n:
        t = h[i]
        if t == 1:
            if i + 1 >= n:
                return 1
            i += 2 + h[i + 1]
        elif t == 2:
            if i + 2 >= n:
                return 1
            s = h[i + 2]
            if s in (0, 1, 4):
                i += 2 + h[i + 1]
            elif s == 2:
                if i + 3 >= n:
                    return 1
                return 1 if h[i + 1] == 2 and h[i + 3] == 0x7E else 0
            else:
                return 0
        else:
            return 0
    return 1


def det_postscript(h):
    n = len(h)
    pos = 0
    for i in range(min(n, 4)):
        if h[i] == ord('%') and i + 1 < n and h[i + 1] == ord('!'):
            pos = i
            break
    if pos < n and h[pos] == 0:
        pos += 128
    if pos < n and h[pos] == ord('%'):
        return 1 if pos + 1 < n and h[pos + 1] == ord('!') else 0
    if pos + 4 <= n and h[pos:pos + 4] == b'\xc5\xd0\xd3\xc6':
        return 1
    return 0


def det_autoshade(h):
    if len(h) < 25:
        return 0
    return 1 if fold(h[:25]) == b'autoshade rendering slide' else 0


def det_wmfemf(h):
    n = len(h)
    if n < 40:
        return 0
    if h[:4] == b'\xd7\xcd\xc6\x9a':
        return 1
    if n >= 44 and h[40:44] == b' EMF':
        return 1
    if h[0] in (1, 2) and h[1] == 0 and h[2:4] == b'\x09\x00':
        return 1
    return 0


def det_debr(h):
    return 1 if len(h) >= 12 and h[4:12] == b'DEBR@\x00\x04\x00' else 0


def det_dcfe(h):
    if len(h) < 4:
        return 0
    if h[:4] == b'\xdc\xfe\xd2\x01':
        return 1
    if h[:4] == b'\xdc\xfe\x18\x02':
        return 2
    return 0


def det_digits(h):
    if len(h) < 5:
        return 0
    if all(48 <= b <= 57 for b in h[:3]) and h[3] == 0x20 and 48 <= h[4] <= 57:
        return int(h[:3].decode())
    return 0


def det_show(h):
    return 1 if len(h) >= 4 and h[:4] == b'SHOW' else 0


def det_hgb1(h):
    return 1 if len(h) >= 4 and h[:4] == b'HGB1' else 0


def det_targa(h):
    if len(h) < 18:
        return 0
    if h[1] not in (0, 1) or h[2] not in (0, 1, 2, 3, 9, 10, 11):
        return 0
    if h[1] == 0 and any(h[3:8]):
        return 0
    if h[1] == 1 and h[7] not in (15, 16, 24, 32):
        return 0
    return 1 if h[16] != 0 and h[17] <= 0x20 else 0


def det_macpaint(h):
    n = len(h)
    if h[0] != 0:
        return 0

    def scan(s):
        rows, cur, p = 0, 0, s
        while p < n and rows < 5:
            c = h[p] - 256 if h[p] >= 128 else h[p]
            if c < 0:
                run, p = 1 - c, p + 2
            else:
                run, p = c + 1, p + c + 2
            cur += run
            if cur > 72:
                return False
            if cur == 72:
                rows, cur = rows + 1, 0
        return rows == 5

    return 1 if scan(512) or scan(640) else 0


# ------------------------------------------------------------------ NAPLPS

END, NONE, POINT = 'END', 'NONE', 'POINT'


def det_naplps(h):
    n = len(h)
    framed = any(h[k] == 0x91 and h[k + 1] in (1, 3) for k in range(n - 1))
    if not framed:
        return 1
    st = {'pos': 0, 'shifted': False, 'L': 3}

    def data(b):
        return (b & 0x40) and b != 0xFF

    def peek():
        return h[st['pos']] if st['pos'] < n else None

    def take():
        b = peek()
        if b is not None:
            st['pos'] += 1
        return b

    def point():
        b = peek()
        if b is None:
            return END
        if b == 0xFF:
            take()
            return END
        if not data(b):
            return NONE
        take()
        b = take()
        if b is None or b == 0xFF:
            return END
        b = peek()
        if b is None:
            return END
        if b == 0xFF:
            take()
            return END
        if data(b):
            take()
        for _ in range({4: 1, 5: 2, 8: 5}.get(st['L'], 0)):
            b = take()
            if b is None or b == 0xFF:
                return END
        return POINT

    def point_list():
        while True:
            r = point()
            if r != POINT:
                return r

    def colour():
        for _ in range(3):
            b = peek()
            if b is None:
                return END
            if b == 0xFF:
                take()
                return END
            if not data(b):
                return NONE
            take()
        return POINT

    def data_run():
        while True:
            b = peek()
            if b is None:
                return END
            if b == 0xFF:
                take()
                return END
            if not data(b):
                return NONE
            take()

    def marked(k):
        for _ in range(k):
            b = peek()
            if b is None or not (b & 0x40):
                return
            take()

    def path():
        if point() != END and point() != END:
            point()

    def two_points():
        if point() != END:
            point()

    def instr(op):
        if op == 0x20:
            data_run()
        elif op == 0x21:
            c = take()
            if c is None or c == 0xFF:
                return
            st['L'] = ((c >> 2) & 0x0F) + 1
            point()
        elif op == 0x22:
            for _ in range(2):
                b = take()
                if b is None or b == 0xFF:
                    return
            if st['shifted']:
                point()
        elif op == 0x23:
            b = take()
            if b is not None and data(b):
                point()
        elif 0x24 <= op <= 0x27 or op in (0x30, 0x31):
            point()
        elif op in (0x28, 0x29, 0x34, 0x35):
            point_list()
        elif op == 0x2A:
            if point() != END and point() != END:
                point_list()
        elif op in (0x2B, 0x2C, 0x2D, 0x32, 0x33):
            two_points()
        elif op in (0x2E, 0x2F):
            path()
        elif op == 0x36:
            if point() != END:
                point_list()
        elif op == 0x37:
            point()
            point_list()
        elif op == 0x38:
            if point() == POINT:
                point()
        elif op == 0x39:
            pass
        elif op in (0x3A, 0x3B):
            if point() != END:
                data_run()
        elif op == 0x3C:
            colour()
        elif op == 0x3D:
            marked(2)
        elif op == 0x3E:
            b = take()
            if b is None or b == 0xFF:
                return
            c = peek()
            if c == 0xBC:
                take()
                colour()
            elif c is not None and c < 0xC0:
                pass
            else:
                take()
                d = peek()
                if d is not None and d >= 0xC0:
                    take()
        elif op == 0x3F:
            marked(4)

    NOTHING = set([0x03, 0x04, 0x05, 0x08, 0x0A, 0x0B, 0x0C, 0x0D, 0x11, 0x12, 0x13,
                   0x1A, 0x1B, 0x1C, 0x1D, 0x1F, 0x21, 0x22, 0x26, 0x28, 0x29, 0x2A,
                   0x2E, 0x30, 0x3E, 0x3F])

    def params(p):
        if p == 0x01:
            lo = take()
            if lo is None or lo == 0xFF:
                return
            hi = take()
            if hi is None or hi == 0xFF:
                return
            length = struct.unpack('<h', bytes([lo, hi]))[0]
            for _ in range(length - 4):
                b = take()
                if b is None or b == 0xFF:
                    return
        elif p == 0x02:
            while True:
                b = take()
                if b is None or b == 0:
                    return
        elif p == 0x06:
            for _ in range(64):
                b = take()
                if b is None or b in (0x2E, 0xFF):
                    return
        elif p == 0x09:
            if point() != END:
                point_list()
        elif p in (0x0E, 0x20, 0x47, 0x48, 0x49, 0x4A):
            path()
        elif p in (0x0F, 0x14):
            colour()
        elif p in (0x10, 0x15, 0x3C):
            two_points()
        elif p == 0x1E:
            data_run()
        elif p in (0x23, 0x24, 0x2C, 0x2D, 0x36, 0x50):
            take()
        elif p == 0x25:
            b = take()
            if b is None or b == 0xFF:
                return
            point()
        elif p == 0x27:
            for k in range(3):
                b = take()
                if b is None:
                    return
                if b == 0xFF and k < 2:
                    return
        elif p == 0x2B:
            marked(2)
        elif p == 0x2F:
            colour()
            colour()
        elif p == 0x38:
            for _ in range(256 * 3):
                b = take()
                if b is None or b == 0xFF:
                    return
        elif p == 0x41:
            b = take()
            if b is None or b in (0xFF, 0x7E):
                return
            while True:
                b = take()
                if b is None or b in (0x7E, 0xFF):
                    return
        elif p in NOTHING:
            pass
        else:
            marked(1)

    while True:
        e = take()
        if e is None or e == 0xFF or 0xC0 <= e <= 0xFE:
            return 1
        if e == 0x00:
            while peek() == 0:
                take()
            if peek() == 0xFF:
                take()
        elif e == 0x0E:
            st['shifted'] = True
        elif e == 0x0F:
            st['shifted'] = False
        elif e == 0x19:
            b = peek()
            if b is not None and not (0x20 <= b <= 0x7F):
                take()
        elif e in (0x1B, 0x81):
            p = take()
            if p is not None and p != 0xFF:
                params(p)
        elif e == 0x1C:
            take()
            take()
        elif e == 0x1D:
            take()
        elif e == 0x1F:
            data_run()
        elif e < 0x20:
            pass
        elif e <= 0x7F:
            if not st['shifted']:
                while peek() is not None and 0x20 <= peek() <= 0x7F:
                    take()
                if peek() == 0xFF:
                    take()
            elif e <= 0x3F:
                instr(e)
            else:
                return 0
        elif e == 0x91:
            p = take()
            if p is None or p == 0xFF:
                pass
            elif p <= 0x5D:
                params(p)
            else:
                marked(2)
        elif e <= 0x9F:
            pass
        else:
            instr(e - 0x80)


# -------------------------------------------------------- stream detectors


def det_wordrecords(s):
    if s.seek(0, 0) < 0:
        return 0
    count, marks, off = 0, set(), 0
    while True:
        t = s.read(2)
        if len(t) < 2:
            return 0
        t = u16(t)
        if t == 0xFFFF:
            return 0
        count += 1
        if not (t & 0x8000) and ((t >> 8) & 0x7F) in (8, 9, 10):
            marks.add((t >> 8) & 0x7F)
        if count == 3:
            return 1 if marks == {8, 9, 10} else 0
        ln = s.read(2)
        if len(ln) < 2:
            return 0
        off = to_i32(off + 4 + 2 * u16(ln))
        if s.seek(off, 0) < 0:
            return 0


def det_plotwise(s):
    cf = compound_open(s)
    if cf is None:
        return 0
    st = compound_open_stream(cf, 'PlotwiseDoc')
    if st is None:
        return 0
    buf = st.read(16) + b'\x00' * 16
    return buf[13]


def det_visio(s):
    if s.seek(0, 0) < 0:
        return 0
    a = s.read(4)
    if len(a) < 4:
        return 0
    a = u32(a)
    if a == 0x69736956:
        if s.seek(26, 0) < 0:
            return 0
        b = s.read(2)
        return u16(b) if len(b) == 2 else 0
    if a == 0xE011CFD0:
        cf = compound_open(s)
        if cf is None:
            return 0
        st = compound_open_stream(cf, 'VisioDocument')
        if st is None:
            return 0
        v = st.read(4)
        if len(v) < 4 or u32(v) != 0x69736956:
            return 0
        st.seek(26, 0)
        b = st.read(2)
        return u16(b) if len(b) == 2 else 0
    return 0


def det_zip(s):
    def read32():
        b = s.read(4)
        return u32(b) if len(b) == 4 else None

    # Read literally, a failed seek or short read at any of the three fixed
    # places ends the whole test, so an archive shorter than 12788 bytes
    # behind a 100-byte or any other prefix would never be found, against
    # the rule's own promise that such archives are. Like the library, each
    # fixed place is taken as a probe of its own: a place beyond the end of
    # a small file holds no local header, and the next one is tried.
    for off in (0, 12784, 100):
        if s.seek(off, 0) < 0:
            continue
        v = read32()
        if v == 0x04034B50:
            return 1
    if s.seek(-6, 2) < 0:
        return 0
    d = read32()
    if d is None:
        return 0
    if s.seek((d + 42) & 0xFFFFFFFF, 0) < 0:
        return 0
    loc = read32()
    if loc is None:
        return 0
    if s.seek(loc, 0) < 0:
        return 0
    v = read32()
    return 1 if v == 0x04034B50 else 0


def det_powerpoint(s):
    s.seek(0, 2)
    s.seek(0, 0)
    a = (s.read(4) + b'\x00' * 4)[:4]
    a = u32(a)
    if a in (0x0BADDEED, 0xEDDEAD0B):
        b = u32((s.read(4) + b'\x00' * 4)[:4])
        return 3 if b in (3, 0x03000000) else 2
    if a in (0xE011CFD0, 0xD0CF11E0):
        cf = compound_open(s)
        if cf is None:
            return 0
        if compound_open_stream(cf, 'PP97_DUALSTORAGE') is not None:
            return 8
        st = compound_open_stream(cf, 'PowerPoint Document')
        if st is not None:
            b = (st.read(4) + b'\x00' * 4)[:4]
            p, q = u16(b, 0), u16(b, 2)
            if p == 3 and q == 0:
                return 7
            return 8 if q == 1000 else 0
        st = compound_open_stream(cf, 'PP40')
        if st is not None:
            st.seek(4, 1)
            v = st.read(4)
            return 5 if len(v) == 4 and u32(v) == 0x04000000 else 4
        return 0
    return 0


def make_twin(product, filetype):
    def det(s):
        if s.seek(0, 0) < 0:
            return 0
        b = s.read(16)
        if len(b) < 16:
            return 0
        if b[:4] == b'\xffKVL' and b[8] == product and b[9] == filetype:
            return {1: 1, 2: 2}.get(b[10], 0)
        if b[:4] == b'\xd0\xcf\x11\xe0':
            cf = compound_open(s)
            if cf is None:
                return 0
            st = compound_open_stream(cf, 'Bramblesquire_MAIN')
            if st is None:
                return 0
            b = st.read(16)
            if len(b) == 16 and b[:4] == b'\xffKVL' and b[8] == product and b[9] == filetype:
                return 7
            return 0
        return 0
    return det


def det_flashpix(s):
    s.seek(0, 0)
    cf = compound_open(s)
    if cf is None:
        return 0
    st = compound_open_stream(cf, '\x05SummaryInformation')
    if st is None:
        return 0
    st.seek(8, 1)
    b = st.read(16)
    if b != bytes.fromhex('E0859FF2F94F6810AB9108002B27B3D9'):
        return 0
    if compound_open_stream(cf, '\x05Global Info') is None:
        return 0
    return 1


# ------------------------------------------------------------ the registry

HEAD = {
    0x61: det_bmp, 0x62: det_gif, 0x6F: det_photoshop, 0x63: det_srcdocid,
    0x64: det_gemimg, 0x65: det_jpeg, 0x66: det_ffleader, 0x67: det_pcx,
    0x68: det_png, 0x69: det_sunraster, 0x6B: det_tiff, 0x6C: det_xbm,
    0x6D: det_xpm, 0x6E: det_xwd, 0x71: det_clipboard, 0x72: det_icon,
    0x74: det_scitex, 0x75: det_sgi, 0x01: det_tvx, 0x02: det_cgm,
    0x03: det_tavixmeta, 0x04: det_never, 0x05: det_01ff, 0x1C: det_dwf,
    0x07: det_dwg, 0x08: det_dxf, 0x09: det_makervector, 0x0A: det_esct1gw,
    0x0B: det_0112, 0x0C: det_gemmeta, 0x0D: det_falc, 0x0E: det_hgb3,
    0x0F: det_hpgl, 0x20: det_opsmarkup, 0x10: det_iges, 0x11: det_d3a8a8,
    0x13: det_pict, 0x14: det_pdf, 0x15: det_fixed17, 0x16: det_byterecords,
    0x18: det_postscript, 0x19: det_autoshade, 0x1A: det_wmfemf,
    0xE1: det_debr, 0xE2: det_dcfe, 0x21: det_digits, 0xE4: det_show,
    0xE5: det_hgb1, 0x6A: det_targa, 0x73: det_macpaint, 0x12: det_naplps,
}
STREAM = {
    0x22: det_wordrecords, 0x06: det_plotwise, 0x1B: make_twin(0x01, 0x16),
    0xE3: det_powerpoint, 0xE6: make_twin(0x0F, 0x0F), 0x70: det_flashpix,
    0x1D: det_visio, 0x1F: det_zip,
}

def default_order():
    """The built-in request list, in its order of preference, from the table
    of types that the build exports (share/orvtype/types.json): the order is
    data of the library, not a rule read here. A family with two rows in the
    detector table is named twice, in consecutive places."""
    path = os.environ.get('ORVTYPE_TYPES_JSON')
    if not path:
        root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'build')
        found = sorted(glob.glob(os.path.join(root, '*', 'share', 'orvtype', 'types.json')))
        if not found:
            raise SystemExit('no types.json: build the project first, or set ORVTYPE_TYPES_JSON')
        path = found[0]
    with open(path, encoding='utf-8') as f:
        types = json.load(f)['types']
    placed = sorted((t['position'], int(t['code'], 16)) for t in types if t['position'] is not None)
    order = []
    for position, code in placed:
        # The gap left before a code is the repeated record of the family before it.
        while len(order) < position:
            order.append(order[-1])
        order.append(code)
    return order


DEFAULT = default_order()


def family_answer(data, family, mode='file'):
    head = data[:HEAD_MAX]
    if family in STREAM:
        return STREAM[family](Stream(data, mode)) & 0xFFFF
    if not head:
        return 0
    return HEAD[family](head) & 0xFFFF


def installed(data, codes, mode='file'):
    for pos, code in enumerate(codes):
        ans = family_answer(data, code >> 8, mode)
        if ans and ((code & 0xFF) == 0 or (code & 0xFF) == ans):
            return pos
    return 0xFFFF


def file_type(data, mode='file'):
    pos = installed(data, DEFAULT, mode)
    return 0xFFFF if pos == 0xFFFF else DEFAULT[pos]


def read_notes(path):
    notes = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            name, note = line.split('\t', 1)
            notes[name] = note
    return notes


def answer_of(root, name):
    with open('%s/%s' % (root, name), 'rb') as f:
        data = f.read()
    answers = {file_type(data, m) for m in ('file', 'memory', 'callback')}
    if len(answers) != 1:
        raise SystemExit('the input modes disagree on %s' % name)
    return answers.pop()


def write_manifest(made, notes_path, root, shared):
    notes = read_notes(notes_path)
    rows = []
    with open(made, encoding='utf-8') as f:
        lines = f.read().splitlines()
    if shared:
        lines = lines[1:]
        print('file\twhat\texpected\tnote')
    else:
        print('file\tcommand\twhat\texpected\tnote')
    for line in lines:
        cols = line.split('\t')
        name = cols[0]
        code = '0x%04X' % answer_of(root, name)
        note = notes.pop(name, '')
        if shared:
            rows.append((name, cols[4], code, note))
        else:
            rows.append((name, cols[1], cols[2], code, note))
    for row in rows:
        print('\t'.join(row))
    for name in notes:
        sys.stderr.write('note for a file that is not in the corpus: %s\n' % name)


def main(argv):
    if argv and argv[0] in ('--manifest', '--shared'):
        write_manifest(argv[1], argv[2], argv[3], argv[0] == '--shared')
        return
    explain = False
    if argv and argv[0] == '--explain':
        explain = True
        argv = argv[1:]
    for name in argv:
        with open(name, 'rb') as f:
            data = f.read()
        answers = {m: file_type(data, m) for m in ('file', 'memory', 'callback')}
        mark = '' if len(set(answers.values())) == 1 else '  MODES DIFFER %r' % answers
        print('0x%04X\t%s%s' % (answers['file'], name, mark))
        if explain:
            for fam in sorted(set(HEAD) | set(STREAM)):
                a = family_answer(data, fam)
                if a:
                    print('   family 0x%02X answers %d' % (fam, a))


if __name__ == '__main__':
    main(sys.argv[1:])
