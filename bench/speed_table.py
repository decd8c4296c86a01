#!/usr/bin/env python3
"""The speed table: every comparison of Talven with its peers, measured again.

    bench/speed_table.py [--build build-rel] [--rounds 7] [--cpu auto|C]
                         [--only WORD,...] [--no-desktop] [--instructions]
                         [--write docs/testing.md]

Each row runs the engine's benchmark and its peer's each in a process of its
own, in turns, the engine first in even rounds and the peer first in odd ones
(bench/ratios.py); rows marked "one core" pin both sides to processor --cpu
with taskset (auto: the processor idlest just before each round, the same
for both sides of the round). A row gives the median of each side with its
range over the rounds, the median of the per-round ratios engine / peer with
their range, and the machine's load average (one minute) at the start of the
runs, median and range. The desktop rows (start-up, the first shown picture,
processor use) come from bench/desktop_compare.py, which runs the programs
the same way.

--instructions also counts the instructions of the rows that name the
functions doing the work (the overlay kernel, pixman's composite) with
valgrind's callgrind (Debian's valgrind package, which the tests do not
need), per picture, which no load on the machine changes.
--only runs the rows whose name contains one of the words. --write FILE puts
the table into FILE between the lines "<!-- speed table -->" and
"<!-- end of speed table -->" (the rest of the file stays as it is).
"""
import argparse
import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import ratios  # noqa: E402

# (row name, program, engine benchmark, peer benchmark, one core, values)
# values: (label, what) pairs; what is "time" or a counter both sides report.
TIME = (("", "time"),)
ROWS = [
    ("script call (Lua 5.4 call of a global)", "bench_vm_loop", "BM_ScriptCallLoop", "BM_LuaCallGlobal", False, TIME),
    ("text append (Lua 5.4 concatenation)", "bench_vm_loop", "BM_ScriptTextLoop", "BM_LuaTextGlobal", False, TIME),
    ("compositor, 8 full-HD layers, 1 worker vs pixman OVER", "bench_compose",
     "BM_ComposeWindow/workers:1/opacity:256", "BM_PixmanOver/workers:1/opacity:256", False, TIME),
    ("compositor, 8 full-HD layers, 4 workers vs pixman OVER", "bench_compose",
     "BM_ComposeWindow/workers:4/opacity:256", "BM_PixmanOver/workers:4/opacity:256", False, TIME),
    ("compositor, 1 worker vs memcpy of the same bytes", "bench_compose", "BM_ComposeWindow/workers:1/opacity:256",
     "BM_MemcpySameBytes", False, TIME),
    ("JPEG q90 1080p vs TurboJPEG", "bench_picture_decode", "BM_Jpeg_Engine", "BM_Jpeg_TurboJpeg", False, TIME),
    ("PNG 1080p vs libpng", "bench_picture_decode", "BM_Png_Engine", "BM_Png_LibpngSimplified", False, TIME),
]
for px in (24, 48):
    for smooth, look in ((0, "sharp"), (1, "smooth")):
        arg = "px:%d/smooth:%d" % (px, smooth)
        ROWS.append(("first Japanese line, %d px %s, vs FreeType alone" % (px, look), "bench_text_draw",
                     "BM_TextLineFirstDrawing/" + arg, "BM_FreeTypeAnchor/" + arg, False, TIME))
EDITS = [
    ("box blur r5 vs OpenCV blur", "BM_EngineBoxBlur", "BM_OpenCvBlur"),
    ("weighted blur r5 vs OpenCV GaussianBlur", "BM_EngineWeightedBlur", "BM_OpenCvGaussianBlur"),
    ("Lanczos to half vs libswscale", "BM_EngineLanczos", "BM_SwscaleLanczos"),
    ("bicubic to half vs libswscale", "BM_EngineBicubic", "BM_SwscaleBicubic"),
    ("rotation 33 degrees nearest vs pixman", "BM_EngineRotateNearest", "BM_PixmanRotateNearest"),
    ("rotation 33 degrees bilinear vs pixman", "BM_EngineRotateBilinear", "BM_PixmanRotateBilinear"),
    ("overlay (straight alpha) vs pixman OVER (premultiplied)", "BM_EngineOverlay", "BM_PixmanOver"),
]
for size, label in ((0, "1280x720"), (1, "1920x1080")):
    for name, engine, peer in EDITS:
        ROWS.append(("one core: %s, %s" % (name, label), "bench_image_edit", "%s/%d" % (engine, size),
                     "%s/%d" % (peer, size), True, TIME))
ROWS.append(("window movie 1080p MPEG-2 to 720p vs ffmpeg on one thread", "bench_movie", "BM_WindowMovieMpeg2To720p",
             "BM_FfmpegProgramMpeg2To720p", False, (("wall", "time"), ("processor time", "cpu_ms"))))

# Rows whose instructions are counted: the functions that do the work on each
# side (callgrind counts inside them only) and the pixels of one iteration.
COUNTED = {
    "BM_EngineOverlay/0": ("*AlphaOver*", 1280 * 720),
    "BM_EngineOverlay/1": ("*AlphaOver*", 1920 * 1080),
    "BM_PixmanOver/0": ("pixman_image_composite32", 1280 * 720),
    "BM_PixmanOver/1": ("pixman_image_composite32", 1920 * 1080),
}


def fmt_ms(v):
    return "%.3g" % (v * 1e3) if v < 1 else "%.0f" % (v * 1e3)


