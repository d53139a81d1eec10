"""The module tessaline._tessaline: the package's bindings (pybind11) and the
core they call, compiled from core/ (scripts/stage-core), with the flags
the core's numbers need.

- -ffp-contract=off: no fused multiply-add contracted from separate
  operations, since the results are defined bit for bit.
- Highway's dispatch: the vector kernels for every instruction set of the
  processor, chosen at run time, on x86 and ARM64; elsewhere, or with
  TESSALINE_HIGHWAY=static, those of the instruction set the compiler
  targets. The numbers are the same either way.
- Spreadsheets: read_battery() reads .xlsx and .ods files where pkg-config
  finds libzip and expat (libzip opened by its SONAME when a workbook is
  first read); TESSALINE_SPREADSHEETS=no builds without them.
- Eigen 3 from EIGEN3_INCLUDE_DIR, pkg-config's eigen3, or /usr/include/eigen3.

TESSALINE_BUILD_JOBS sets how many sources compile at once (every core by
default).
"""

import os
import platform
import shutil
import subprocess
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

here = Path(__file__).resolve().parent
core = Path("core")
version = (here / core / "VERSION").read_text().strip()


def pkg_config(*args):
    if shutil.which("pkg-config") is None:
        return None
    run = subprocess.run(["pkg-config", *args], capture_output=True, text=True)
    return run.stdout.strip() if run.returncode == 0 else None


def eigen_include():
    candidates = [os.environ.get("EIGEN3_INCLUDE_DIR")]
    flags = pkg_config("--cflags-only-I", "eigen3")
    if flags:
        candidates += [flag[2:] for flag in flags.split()]
    candidates.append("/usr/include/eigen3")
    for candidate in candidates:
        if candidate and (Path(candidate) / "Eigen" / "Dense").is_file():
            return candidate
    raise SystemExit("tessaline needs Eigen 3's headers: install them (Debian: libeigen3-dev) or set "
                     "EIGEN3_INCLUDE_DIR")


def libzip_soname():
    """libzip's SONAME, which the spreadsheet reader opens it by, or None."""
    libdir = pkg_config("--variable=libdir", "libzip")
    library = Path(libdir or "") / "libzip.so"
    if not libdir or not library.is_file() or shutil.which("readelf") is None:
        return None
    dynamic = subprocess.run(["readelf", "-d", str(library)], capture_output=True, text=True).stdout
    for line in dynamic.splitlines():
        if "Library soname: [" in line:
            return line.split("[", 1)[1].split("]", 1)[0]
    return None


macros = []
include_dirs = [str(core), str(core / "api" / "include"), str(core / "third_party"), str(core / "bindings")]
libraries = []
# Eigen's own warnings are not the package's.
# The sources are named relative to the package's folder and no debug
# information is written, so the module names no build folder (its bytes do
# not depend on the temporary folder pip or build compiles it in).
extra_compile_args = ["-ffp-contract=off", "-fno-fast-math", "-g0", "-isystem", eigen_include()]

if os.environ.get("TESSALINE_HIGHWAY") == "static" or platform.machine().lower() not in (
        "x86_64", "amd64", "i386", "i686", "aarch64", "arm64"):
    macros.append(("HWY_COMPILE_ONLY_STATIC", None))

soname = None
if (os.environ.get("TESSALINE_SPREADSHEETS", "yes") != "no" and platform.system() == "Linux"
        and pkg_config("--exists", "libzip", "expat") is not None):
    soname = libzip_soname()
if soname:
    macros += [("TESSALINE_SPREADSHEETS", "1"), ("TESSALINE_LIBZIP_SONAME", f'"{soname}"')]
    include_dirs += [flag[2:] for flag in (pkg_config("--cflags-only-I", "libzip", "expat") or "").split()]
    libraries += ["expat", "dl"]
print(f"tessaline {version}: spreadsheets {'yes' if soname else 'no'}, Highway's dispatch "
      f"{'static' if ('HWY_COMPILE_ONLY_STATIC', None) in macros else 'at run time'}")

sources = ["src/tessaline/_tessaline.cpp", str(core / "third_party" / "highway" / "targets.cc")]
sources += sorted(str(path.relative_to(here)) for path in (here / core).glob("*/*.cpp"))

ParallelCompile("TESSALINE_BUILD_JOBS").install()

setup(
    version=version,
    ext_modules=[Pybind11Extension("tessaline._tessaline", sources, cxx_std=20, include_dirs=include_dirs,
                                   define_macros=macros, libraries=libraries,
                                   extra_compile_args=extra_compile_args)],
)
