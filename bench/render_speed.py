#!/usr/bin/env python3
"""kelvara-render end to end, before and after a change, side by side.

    bench/render_speed.py [--before REV] [--size MB] [--runs N] [--no-profile]

Builds the working tree (build-bench) and the commit REV (build-before, from
`git archive`), both Release, generates two scripts of MB megabytes (a
real-shaped one, `kelvara-gen --profile real`, and a classic one), and times
every output kind on each: whole process, output to /dev/null (to a file
with --trace), the best of N runs, with the peak memory of that process. It
checks that both builds write the same bytes in every kind and the same
trace log, and prints the profile of each script (bench/profile.py). Scratch files go to $TMPDIR (or /dev/shm
when there is one) and are removed at the end.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

KINDS = [
    ("html", ["--format", "html"]),
    ("ansi", ["--format", "ansi"]),
    ("rtf", ["--format", "rtf"]),
    ("runs", ["--format", "runs"]),
    ("html --trace", ["--format", "html", "--trace", "@LOG"]),
]


def build(src, build_dir):
    subprocess.run(["cmake", "-S", src, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DKELVARA_TESTS=OFF", "-DKELVARA_VIEWER=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", "kelvara-render", "kelvara-gen"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "kelvara-render")


def build_before(rev):
    src = os.path.join(ROOT, "build-before", "src")
    stamp = os.path.join(ROOT, "build-before", "rev")
    commit = subprocess.run(["git", "-C", ROOT, "rev-parse", rev], check=True, capture_output=True,
                            text=True).stdout.strip()
    if not os.path.exists(stamp) or open(stamp).read() != commit:
        shutil.rmtree(os.path.join(ROOT, "build-before"), ignore_errors=True)
        os.makedirs(src)
        archive = subprocess.run(["git", "-C", ROOT, "archive", commit], check=True, capture_output=True).stdout
        subprocess.run(["tar", "-x", "-C", src], input=archive, check=True)
        with open(stamp, "w") as f:
            f.write(commit)
    return build(src, os.path.join(ROOT, "build-before", "build")), commit[:10]


def run_once(render, script, args, out, log):
    argv = [render, script] + [log if a == "@LOG" else a for a in args] + ["-o", out]
    return timed(argv)


def timed(argv):
    """Wall time, processor time (user and system, all threads) and peak
    memory in bytes. Peak memory comes from /usr/bin/time: a child's own
    figure would start from Python's, which Linux carries across exec."""
    with tempfile.NamedTemporaryFile("r") as f:
        t0 = time.perf_counter()
        r = subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", f.name] + argv)
        t = time.perf_counter() - t0
        if r.returncode != 0:
            sys.exit("render_speed: %s failed" % " ".join(argv))
        user, system, peak = f.read().split()[-3:]
        return t, float(user) + float(system), int(peak) * 1024


def best(render, script, args, runs, scratch):
    # With a trace log the output goes to a file, as the log does: html and
    # ansi then follow the run as they do without a log.
    log = os.path.join(scratch, "trace.log")
    out = os.path.join(scratch, "out") if "@LOG" in args else "/dev/null"
    times = [run_once(render, script, args, out, log) for _ in range(runs)]
    for p in (log, out):
        if p != "/dev/null" and os.path.exists(p):
            os.unlink(p)
    return min(t[0] for t in times), min(t[1] for t in times), max(t[2] for t in times)


def digest(path):
    h = hashlib.md5()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 24), b""):
            h.update(block)
    return h.hexdigest()


def same_output(before, after, script, scratch):
    """Whether both builds write the same bytes in every kind and the same log."""
    differ = []
    for name, args in KINDS:
        sums = []
        for render in (before, after):
            out, log = os.path.join(scratch, "out"), os.path.join(scratch, "trace.log")
            run_once(render, script, args, out, log)
            sums.append(digest(out) + (digest(log) if "@LOG" in args else ""))
            for p in (out, log):
                if os.path.exists(p):
                    os.unlink(p)
        if sums[0] != sums[1]:
            differ.append(name)
    return differ


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--before", default="main", help="the commit to compare with (default: main)")
    ap.add_argument("--size", type=int, default=50, help="megabytes per script (default 50)")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--no-profile", action="store_true", help="do not print the scripts' profiles")
    a = ap.parse_args()

    after = build(ROOT, os.path.join(ROOT, "build-bench"))
    before, commit = build_before(a.before)
    gen = os.path.join(ROOT, "build-bench", "kelvara-gen")
    base = os.environ.get("TMPDIR") or ("/dev/shm" if os.path.isdir("/dev/shm") else None)
    scratch = tempfile.mkdtemp(prefix="kelvara-speed-", dir=base)
    try:
        scripts = []
        for name, extra in (("real-shaped", ["--profile", "real"]), ("classic", [])):
            path = os.path.join(scratch, name + ".mrc")
            subprocess.run([gen, "--seed", "7", "--size", "%dM" % a.size, "--out", path] + extra, check=True)
            scripts.append((name, path))
        mb = (a.size << 20) / 1e6
        print("kelvara-render, %d MB scripts (%d bytes), whole process, output to /dev/null, best of %d"
              % (a.size, a.size << 20, a.runs))
        print("(with --trace: output and log to files in %s)" % base)
        print("(wall: elapsed time; cpu: user and system time of all threads, which a busy machine"
              " changes less; load average now %.1f)" % os.getloadavg()[0])
        print("before: %s, after: the working tree\n" % commit)
        for name, path in scripts:
            print("%s script:" % name)
            print("| output | before wall s (MB/s) | after wall s (MB/s) | before cpu s (MB/s) | after cpu s (MB/s)"
                  " | speed-up wall, cpu | peak memory before, after |")
            print("|---|---:|---:|---:|---:|---:|---:|")
            for kind, args in KINDS:
                tb, cb, mb_ = best(before, path, args, a.runs, scratch)
                ta, ca, ma = best(after, path, args, a.runs, scratch)
                print("| %s | %.3f (%.0f) | %.3f (%.0f) | %.3f (%.0f) | %.3f (%.0f) | %.2fx, %.2fx | %.0f, %.0f MB |"
                      % (kind, tb, mb / tb, ta, mb / ta, cb, mb / max(cb, 1e-3), ca, mb / max(ca, 1e-3),
                         tb / ta, cb / max(ca, 1e-3), mb_ / 1e6, ma / 1e6))
            differ = same_output(before, after, path, scratch)
            print("same bytes before and after in every kind and the trace log: %s\n"
                  % ("yes" if not differ else "NO: " + ", ".join(differ)))
            if not a.no_profile:
                sys.stdout.flush()
                subprocess.run([sys.executable, os.path.join(HERE, "profile.py"), "--render", after,
                                "--real", path], check=True, env=dict(os.environ, TMPDIR=scratch))
                print()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
