#!/usr/bin/env python3
"""Measures the profile of mIRC scripts: what a script looks like to the
colouring engine, from kelvara-render's `runs` output and trace log of each
file, and what its files look like (sizes, line ends, encodings, control
codes, brace balance).

    bench/profile.py [--render PATH] [--real] FILE_OR_DIR...

Each file is coloured on its own; per-KiB figures are totals over all files.
With --real, each figure is printed beside the figure of 445 public scripts
and the ratio between them (a match is within 15%).
"""
import argparse
import os
import subprocess
import sys
import tempfile

# The figures of 445 real, third-party scripts (4.1 MB after line-end
# normalisation), each coloured on its own.
REAL = {
    "bytes per line (mean)": 41.7,
    "line length median": 28,
    "line length p90": 88,
    "line length p99": 211,
    "line length max": 925,
    "tokens per KiB": 162,
    "coloured spans per KiB": 77,
    "nested argument scans per KiB": 12.6,
    "runs of equal format per KiB": 150,
    "trace log bytes per input byte": 20.8,
    "comment colour share %": 6.6,
    "default colour share %": 57,
    "file size min": 94,
    "file size p25": 1.1 * 1024,
    "file size median": 2.8 * 1024,
    "file size p75": 9.9 * 1024,
    "file size p90": 23 * 1024,
    "file size max": 271 * 1024,
    "files with LF-only line ends %": 31,
    "lines in LF-only files %": 51,
    "files plain ASCII %": 26,
    "files 8-bit, not UTF-8 %": 27,
    "files UTF-8 %": 47,
    "files starting with a BOM %": 33,
    "files with IRC control codes %": 75,
    "files with ; comment lines %": 55,
    "files with /* */ blocks %": 11,
    "files whose braces go below zero %": 3.4,
}

COMMENT = b"009300"  # text colour of the comment category in `runs` output
CONTROL = set(b"\x02\x03\x0f\x16\x1d\x1f")


def quantile(sorted_values, q):
    if not sorted_values:
        return 0
    k = min(len(sorted_values) - 1, int(q * len(sorted_values)))
    return sorted_values[k]


def normalise(data):
    return data.replace(b"\r\n", b"\n").replace(b"\r", b"\n").replace(b"\n", b"\r\n")


def count_log(path):
    """Line counts of the trace log by kind, and whether br[0] went below zero."""
    kinds = {b"str = ": 0, b"color de ": 0, b"line to tok avant avant": 0}
    negative = False
    size = 0
    with open(path, "rb") as f:
        rest = b"\r\n"  # so that the first line, too, follows a line end
        while True:
            chunk = f.read(1 << 24)
            if not chunk:
                break
            size += len(chunk)
            block = rest + chunk
            cut = block.rfind(b"\r\n")
            if cut < 0:
                rest = block
                continue
            lines, rest = block[: cut + 2], block[cut + 2 :]
            for k in kinds:
                kinds[k] += lines.count(b"\r\n" + k)
            if not negative and b"- br[0] = -" in lines:
                negative = True
    return kinds, negative, size


def count_runs(path):
    """Runs, and bytes in the comment colour and in the default format."""
    runs = comment = default = 0
    with open(path, "rb") as f:
        for line in f:
            start, end, text, back, fx = line.split()
            runs += 1
            n = int(end) - int(start)
            if text == COMMENT:
                comment += n
            elif text == b"000000" and back == b"FFFFFF" and fx == b"0":
                default += n
    return runs, comment, default


def encoding_of(data):
    if max(data, default=0) < 0x80:
        return "ascii"
    try:
        data.decode("utf-8")
        return "utf8"
    except UnicodeDecodeError:
        return "8bit"


def files_of(paths):
    out = []
    for p in paths:
        if os.path.isdir(p):
            for root, _, names in os.walk(p):
                out += [os.path.join(root, n) for n in sorted(names)]
        else:
            out.append(p)
    return out


