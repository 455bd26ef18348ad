#!/usr/bin/env python3
"""How time and peak memory of kelvara-render grow with the size of the script.

    bench/growth.py [--render PATH] [--sizes 1,10,100,1000] [--formats html,runs] [--runs N]

For each size in megabytes, generates a real-shaped script
(`kelvara-gen --profile real`), renders it in each format to /dev/null and
prints MB/s and peak memory per input byte (best of N runs, 3 by default;
one run from 1000 MB on). The largest input accepted is LOAD_MAX bytes
(2 GiB - 2: positions are int). Scratch files go to $TMPDIR, or /dev/shm when
there is one; the script checks that there is room for the largest input
first, and removes it at the end.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from render_speed import timed  # one timing of a whole process, shared

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--render", default=os.path.join(ROOT, "build-bench", "kelvara-render"))
    ap.add_argument("--gen", default=os.path.join(ROOT, "build-bench", "kelvara-gen"))
    ap.add_argument("--sizes", default="1,10,100,1000")
    ap.add_argument("--formats", default="html,runs")
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()
    sizes = [int(s) for s in a.sizes.split(",")]
    base = os.environ.get("TMPDIR") or ("/dev/shm" if os.path.isdir("/dev/shm") else None)
    scratch = tempfile.mkdtemp(prefix="kelvara-growth-", dir=base)
    need = (max(sizes) << 20) * 2
    if shutil.disk_usage(scratch).free < need:
        shutil.rmtree(scratch)
        sys.exit("growth: %s has less than %d MB free" % (scratch, need >> 20))
    try:
        print("kelvara-render on real-shaped scripts, whole process, output to /dev/null")
        print("(cpu: user and system time of all threads; load average now %.1f)" % os.getloadavg()[0])
        print("| size | format | wall s | MB/s | cpu s | MB/s by cpu | peak memory | bytes per input byte |")
        print("|---:|---|---:|---:|---:|---:|---:|---:|")
        for mb in sizes:
            path = os.path.join(scratch, "s.mrc")
            subprocess.run([a.gen, "--profile", "real", "--seed", "7", "--size", "%dM" % mb, "--out", path],
                           check=True)
            n = mb << 20
            for fmt in a.formats.split(","):
                runs = a.runs if mb < 1000 else 1
                res = [timed([a.render, path, "--format", fmt, "-o", "/dev/null"]) for _ in range(runs)]
                t, cpu, mem = min(r[0] for r in res), min(r[1] for r in res), max(r[2] for r in res)
                print("| %d MB | %s | %.3f | %.0f | %.2f | %.0f | %.0f MB | %.2f |"
                      % (mb, fmt, t, n / 1e6 / t, cpu, n / 1e6 / max(cpu, 1e-3), mem / 1e6, mem / n))
                sys.stdout.flush()
            os.unlink(path)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
