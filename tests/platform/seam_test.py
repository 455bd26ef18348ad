#!/usr/bin/env python3
"""The portable core includes the C++ standard library's headers and its own,
nothing else: no system header, no intrinsics header. Only src/platform may
include those, and the core reaches the machine through src/platform's
headers alone. The same holds for the output room and for the renderer's
batches and table of output kinds, whose system calls are in src/platform.
And no source outside src/platform, the programs' included, names a system
or intrinsics header of its own (SYSTEM_HEADERS), but the Windows viewer
(src/viewer_win32), whose toolkit is the Win32 API itself.

src/platform is below every other room: its sources and headers, in each
system's form, include the tree's own headers of src/platform alone, never
the text room's (src/text, kelvara/load.h, kelvara/textcodec.h) nor any
other room's.

Each core source is preprocessed with -H, which lists every header as
it is opened and how deep; each header opened from a file of the core must be
one of the tree's own files or a standard header (a file at the top of the
standard library's folder: not <bits/...>, <ext/...>). Run once as the build
is configured and once with the plain forms of src/platform/simd.h
(KELVARA_NO_SIMD), as a target without SSE2 builds it.

usage: seam_test.py CXX SOURCE_DIR BINARY_DIR
"""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

# The portable core, and the other rooms and files that reach the system
# through src/platform alone.
CORE = ["src/engine", "src/control", "src/text", "src/writers", "src/output", "src/render/batch.cpp",
        "src/render/output_kinds.cpp"]

# Headers of the operating system and of the processor's instructions, which
# only src/platform includes.
SYSTEM_HEADERS = re.compile(r'^\s*#\s*include\s*<((sys|linux|asm)/[^>]*|unistd\.h|fcntl\.h|pthread\.h|sched\.h|'
                            r'signal\.h|csignal|dirent\.h|fnmatch\.h|termios\.h|[a-z0-9]*intrin\.h|windows\.h|'
                            r'io\.h|process\.h|direct\.h)>', re.M)


def system_includes(src_dir):
    """Sources and headers outside src/platform that include a system header."""
    faults = []
    for top in ("src", "include"):
        for d, _, names in os.walk(os.path.join(src_dir, top)):
            if os.path.relpath(d, src_dir).split(os.sep)[:2] in (["src", "platform"], ["src", "viewer_win32"]):
                continue
            for name in names:
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(d, name)
                with open(path, encoding="utf-8") as f:
                    for m in SYSTEM_HEADERS.finditer(f.read()):
                        faults.append(f"{os.path.relpath(path, src_dir)} includes <{m.group(1)}>, which only "
                                      "src/platform may")
    return faults


# A quoted include: one of the tree's own headers.
TREE_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]*)"', re.M)

# The text room's headers: its folder and its installed interface.
TEXT_HEADERS = re.compile(r'^(text/|kelvara/(load|textcodec)\.h$)')


def platform_includes(src_dir):
    """Includes in src/platform (every system's form) of a header that is not the platform's."""
    faults = []
    for d, _, names in os.walk(os.path.join(src_dir, "src", "platform")):
        for name in sorted(names):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(d, name)
            with open(path, encoding="utf-8") as f:
                for m in TREE_INCLUDE.finditer(f.read()):
                    header = m.group(1)
                    if header.startswith("platform/"):
                        continue
                    room = "the text room's" if TEXT_HEADERS.match(header) else "not the platform's"
                    faults.append(f"{os.path.relpath(path, src_dir)} includes \"{header}\", {room}: src/platform "
                                  "includes its own headers alone")
    return faults


def standard_library_dir(cxx, flags):
    """The folder of the C++ standard library's own headers."""
    with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as f:
        f.write("#include <cstddef>\n")
    try:
        out = subprocess.run([cxx, *flags, "-H", "-E", "-o", os.devnull, f.name], capture_output=True, text=True,
                             check=True).stderr
    finally:
        os.unlink(f.name)
    for line in out.splitlines():
        dots, _, path = line.partition(" ")
        if dots == "." and path.endswith("/cstddef"):
            return os.path.dirname(os.path.realpath(path))
    sys.exit("cannot find the standard library's folder")


def includes(cxx, flags, source):
    """(includer, included) for every header opened while compiling source."""
    out = subprocess.run([cxx, *flags, "-H", "-E", "-o", os.devnull, source], capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"{source} cannot be preprocessed:\n{out.stderr}")
    return list(include_edges(source, out.stderr))


def include_edges(source, listing):
    stack = [os.path.realpath(source)]
    for line in listing.splitlines():
        dots, _, path = line.partition(" ")
        if not dots or set(dots) != {"."}:
            continue  # not a header line (the compiler's notes on include guards)
        depth = len(dots)
        path = os.path.realpath(path)
        del stack[depth:]
        yield stack[-1], path
        stack.append(path)


def main():
    cxx, src_dir, bin_dir = sys.argv[1:4]
    src_dir, bin_dir = os.path.realpath(src_dir), os.path.realpath(bin_dir)
    platform = os.path.join(src_dir, "src", "platform") + os.sep
    base = ["-std=c++20", f"-I{src_dir}/src", f"-I{src_dir}/include", f"-I{bin_dir}/include"]
    std_dir = standard_library_dir(cxx, base)

    def in_tree(path):
        return path.startswith(src_dir + os.sep) or path.startswith(bin_dir + os.sep)

    def in_core(path):
        return in_tree(path) and not path.startswith(platform)

    sources = sorted([os.path.join(d, name) for folder in CORE for d, _, names in os.walk(os.path.join(src_dir, folder))
                      for name in names if name.endswith(".cpp")] +
                     [os.path.join(src_dir, f) for f in CORE if f.endswith(".cpp")])
    faults = set()
    jobs = [(flags, source) for flags in (base, base + ["-DKELVARA_NO_SIMD"]) for source in sources]
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 1) as pool:
        listings = list(pool.map(lambda job: includes(cxx, *job), jobs))
    for edges in listings:
        for includer, included in edges:
            if not in_core(includer) or in_tree(included):
                continue
            if os.path.dirname(included) != std_dir:
                faults.add(f"{os.path.relpath(includer, src_dir)} includes {included}")
    for fault in sorted(faults):
        print(fault)
    print(f"{len(sources)} core sources checked; {len(faults)} includes outside the standard library")
    outside = system_includes(src_dir) + platform_includes(src_dir)
    for fault in outside:
        print(fault)
    return 1 if faults or outside else 0


if __name__ == "__main__":
    sys.exit(main())