def measure(render, paths):
    files = files_of(paths)
    t = {"bytes": 0, "lines": 0, "tokens": 0, "spans": 0, "nested": 0, "runs": 0, "log": 0,
         "comment": 0, "default": 0, "lf_files": 0, "lf_lines": 0, "ascii": 0, "8bit": 0,
         "utf8": 0, "bom": 0, "control": 0, "semi": 0, "block": 0, "negative": 0}
    lengths = []
    sizes = []
    with tempfile.TemporaryDirectory() as tmp:
        runs_out, log_out = os.path.join(tmp, "runs"), os.path.join(tmp, "log")
        for path in files:
            with open(path, "rb") as f:
                data = f.read()
            if not data:
                continue
            sizes.append(len(data))
            norm = normalise(data)
            lines = norm.split(b"\r\n")
            if lines and lines[-1] == b"":
                lines.pop()
            lengths += [len(x) for x in lines]
            t["bytes"] += len(norm)
            t["lines"] += len(lines)
            if b"\n" in data and b"\r\n" not in data:
                t["lf_files"] += 1
                t["lf_lines"] += len(lines)
            t[encoding_of(data)] += 1
            t["bom"] += data.startswith(b"\xef\xbb\xbf")
            t["control"] += any(b in CONTROL for b in data)
            t["semi"] += any(x.lstrip(b" \t").startswith(b";") for x in lines)
            t["block"] += any(x.lstrip(b" \t").startswith(b"/*") for x in lines)
            r = subprocess.run([render, path, "--format", "runs", "-o", runs_out, "--trace", log_out],
                               stderr=subprocess.PIPE)
            if r.returncode != 0:
                sys.exit("profile: %s failed on %s: %s" % (render, path, r.stderr.decode(errors="replace")))
            kinds, negative, log_size = count_log(log_out)
            t["tokens"] += kinds[b"str = "]
            t["spans"] += kinds[b"color de "]
            t["nested"] += kinds[b"line to tok avant avant"]
            t["negative"] += negative
            t["log"] += log_size
            runs, comment, default = count_runs(runs_out)
            t["runs"] += runs
            t["comment"] += comment
            t["default"] += default
    lengths.sort()
    sizes.sort()
    n = len(sizes)
    kib = t["bytes"] / 1024.0
    pct = lambda k: 100.0 * t[k] / n
    return n, t["bytes"], {
        "bytes per line (mean)": t["bytes"] / max(1, t["lines"]),
        "line length median": quantile(lengths, 0.5),
        "line length p90": quantile(lengths, 0.9),
        "line length p99": quantile(lengths, 0.99),
        "line length max": lengths[-1] if lengths else 0,
        "tokens per KiB": t["tokens"] / kib,
        "coloured spans per KiB": t["spans"] / kib,
        "nested argument scans per KiB": t["nested"] / kib,
        "runs of equal format per KiB": t["runs"] / kib,
        "trace log bytes per input byte": t["log"] / t["bytes"],
        "comment colour share %": 100.0 * t["comment"] / t["bytes"],
        "default colour share %": 100.0 * t["default"] / t["bytes"],
        "file size min": sizes[0],
        "file size p25": quantile(sizes, 0.25),
        "file size median": quantile(sizes, 0.5),
        "file size p75": quantile(sizes, 0.75),
        "file size p90": quantile(sizes, 0.9),
        "file size max": sizes[-1],
        "files with LF-only line ends %": pct("lf_files"),
        "lines in LF-only files %": 100.0 * t["lf_lines"] / max(1, t["lines"]),
        "files plain ASCII %": pct("ascii"),
        "files 8-bit, not UTF-8 %": pct("8bit"),
        "files UTF-8 %": pct("utf8"),
        "files starting with a BOM %": pct("bom"),
        "files with IRC control codes %": pct("control"),
        "files with ; comment lines %": pct("semi"),
        "files with /* */ blocks %": pct("block"),
        "files whose braces go below zero %": pct("negative"),
    }


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--render", default="build-bench/kelvara-render")
    ap.add_argument("--real", action="store_true", help="compare with the figures of real scripts")
    ap.add_argument("paths", nargs="+")
    a = ap.parse_args()
    n, total, fig = measure(a.render, a.paths)
    print("profile of %d file%s, %d bytes (line ends normalised)" % (n, "" if n == 1 else "s", total))
    # Figures about a set of files say nothing of a single file.
    shown = [k for k in fig if n > 1 or not k.startswith(("file", "lines in"))]
    if a.real:
        print("| figure | measured | real scripts | ratio |")
        print("|---|---:|---:|---:|")
        for k in shown:
            ratio = fig[k] / REAL[k] if REAL[k] else 0
            mark = "" if abs(ratio - 1) <= 0.15 else "  (off)"
            print("| %s | %.1f | %.1f | %.2f%s |" % (k, fig[k], REAL[k], ratio, mark))
    else:
        print("| figure | measured |")
        print("|---|---:|")
        for k in shown:
            print("| %s | %.1f |" % (k, fig[k]))


if __name__ == "__main__":
    main()
