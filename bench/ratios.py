#!/usr/bin/env python3
"""Side-by-side ratios of a benchmark program: engine time over peer time.

Each round runs the program once with a filter that selects the pairs' two
benchmarks, so engine and peer share the machine's load of that moment; the
ratio of each pair is taken per round and the median over the rounds is
printed, with the median times. A machine shared with other work varies from
one second to the next; the ratio of two runs made side by side varies much
less than either time.

  bench/ratios.py [--rounds N] [--cpu C] [--min-time S] PROGRAM ENGINE=PEER ...

ENGINE and PEER are whole benchmark names as the program prints them (for
example BM_EngineOverlay/1 and BM_PixmanOver/1). --cpu C pins the program (and
so engine and peer alike) to processor C with taskset. Times are the real
times the program reports for each benchmark (its own choice of real or CPU
time).
"""
import argparse
import json
import re
import statistics
import os
import subprocess
import sys
import tempfile


def run_round(program, names, cpu, min_time):
    pattern = "^(" + "|".join(re.escape(n) for n in names) + ")(/real_time)?$"
    fd, path = tempfile.mkstemp(suffix=".json")
    os.close(fd)
    cmd = [program, "--benchmark_filter=" + pattern, "--benchmark_out=" + path, "--benchmark_out_format=json"]
    if min_time:
        cmd.append("--benchmark_min_time=%s" % min_time)
    if cpu is not None:
        cmd = ["taskset", "-c", str(cpu)] + cmd
    try:
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(path) as f:
            results = json.load(f)["benchmarks"]
    finally:
        os.unlink(path)
    times = {}
    for b in results:
        unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
        t = b["real_time"] if b["run_name"].endswith("/real_time") else b["cpu_time"]
        times[b["run_name"].removesuffix("/real_time")] = t * unit
    return times


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--rounds", type=int, default=9)
    ap.add_argument("--cpu", type=int)
    ap.add_argument("--min-time", default="")
    ap.add_argument("program")
    ap.add_argument("pairs", nargs="+")
    a = ap.parse_args()
    pairs = [p.split("=", 1) for p in a.pairs]
    names = sorted({n for p in pairs for n in p})
    ratios = {tuple(p): [] for p in pairs}
    times = {n: [] for n in names}
    for _ in range(a.rounds):
        t = run_round(a.program, names, a.cpu, a.min_time)
        for n in names:
            if n not in t:
                sys.exit("no result for %s (check the name)" % n)
            times[n].append(t[n])
        for e, p in pairs:
            ratios[(e, p)].append(t[e] / t[p])
    for e, p in pairs:
        r = ratios[(e, p)]
        print("%-48s %-40s %9.3f ms %9.3f ms  ratio %.3f (range %.3f-%.3f)" % (
            e, p, statistics.median(times[e]) * 1e3, statistics.median(times[p]) * 1e3,
            statistics.median(r), min(r), max(r)))


if __name__ == "__main__":
    main()
