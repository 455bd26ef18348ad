"""The package's build backend for pip: builds the extension module with the
project's CMake build and packs it, the Python files and the package's
metadata into a wheel for the interpreter that runs it.

The setting build-dir (pip's --config-settings build-dir=DIR, or the
variable KELVARA_BUILD_DIR) names a CMake build of the project to use
instead of a fresh one in a temporary folder.
"""

import base64
import hashlib
import os
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import zipfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]


def get_requires_for_build_wheel(config_settings=None):
    return []


def _run(command):
    print("+", " ".join(command), file=sys.stderr, flush=True)
    subprocess.run(command, check=True, stdout=sys.stderr)


def _build(build_dir, fresh):
    """Builds the extension module in build_dir (configured first when
    fresh) for this interpreter; returns the folder of the package's files."""
    if fresh:
        _run(["cmake", "-S", str(SOURCE), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
              "-DKELVARA_VIEWER=OFF", "-DKELVARA_TESTS=OFF", "-DKELVARA_PYTHON=ON",
              "-DPython3_EXECUTABLE=" + sys.executable])
    _run(["cmake", "--build", str(build_dir), "--target", "kelvara_python",
          "--parallel", str(os.cpu_count() or 1)])
    package = Path(build_dir) / "python"
    module = package / "kelvara" / ("_engine" + sysconfig.get_config_var("EXT_SUFFIX"))
    if not module.is_file():
        sys.exit(f"kelvara_build: {module} was not built: the build is for another Python, or "
                 "CMake did not find Python's headers (python3-dev) or pybind11 (pybind11-dev)")
    return package


def _tag():
    version = "cp%d%d" % sys.version_info[:2]
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{version}-{version}-{platform}"


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def _pack(package, wheel_directory):
    """Writes the wheel of the files in package; returns its file name."""
    dist_info = next(package.glob("kelvara-*.dist-info"))
    version = dist_info.name[len("kelvara-"):-len(".dist-info")]
    tag = _tag()
    files = {}
    for path in sorted((package / "kelvara").iterdir()):
        if path.suffix in (".py", ".so"):
            files["kelvara/" + path.name] = path.read_bytes()
    for name in ("METADATA", "entry_points.txt"):
        files[f"{dist_info.name}/{name}"] = (dist_info / name).read_bytes()
    files[f"{dist_info.name}/LICENSE"] = (SOURCE / "LICENSE").read_bytes()
    files[f"{dist_info.name}/WHEEL"] = (
        "Wheel-Version: 1.0\nGenerator: kelvara_build\nRoot-Is-Purelib: false\n"
        f"Tag: {tag}\n").encode()
    record = f"{dist_info.name}/RECORD"
    lines = [_record_line(name, data) for name, data in files.items()] + [record + ",,"]
    files[record] = ("\n".join(lines) + "\n").encode()
    wheel = f"kelvara-{version}-{tag}.whl"
    with zipfile.ZipFile(Path(wheel_directory) / wheel, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files.items():
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.external_attr = (0o755 if name.endswith(".so") else 0o644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    return wheel


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    if not (SOURCE / "CMakeLists.txt").is_file():
        sys.exit(f"kelvara_build: no CMakeLists.txt in {SOURCE}: build from the project's source tree")
    build_dir = (config_settings or {}).get("build-dir") or os.environ.get("KELVARA_BUILD_DIR")
    if build_dir:
        return _pack(_build(Path(build_dir).resolve(), fresh=False), wheel_directory)
    scratch = tempfile.mkdtemp(prefix="kelvara-build-")
    try:
        return _pack(_build(Path(scratch), fresh=True), wheel_directory)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