def fmt_value(triple, what):
    med, lo, hi = triple
    if what == "time":
        return "%s ms (%s-%s)" % (fmt_ms(med), fmt_ms(lo), fmt_ms(hi))
    return "%.4g %s (%.4g-%.4g)" % (med, what, lo, hi)


def table_line(name, s, what):
    r, load = s["ratio"], s["load"]
    return "| %s | %s | %s | %.2f | %.2f-%.2f | %.1f (%.1f-%.1f) |" % (
        name, fmt_value(s["engine"], what), fmt_value(s["peer"], what), r[0], r[1], r[2], *load)


def count_instructions(program, name, fn):
    """Instructions executed inside fn per iteration of one benchmark run
    under callgrind (a fixed amount of work, whatever the load)."""
    with tempfile.TemporaryDirectory() as tmp:
        out, js = os.path.join(tmp, "cg.out"), os.path.join(tmp, "b.json")
        pattern = "^" + re.escape(name) + ratios.TIMING_SUFFIX.pattern.replace("+$", "*$")
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, "--toggle-collect=" + fn,
                        program, "--benchmark_filter=" + pattern, "--benchmark_min_time=0.001",
                        "--benchmark_out=" + js, "--benchmark_out_format=json"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(js) as f:
            iterations = sum(b["iterations"] for b in json.load(f)["benchmarks"])
        total = 0
        with open(out) as f:
            for line in f:
                if line.startswith(("summary:", "totals:")):
                    total = int(line.split()[1])
        return total / max(iterations, 1)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(TOP, "build-rel"))
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--cpu", default="auto", help="the processor of the one-core rows, or auto (ratios.py)")
    ap.add_argument("--only", default="")
    ap.add_argument("--no-desktop", action="store_true")
    ap.add_argument("--instructions", action="store_true")
    ap.add_argument("--write")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    words = [w for w in a.only.split(",") if w]
    rows = [r for r in ROWS if not words or any(w in r[0] for w in words)]
    for r in rows:
        if not os.path.exists(os.path.join(build, "bench", r[1])):
            sys.exit("speed_table: %s/bench/%s is missing (build the release tree first)" % (build, r[1]))

    lines = []
    load_start = os.getloadavg()
    when = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    lines.append("Measured %s with `bench/speed_table.py --rounds %d` (%d processors; load average at the start "
                 "%.1f / %.1f / %.1f). Engine and peer in processes of their own, in turns; times are medians "
                 "(range) over the rounds, the ratio is the median of the per-round ratios engine / peer."
                 % (when, a.rounds, os.cpu_count(), *load_start))
    lines.append("")
    lines.append("| row | Talven | peer | ratio | ratio range | load (range) |")
    lines.append("|---|---|---|---|---|---|")
    for name, program, engine, peer, one_core, values in rows:
        path = os.path.join(build, "bench", program)
        print("measuring: %s" % name, file=sys.stderr, flush=True)
        runs = ratios.measure_pair(path, engine, peer, a.rounds, a.cpu if one_core else None)
        for label, what in values:
            full = name + (" (one core)" if one_core and not name.startswith("one core") else "")
            full += (", " + label) if label else ""
            line = table_line(full, ratios.summary(runs, what), what)
            lines.append(line)
            print(line, flush=True)

    if a.instructions and not shutil.which("valgrind"):
        lines.append("")
        lines.append("(No instruction counts: valgrind is not installed; `apt-get install valgrind` brings it.)")
    elif a.instructions:
        counted = [r for r in rows if r[2] in COUNTED and r[3] in COUNTED]
        if counted:
            lines.append("")
            lines.append("Instructions per picture (callgrind, inside the named functions):")
            lines.append("")
            lines.append("| row | Talven | peer | ratio |")
            lines.append("|---|---|---|---|")
        for name, program, engine, peer, _, _ in counted:
            path = os.path.join(build, "bench", program)
            (efn, epx), (pfn, ppx) = COUNTED[engine], COUNTED[peer]
            e, p = count_instructions(path, engine, efn), count_instructions(path, peer, pfn)
            line = "| %s | %.2f M (%.2f a pixel, `%s`) | %.2f M (%.2f a pixel, `%s`) | %.2f |" % (
                name, e / 1e6, e / epx, efn, p / 1e6, p / ppx, pfn, e / p)
            lines.append(line)
            print(line, flush=True)

    if not a.no_desktop and not words:
        print("measuring: the desktop rows", file=sys.stderr, flush=True)
        got = subprocess.run([sys.executable, os.path.join(HERE, "desktop_compare.py"), "--build", build,
                              "--rounds", str(a.rounds)], check=True, capture_output=True, text=True).stdout
        lines.append("")
        lines.append("The desktop rows (`bench/desktop_compare.py --rounds %d`, talven beside a plain SDL program):"
                     % a.rounds)
        lines.append("")
        lines.extend(line for line in got.splitlines() if line.startswith("|"))
        print(got, flush=True)

    text = "\n".join(lines) + "\n"
    if a.write:
        with open(a.write) as f:
            doc = f.read()
        start, end = "<!-- speed table -->\n", "<!-- end of speed table -->\n"
        if start not in doc or end not in doc:
            sys.exit("speed_table: %s has no lines %r and %r" % (a.write, start.strip(), end.strip()))
        head, rest = doc.split(start, 1)
        _, tail = rest.split(end, 1)
        # Written beside it and renamed over it: a run stopped half-way
        # leaves the page as it was.
        temporary = a.write + ".tmp"
        with open(temporary, "w") as f:
            f.write(head + start + text + end + tail)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temporary, a.write)
    else:
        print()
        print(text)


if __name__ == "__main__":
    main()
