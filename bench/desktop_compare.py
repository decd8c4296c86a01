#!/usr/bin/env python3
"""Talven beside a plain SDL2 program, side by side, round after round.

    bench/desktop_compare.py [--build DIR] [--engine-build DIR] [--rounds N]
                             [--window-seconds S] [--cpu-seconds S]
                             [--only startup,window,cpu] [--game DIR]

Three comparisons, each run --rounds times, every program in a process of
its own, in turns (talven first in even rounds, last in odd ones, so that
both meet the same load and neither always runs first); the table gives the
medians with their ranges, the median of the per-round ratios talven / peer
with its range, and the machine's load average (one minute) at the start of
the runs:

  startup  an empty game (one "halt") run by tvrun, headless, beside
           `sdl_peer init` (SDL initialised and quit): wall time from launch
           to exit, processor time (user + system) and peak resident memory.
  window   the sample game (samples/build.sh) in talven beside `sdl_peer
           window` (an empty 640 x 480 window presented 60 times a second),
           under a private Xvfb, each for --window-seconds: time from launch to
           the first picture presented in a shown window, and peak resident
           memory; and the processor time the program used until that
           picture (less disturbed by a loaded machine than the wall time).
  cpu      the same two programs for --cpu-seconds: processor time per second
           (percent of one core) between 1.0 s and 3.4 s (before the sample's
           window movie starts at 4 s) and over the whole window from 1.0 s to
           the end, and the pictures presented per second. The peer runs on the
           presentation path talven chose (SDL_FRAMEBUFFER_ACCELERATION=0 for
           X11's shared-memory surface) and, for reference, on SDL's default.

A probe preloaded into both programs (frame_probe.so) notes the first shown
picture, the path it went by ("texture": through an SDL renderer, which is
OpenGL; "surface": X11's shared-memory image) and the count of pictures.
Talven runs with TALVEN_SOUND=null (the mixer runs and keeps time with the
clock; a machine without a sound device has nothing else) and its own
XDG folders. --build is the release build with the tools, the peer and the
probe; --engine-build (default: the same) gives talven and tvrun, so an older
build can be measured with the same peer.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
TICK = os.sysconf("SC_CLK_TCK")


def cpu_ns(pid):
    """Processor time in nanoseconds of a running process: its ended threads
    (in clock ticks) and each live thread's own (scheduler nanoseconds)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    total_ticks = int(fields[11]) + int(fields[12])
    live_ns, live_ticks = 0, 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                live_ns += int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{task}/stat") as f:
                tf = f.read().rsplit(")", 1)[1].split()
            live_ticks += int(tf[11]) + int(tf[12])
        except OSError:
            pass
    return live_ns + max(0, total_ticks - live_ticks) * 1_000_000_000 // TICK


