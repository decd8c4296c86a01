#!/usr/bin/env python3
"""Writes the seed corpora of the harnesses added last (tcg, csv_text, registry,
compiler_link, vorbis, movie_probe, preview, and the huge-marked inputs of
image_edit and edit_command) from the formats' definitions, with sox and ffmpeg for the
sound and movie files. The engine's own writers are not used: a seed made by
inverting the reader would prove nothing. Run from anywhere; it rewrites only
the files it names. Needs python3, sox and ffmpeg."""
import os, struct, subprocess, sys, tempfile, zlib

top = os.path.dirname(os.path.abspath(__file__))


def put(harness, name, data):
    folder = os.path.join(top, "corpus", harness)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- .tcg: a 56-byte little-endian header (magic "TCG\0", width, height, method
# at 16, part 1 unpacked/packed at 32/36, part 2 at 48/52), then the packed parts.
def tcg(width, height, method, part1, part2, raw1, raw2):
    h = bytearray(56)
    h[0:4] = b"TCG\0"
    struct.pack_into("<iiI", h, 4, width, height, 0)
    struct.pack_into("<I", h, 16, method)
    struct.pack_into("<II", h, 32, raw1, len(part1))
    struct.pack_into("<II", h, 48, raw2, len(part2))
    return bytes(h) + part1 + part2


def pixels(w, h, seed):
    return bytes((seed * 7 + i * 13) & 0xFF for i in range(w * h * 4))


def snappy_literal(data):
    """A snappy stream of literal elements only (varint length, then tags)."""
    out = bytearray()
    n = len(data)
    while True:
        b = n & 0x7F
        n >>= 7
        out.append(b | (0x80 if n else 0))
        if not n:
            break
    at = 0
    while at < len(data):
        chunk = data[at:at + 60]
        out.append((len(chunk) - 1) << 2)
        out += chunk
        at += len(chunk)
    return bytes(out)


def tcg_files():
    p = pixels(2, 2, 1)
    put("tcg", "stored_2x2.tcg", tcg(2, 2, 0, p, b"", len(p), 0))
    p = pixels(3, 5, 2)
    a, b = p[:24], p[24:]
    put("tcg", "deflate_3x5.tcg", tcg(3, 5, 1, zlib.compress(a, 9), zlib.compress(b, 9), len(a), len(b)))
    put("tcg", "deflate_second_part_empty.tcg", tcg(3, 5, 1, zlib.compress(p, 6), b"", len(p), 0))
    put("tcg", "deflate_damaged.tcg", tcg(3, 5, 1, zlib.compress(a, 9)[:-3] + b"xyz", zlib.compress(b), len(a), len(b)))
    p = pixels(4, 4, 3)
    a, b = p[:32], p[32:]
    put("tcg", "block_4x4.tcg", tcg(4, 4, 2, snappy_literal(a), snappy_literal(b), len(a), len(b)))
    put("tcg", "bad_magic.tcg", b"TCX\0" + tcg(2, 2, 0, pixels(2, 2, 4), b"", 16, 0)[4:])
    put("tcg", "method_9.tcg", tcg(2, 2, 9, b"", b"", 8, 8))
    put("tcg", "too_wide.tcg", tcg(8193, 1, 1, b"", b"", 8193 * 4, 0))
    # Legal but huge: 1024 x 1024 of one colour inflates from a few kilobytes.
    big = b"\x10\x20\x30\xff" * (1024 * 512)
    put("tcg", "huge_deflate_1024.tcg", b"HUGE" + tcg(1024, 1024, 1, zlib.compress(big, 9), zlib.compress(big, 9), len(big), len(big)))
    with tempfile.TemporaryDirectory() as d:
        png = os.path.join(d, "p.png")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=4x1", "-frames:v", "1", png], check=True)
        for lossless, name in ((1, "webp_lossless_4x2.tcg"), (0, "webp_lossy_4x2.tcg")):
            part = os.path.join(d, "p.webp")
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", png, "-c:v", "libwebp", "-lossless", str(lossless), part], check=True)
            with open(part, "rb") as f:
                w = f.read()
            # Two parts of one row each: a 4 x 2 picture.
            put("tcg", name, tcg(4, 2, 3, w, w, 16, 16))


# ---- CSV and text files (Shift-JIS, CR LF, lone CR and LF, quotes, blanks).
def text_files():
    put("csv_text", "plain.csv", b"a,b,c\r\n1,,3\r\n")
    put("csv_text", "quotes.csv", b"\"a,b\",'c,d', e\r\n \"x\"\"y\",z\n")
    put("csv_text", "leading_comma.csv", b",first\r\n\r\n   \r\n\"\"\r\nno comma\r\n")
    put("csv_text", "sjis.csv", "名前,値\r\nあ,い\r\n".encode("shift_jis") + b"\x82,\x81")
    put("csv_text", "lone_cr.txt", b"one\rtwo\nthree\r\nfour")
    put("csv_text", "lead_byte_at_end.txt", b"line\r\n\x82")
    put("csv_text", "wildcard.txt", b"*a*?*b*c\nxaxxbyyc\r\n\"arg one\" two\\\" \\\\ three")
    put("csv_text", "many_lines.txt", b"\n".join(b"%d,%d" % (i, i * i) for i in range(40)))


# ---- The registry file: UTF-8 lines, [KEY], NAME=TYPE:VALUE, # comments.
def registry_files():
    put("registry", "plain", "# made by hand\n[HKEY_CURRENT_USER\\Software\\Talven\\game]\nname=sz:Player\\nTwo\ncount=dword:42\n@=sz:default\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\talven]\nname=sz:あいう\ncount=dword:0xFFFFFFFF\n".encode())
    put("registry", "crlf_and_case", b"[hkey_current_user\\software\\TALVEN\\GAME]\r\nNAME=sz:x\\\\y\r\nCOUNT=dword:-1\r\n")
    put("registry", "damaged", b"[\n[]\nname=sz\n=sz:x\nv=qword:1\n[HKEY_CURRENT_USER\\Software\\Talven\\game\nname=sz:\xff\xfe\x80\n")
    put("registry", "repeated_keys", b"[HKEY_CURRENT_USER\\Software\\Talven\\game]\nname=sz:first\n[HKEY_CURRENT_USER\\Software\\Talven\\game]\nname=sz:second\ncount=dword:7\n")
    put("registry", "long_value", ("[HKEY_CURRENT_USER\\Software\\Talven\\game]\nname=sz:" + "あ" * 700 + "\n").encode())


# ---- The compiler link's files block: u32 count (the harness's own prefix),
# then records of u32 name field length, the NUL-ended name, u32 size, bytes.
def link_record(name, data, field=None):
    n = name.encode() + b"\0"
    if field is not None:
        n = n.ljust(field, b"\0")
    return struct.pack("<I", len(n)) + n + struct.pack("<I", len(data)) + data


def link_files():
    recs = [link_record("tvbin\\tvt.tbn", b"\x2b\x02\x00\x00" * 3), link_record("TVBIN\\tvc.tbn", b"abc", 32),
            link_record("tvbin\\tvt00000.tbn", b"")]
    put("compiler_link", "three", struct.pack("<I", 3) + b"".join(recs))
    put("compiler_link", "none", struct.pack("<I", 0) + b"\0" * 16)
    put("compiler_link", "count_above_block", struct.pack("<I", 9) + recs[0])
    put("compiler_link", "name_unterminated", struct.pack("<I", 1) + struct.pack("<I", 4) + b"abcd" + struct.pack("<I", 0))
    put("compiler_link", "size_past_end", struct.pack("<I", 1) + link_record("x", b"12")[:-1])


# ---- Ogg Vorbis sounds from sox: mono, stereo, six channels, very short, a
# chained file (two streams: refused), a cut one. The chained file carries the
# "HUGE" mark: libvorbisfile loses blocks on most damaged chained files, and
# libFuzzer then scans the whole heap for leaks after each such input (the
# short pass ran fifteen times slower with it).
def vorbis_files():
    with tempfile.TemporaryDirectory() as d:
        def sox(*args):
            subprocess.run(["sox", *args], check=True)
        w1, w2, w6, w3 = (os.path.join(d, n) for n in ("a.wav", "b.wav", "c.wav", "d.wav"))
        sox("-n", "-r", "8000", "-c", "1", "-b", "16", w1, "synth", "0.3", "sine", "440")
        sox("-n", "-r", "22050", "-c", "2", w2, "synth", "0.5", "sine", "300", "sine", "500")
        sox("-n", "-r", "11025", "-c", "6", w6, "synth", "0.1", "sine", "200")
        sox("-n", "-r", "44100", "-c", "1", w3, "synth", "0.02", "sine", "1000")
        out = {}
        for src, name, q in ((w1, "mono_8k.ogg", "0"), (w2, "stereo_22k.ogg", "3"), (w6, "six_channels.ogg", "0"), (w3, "tiny_44k.ogg", "0")):
            o = os.path.join(d, name)
            sox(src, "-C", q, o)
            with open(o, "rb") as f:
                out[name] = f.read()
            put("vorbis", name, out[name])
        put("vorbis", "huge_chained.ogg", b"HUGE" + out["mono_8k.ogg"] + out["tiny_44k.ogg"])
        put("vorbis", "cut.ogg", out["stereo_22k.ogg"][: len(out["stereo_22k.ogg"]) // 2])


# ---- Movies from ffmpeg: MPEG-1 and MPEG-2 program streams (the probe's two
# kinds), MPEG-1 with MP2 sound, WebM, MP4 with MP3 sound (planar floats), AVI
# with PCM sound, a codec outside the list, and the probe's byte patterns. The
# sound decoders of AAC and Vorbis take most of an input's time (each sets up
# half a megabyte of tables, twice per input): their files carry the "HUGE"
# mark, so that the tests and long runs keep them and the short pass stays fast.
def movie_files():
    with tempfile.TemporaryDirectory() as d:
        def ff(name, *args, mark=b"", seconds=0.2):
            o = os.path.join(d, os.path.basename(name.replace("huge_", "")))
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc=size=32x24:rate=25:duration=%g" % seconds, *args, o], check=True)
            with open(o, "rb") as f:
                put("movie_probe", name, mark + f.read())
        # The files with sound are kept short (three pictures): the time of an
        # input grows with the pictures and sound it holds.
        tone = ["-f", "lavfi", "-i", "sine=frequency=440:duration=0.3"]
        short_tone = ["-f", "lavfi", "-i", "sine=frequency=440:duration=0.12"]
        short_tone_8k = ["-f", "lavfi", "-i", "sine=frequency=440:duration=0.12:sample_rate=8000"]
        ff("mpeg1.mpg", "-c:v", "mpeg1video", "-f", "mpeg")
        ff("mpeg1_mp2.mpg", *short_tone, "-c:v", "mpeg1video", "-c:a", "mp2", "-b:a", "32k", "-ar", "22050", "-ac", "1",
           "-f", "mpeg", "-shortest", seconds=0.12)
        ff("mpeg2.mpg", "-c:v", "mpeg2video", "-f", "vob")
        ff("vp8.webm", "-c:v", "libvpx")
        ff("mpeg4_mp3.mp4", *short_tone, "-c:v", "mpeg4", "-c:a", "libmp3lame", "-shortest", seconds=0.12)
        # Without the index room the muxer keeps by default (8 KB of zeros).
        ff("mjpeg_pcm.avi", *short_tone_8k, "-c:v", "mjpeg", "-q:v", "20", "-c:a", "pcm_s16le", "-shortest",
           "-reserve_index_space", "64", seconds=0.12)
        ff("png_refused.mkv", "-c:v", "png")
        ff("huge_vorbis.webm", *tone, "-c:v", "libvpx", "-c:a", "libvorbis", "-shortest", mark=b"HUGE")
        ff("huge_aac.mp4", *tone, "-c:v", "mpeg4", "-c:a", "aac", "-shortest", mark=b"HUGE")
    put("movie_probe", "probe_mpeg1", b"\x00\x00\x01\xba\x21")
    put("movie_probe", "probe_mpeg2", b"\x00\x00\x01\xba\x44")
    put("movie_probe", "probe_other", b"\x00\x00\x01\xba\x00")
    put("movie_probe", "probe_short", b"\x00\x00\x01")


# ---- Executables with a package appended, for the screen-saver preview: a
# stand-in program, the trailer ("TVER", the archive's base from the trailer,
# the preview's size n, 4 unread bytes), the preview picture (a 24-bit BMP),
# the archive, and last the 16-byte resource record ("TVRS", the trailer's
# offset, the TV_BIN size, 4 spare bytes).
def bmp24(width, height, top_down=False):
    """A 24-bit BMP: 14-byte file header, 40-byte BITMAPINFOHEADER, rows padded
    to 4 bytes, bottom-up unless top_down (a negative height)."""
    stride = (width * 3 + 3) & ~3
    rows = b""
    for y in range(height):
        row = bytes((x * 40 + y * 7 + c * 90) & 0xFF for x in range(width) for c in range(3))
        rows += row.ljust(stride, b"\0")
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(rows), 0, 0, 54) + info + rows


def executable(picture, base=None, n=None, cut=0, offset=None, magic=b"TVER"):
    program = b"\x7fELF" + bytes(range(60))
    n = len(picture) if n is None else n
    base = 16 + len(picture) if base is None else base
    trailer = magic + struct.pack("<III", base, n, 0)
    body = program + trailer + picture + b"archive"
    body = body[: len(body) - cut]
    at = len(program) if offset is None else offset
    return body + b"TVRS" + struct.pack("<III", at, 4, 0)


def preview_files():
    with tempfile.TemporaryDirectory() as d:
        o = os.path.join(d, "p.bmp")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=5x3", "-frames:v", "1",
                        "-pix_fmt", "bgr24", o], check=True)
        with open(o, "rb") as f:
            from_ffmpeg = f.read()
    put("preview", "ffmpeg_5x3", executable(from_ffmpeg))
    put("preview", "bottom_up_3x2", executable(bmp24(3, 2)))
    put("preview", "top_down_4x3", executable(bmp24(4, 3, top_down=True)))
    put("preview", "not_a_screen_saver", executable(b"", n=0))
    put("preview", "size_past_the_archive", executable(bmp24(2, 2), base=16 + 10))
    put("preview", "cut_inside_the_picture", executable(bmp24(6, 6), cut=60))
    put("preview", "no_trailer_magic", executable(bmp24(2, 2), magic=b"TVEX"))
    put("preview", "offset_past_the_end", executable(bmp24(2, 2), offset=0xFFFFFFF0))
    put("preview", "no_record", b"\x7fELF" + bytes(60) + b"TVER" + struct.pack("<III", 70, 54, 0) + bmp24(2, 2))


