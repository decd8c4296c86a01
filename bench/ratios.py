#!/usr/bin/env python3
"""Side-by-side ratios of a benchmark program: engine time over peer time.

Each side of a pair runs in a process of its own (the program with a filter
that selects that one benchmark), so that neither inherits the other's heap,
page mappings, caches or threads; the two run in turns, the engine first in
even rounds and the peer first in odd ones, so that both meet the machine's
load of that moment and neither always runs second. The ratio of each pair is
taken per round; the median over the rounds is printed with its range, the
median times with theirs, and the machine's load average (one minute) at the
start of the runs. A machine shared with other work varies from one second to
the next; the ratio of two runs made side by side varies much less than
either time.

  bench/ratios.py [--rounds N] [--cpu C] [--min-time S] PROGRAM ENGINE=PEER ...

ENGINE and PEER are benchmark names as the program prints them, without the
suffixes that only say how a benchmark is timed (/real_time, /process_time,
/iterations:N), for example BM_EngineOverlay/1 and BM_PixmanOver/1. --cpu C
pins every run (engine and peer alike) to processor C with taskset: use it
for the rows that compare work on one core. --cpu auto pins both runs of a
round to the processor that was idlest over the quarter second before the
round (on a machine shared with builds, a fixed processor may be busy for
minutes). Times are those the program
reports for each benchmark (real time where the benchmark asks for it,
otherwise processor time); ENGINE=PEER@COUNTER compares a counter that both
benchmarks report instead (for example cpu_ms).
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

# Suffixes Google Benchmark adds to a name that say how it is timed.
TIMING_SUFFIX = re.compile(r"(/(real_time|process_time|manual_time|iterations:[0-9]+|repeats:[0-9]+|min_time:[0-9.]+))+$")


def base_name(run_name):
    return TIMING_SUFFIX.sub("", run_name)


def idlest_cpu(seconds=0.25):
    """The processor with the most idle time over the next moment."""
    def idle():
        with open("/proc/stat") as f:
            rows = [line.split() for line in f if re.match(r"cpu[0-9]+ ", line)]
        return {int(r[0][3:]): int(r[4]) + int(r[5]) for r in rows}
    allowed = os.sched_getaffinity(0)
    before = idle()
    time.sleep(seconds)
    after = idle()
    return max((c for c in after if c in allowed), key=lambda c: after[c] - before.get(c, 0))


def run_one(program, name, cpu=None, min_time="", extra_env=None):
    """Runs one benchmark of PROGRAM in a process of its own. Returns its
    time in seconds, its counters and the load average when it started."""
    pattern = "^" + re.escape(name) + TIMING_SUFFIX.pattern.replace("+$", "*$")
    fd, path = tempfile.mkstemp(suffix=".json")
    os.close(fd)
    cmd = [program, "--benchmark_filter=" + pattern, "--benchmark_out=" + path, "--benchmark_out_format=json"]
    if min_time:
        cmd.append("--benchmark_min_time=%s" % min_time)
    if cpu is not None:
        cmd = ["taskset", "-c", str(cpu)] + cmd
    load = os.getloadavg()[0]
    env = dict(os.environ, **(extra_env or {}))
    try:
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        with open(path) as f:
            results = [b for b in json.load(f)["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    finally:
        os.unlink(path)
    for b in results:
        if base_name(b["run_name"]) != name:
            continue
        if b.get("error_occurred"):
            sys.exit("%s: %s" % (name, b.get("error_message", "error")))
        unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
        t = b["real_time"] if "/real_time" in b["run_name"] else b["cpu_time"]
        return {"time": t * unit, "counters": b, "load": load, "iterations": b.get("iterations", 0)}
    sys.exit("no result for %s in %s (check the name)" % (name, program))


def value_of(run, what):
    return run["time"] if what == "time" else float(run["counters"][what])


def measure_pair(program, engine, peer, rounds, cpu=None, min_time="", progress=None):
    """The pair's runs, round after round, each side in its own process, the
    order alternating. Returns the list of rounds: (engine run, peer run)."""
    out = []
    for r in range(rounds):
        order = (engine, peer) if r % 2 == 0 else (peer, engine)
        pin = idlest_cpu() if cpu == "auto" else cpu
        got = {}
        for name in order:
            got[name] = run_one(program, name, pin, min_time)
        out.append((got[engine], got[peer]))
        if progress:
            progress(r)
    return out


def summary(rounds, what="time"):
    """Medians and ranges of a pair's rounds: engine and peer values, the
    per-round ratio engine / peer, and the load average."""
    e = [value_of(a, what) for a, _ in rounds]
    p = [value_of(b, what) for _, b in rounds]
    ratio = [x / y for x, y in zip(e, p) if y]
    load = [a["load"] for a, _ in rounds] + [b["load"] for _, b in rounds]
    med = statistics.median
    return {
        "engine": (med(e), min(e), max(e)),
        "peer": (med(p), min(p), max(p)),
        "ratio": (med(ratio), min(ratio), max(ratio)),
        "load": (med(load), min(load), max(load)),
    }


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--rounds", type=int, default=9)
    ap.add_argument("--cpu", help="a processor number, or auto")
    ap.add_argument("--min-time", default="")
    ap.add_argument("program")
    ap.add_argument("pairs", nargs="+")
    a = ap.parse_args()
    for pair in a.pairs:
        what = "time"
        if "@" in pair:
            pair, what = pair.rsplit("@", 1)
        engine, peer = pair.split("=", 1)
        s = summary(measure_pair(a.program, engine, peer, a.rounds, a.cpu, a.min_time), what)
        scale, unit = (1e3, "ms") if what == "time" else (1, what)
        print("%-48s %-40s %9.4g %s (%.4g-%.4g) %9.4g %s (%.4g-%.4g)  ratio %.3f (range %.3f-%.3f)  load %.1f" % (
            engine, peer, s["engine"][0] * scale, unit, s["engine"][1] * scale, s["engine"][2] * scale,
            s["peer"][0] * scale, unit, s["peer"][1] * scale, s["peer"][2] * scale, *s["ratio"], s["load"][0]))


if __name__ == "__main__":
    main()