def peak_rss(pid):
    """The peak resident memory (KiB) of a running process so far."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return None


def run(argv, env, seconds=None, samples=()):
    """Runs a program until it ends (or, with seconds, until then and SIGTERM).
    Returns wall seconds, user + system seconds, peak RSS in KiB, the probe's
    values and the processor time (ns) at each sample time (seconds from launch).
    A program that ends by itself runs under /usr/bin/time, which gives its
    peak memory (the rusage of a child of this Python process would count the
    pages of the process it was forked from); one that is ended reports the
    peak it reached until then."""
    probe_out = os.path.join(env["TV_WORK"], "probe.txt")
    if os.path.exists(probe_out):
        os.remove(probe_out)
    env = dict(env, TV_PROBE_OUT=probe_out)
    load = os.getloadavg()[0]
    t0 = time.monotonic_ns()
    env["TV_PROBE_T0_NS"] = str(t0)
    timed = os.path.join(env["TV_WORK"], "time.txt")
    if seconds is None:
        argv = ["/usr/bin/time", "-f", "%M", "-o", timed] + argv
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ticks, rss = [], None
    if seconds is not None:
        for at in list(samples) + [seconds]:
            delay = t0 / 1e9 + at - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            try:
                if at != seconds:
                    ticks.append(cpu_ns(proc.pid))
                else:
                    rss = peak_rss(proc.pid)
            except (OSError, IndexError):
                ticks.append(None)
        proc.send_signal(signal.SIGTERM)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = (time.monotonic_ns() - t0) / 1e9
    if seconds is None:
        with open(timed) as f:
            rss = int(f.read().split()[-1])
    probe = {}
    if os.path.exists(probe_out):
        with open(probe_out) as f:
            for line in f:
                key, _, value = line.strip().partition(" ")
                probe[key] = value
    return {
        "wall": wall,
        "cpu": usage.ru_utime + usage.ru_stime,
        "rss": rss,
        "status": status,
        "probe": probe,
        "ticks": ticks,
        "load": load,
    }


def start_xvfb():
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp", "-screen", "0", "1280x1024x24"],
                            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    display = b""
    deadline = time.monotonic() + 10
    while not display.endswith(b"\n") and time.monotonic() < deadline:
        chunk = os.read(read_fd, 16)
        if not chunk:
            break
        display += chunk
    os.close(read_fd)
    if not display.strip():
        proc.kill()
        sys.exit("desktop_compare: Xvfb did not start")
    return proc, ":" + display.decode().strip()


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else float("nan")


def spread(values, fmt):
    values = [v for v in values if v is not None]
    if not values:
        return "-"
    return f"{fmt.format(statistics.median(values))} ({fmt.format(min(values))}-{fmt.format(max(values))})"


def row(name, talven, peer, unit, runs, fmt="{:.1f}"):
    """A table row: medians (ranges) of both sides, the median per-round ratio
    with its range, and the load average at the start of the runs."""
    ratios = [t / p for t, p in zip(talven, peer) if t is not None and p]
    unit = f" {unit}" if unit else ""
    ratio = f"{median(ratios):.2f} | {min(ratios):.2f}-{max(ratios):.2f}" if ratios else "- | -"
    load = spread([r["load"] for r in runs], "{:.1f}")
    return f"| {name} | {spread(talven, fmt)}{unit} | {spread(peer, fmt)}{unit} | {ratio} | {load} |"


def in_turns(r, steps):
    """The steps of round r: in order in even rounds, reversed in odd ones."""
    for step in (steps if r % 2 == 0 else list(reversed(steps))):
        step()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(TOP, "build"))
    ap.add_argument("--engine-build")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--window-seconds", type=float, default=3.0)
    ap.add_argument("--cpu-seconds", type=float, default=12.0)
    ap.add_argument("--only", default="startup,window,cpu")
    ap.add_argument("--game", help="a game folder to run instead of the sample game")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    engine = os.path.abspath(args.engine_build or args.build)
    parts = set(args.only.split(","))
    talven, tvrun = os.path.join(engine, "talven"), os.path.join(engine, "tools", "tvrun")
    peer, probe = os.path.join(build, "bench", "sdl_peer"), os.path.join(build, "bench", "frame_probe.so")
    for path in (talven, tvrun, peer, probe, os.path.join(build, "tools", "tvasm")):
        if not os.path.exists(path):
            sys.exit(f"desktop_compare: {path} is missing (build it first)")

    work = tempfile.mkdtemp(prefix="talven-desktop-compare-")
    xvfb = None
    try:
        for d in ("run", "home", "config", "data"):
            os.makedirs(os.path.join(work, d), mode=0o700)
        base = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.path.join(work, "home"),
            "XDG_RUNTIME_DIR": os.path.join(work, "run"),
            "XDG_CONFIG_HOME": os.path.join(work, "config"),
            "XDG_DATA_HOME": os.path.join(work, "data"),
            "TV_WORK": work,
        }
        empty = os.path.join(work, "empty")
        with open(os.path.join(work, "empty.tvs"), "w") as f:
            f.write("label SYSTEM_START\nhalt\n")
        subprocess.run([os.path.join(build, "tools", "tvasm"), "-o", empty, os.path.join(work, "empty.tvs")],
                       check=True, stdout=subprocess.DEVNULL)
        game = args.game or subprocess.run([os.path.join(TOP, "samples", "build.sh"), build, os.path.join(work, "sample")],
                                           check=True, capture_output=True, text=True).stdout.strip().splitlines()[-1]
        print(f"engine {engine}; peer {peer}; {args.rounds} rounds; machine load {os.getloadavg()[0]:.1f}")
        print()
        print("| measure | talven | SDL program | ratio | ratio range | load (range) |")
        print("|---|---|---|---|---|---|")

        if "startup" in parts:
            t, p = [], []
            for r in range(args.rounds):
                in_turns(r, [lambda: t.append(run([tvrun, "--game", empty], dict(base, TALVEN_PLATFORM="headless"))),
                             lambda: p.append(run([peer, "init"], base))])
            print(row("start-up: empty game under tvrun / SDL init and quit, wall", [r["wall"] * 1000 for r in t],
                      [r["wall"] * 1000 for r in p], "ms", t + p))
            print(row("start-up, processor time", [r["cpu"] * 1000 for r in t], [r["cpu"] * 1000 for r in p], "ms",
                      t + p))
            print(row("start-up, peak memory", [r["rss"] / 1024 for r in t], [r["rss"] / 1024 for r in p], "MB", t + p))

        if "window" in parts or "cpu" in parts:
            xvfb, display = start_xvfb()
            desk = dict(base, DISPLAY=display, LD_PRELOAD=probe)
            engine_env = dict(desk, TALVEN_SOUND="null")

        paths = lambda rs: "/".join(sorted({r["probe"].get("path", "?") for r in rs}))

        def same_path_env(t):
            # The path talven took in its last run (it runs first in round 0).
            surface = t and t[-1]["probe"].get("path") == "surface"
            return dict(desk, SDL_FRAMEBUFFER_ACCELERATION="0") if surface else desk

        if "window" in parts:
            t, same, default = [], [], []
            for r in range(args.rounds):
                in_turns(r, [lambda: t.append(run([talven, "--game", game], engine_env, seconds=args.window_seconds)),
                             lambda: same.append(run([peer, "window"], same_path_env(t), seconds=args.window_seconds)),
                             lambda: default.append(run([peer, "window"], desk, seconds=args.window_seconds))])
            ff = lambda rs: [float(r["probe"]["first_frame_ms"]) if "first_frame_ms" in r["probe"] else None for r in rs]
            mb = lambda rs: [r["rss"] / 1024 if r["rss"] else None for r in rs]
            print(row("sample game / empty 640x480 window: first shown picture, same path", ff(t), ff(same), "ms",
                      t + same))
            fc = lambda rs: [float(r["probe"]["first_frame_cpu_ms"]) if "first_frame_cpu_ms" in r["probe"] else None
                             for r in rs]
            print(row("processor time until the first shown picture, same path", fc(t), fc(same), "ms", t + same))
            print(row(f"peak memory over {args.window_seconds:g} s, same path", mb(t), mb(same), "MB", t + same))
            print(row("first shown picture, peer on SDL's default path", ff(t), ff(default), "ms", t + default))
            print(row(f"peak memory over {args.window_seconds:g} s, peer on SDL's default path", mb(t), mb(default),
                      "MB", t + default))
            print(f"| presentation path (same / default) | {paths(t)} | {paths(same)} / {paths(default)} | | | |")

        if "cpu" in parts:
            end = args.cpu_seconds
            samples = (1.0, 3.4, end - 0.5)
            t, same, default = [], [], []
            for r in range(args.rounds):
                in_turns(r, [lambda: t.append(run([talven, "--game", game], engine_env, seconds=end, samples=samples)),
                             lambda: same.append(run([peer, "window"], same_path_env(t), seconds=end, samples=samples)),
                             lambda: default.append(run([peer, "window"], desk, seconds=end, samples=samples))])

            def share(rs, a, b):
                out = []
                for r in rs:
                    x, y = r["ticks"][a], r["ticks"][b]
                    out.append(None if x is None or y is None else 100.0 * (y - x) / 1e9 / (samples[b] - samples[a]))
                return out

            def fps(rs):
                return [int(r["probe"]["frames"]) / float(r["probe"]["seconds"])
                        if float(r["probe"].get("seconds", 0)) > 0 else None for r in rs]

            print(row("processor, 1.0-3.4 s (no window movie), same path", share(t, 0, 1), share(same, 0, 1), "% core",
                      t + same))
            print(row(f"processor, 1.0-{end - 0.5:g} s (a window movie plays 4-6 s), same path", share(t, 0, 2),
                      share(same, 0, 2), "% core", t + same))
            print(row("processor, 1.0-3.4 s, peer on SDL's default path", share(t, 0, 1), share(default, 0, 1),
                      "% core", t + default))
            ups = lambda rs: [int(r["probe"]["updates"]) / int(r["probe"]["frames"]) if int(r["probe"].get("frames", 0))
                              else None for r in rs]
            print(row("pictures presented per second", fps(t), fps(same), "/s", t + same))
            print(row("window updates per picture", ups(t), ups(same), "", t + same, "{:.2f}"))
            print(f"| presentation path (same / default) | {paths(t)} | {paths(same)} / {paths(default)} | | | |")
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