# ---- Huge-marked inputs of the image-edit harnesses: the mark keeps the legal
# but huge sizes that other inputs fold small. A far blur radius is no size:
# it goes unmarked, so the fuzz pass mutates it.
def huge_marks():
    # fuzz_image_edit steps: op, a, b, count, x1, y1, x2, y2, value, value2,
    # fw, fh (then an operation's extra); each value is one tag byte, or 0x80
    # and eight big-endian bytes.
    def wide(v):
        return b"\x80" + struct.pack(">q", v)
    canvas = bytes([13, 0, 0, 0]) + wide(4000) + wide(4000) + wide(0) + wide(0) + bytes([0, 0, 0, 0])
    blur = bytes([1, 0, 0, 0, 0, 0, 4, 3]) + wide(1 << 20) + bytes([0, 0, 0, 2])
    resample = bytes([2, 0, 0, 0, 0, 0, 5, 4, 0, 0, 15, 15, 0])
    put("image_edit", "huge_canvas", b"HUGE" + canvas)
    put("image_edit", "blur_far_radius", blur)
    put("image_edit", "huge_resample", b"HUGE" + resample)


def main():
    tcg_files()
    text_files()
    registry_files()
    link_files()
    vorbis_files()
    movie_files()
    preview_files()
    huge_marks()


if __name__ == "__main__":
    sys.exit(main())
