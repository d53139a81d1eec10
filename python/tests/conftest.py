"""The batteries and golden files of the repository, and tessaline-cli, run
as a user runs it, where TESSALINE_CLI names it."""

import os
import subprocess
import tempfile
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
TRIALS = 20000


def source(relative: str) -> Path:
    return ROOT / relative


BATTERY4 = source("examples/battery4.txt")
NOT_POSITIVE_DEFINITE = source("tests/api/data/not_positive_definite.txt")
BATTERY25 = source("tests/data/batteries/battery25.txt")


@pytest.fixture
def cli():
    """tessaline-cli with args: its standard output and error, and its exit status."""
    program = os.environ.get("TESSALINE_CLI")
    if not program:
        pytest.skip("TESSALINE_CLI names no tessaline-cli to compare with")

    def run(*args):
        done = subprocess.run([program, *map(str, args)], capture_output=True)
        return done.stdout.decode(), done.stderr.decode(), done.returncode

    return run


def golden_version(report: str) -> str:
    """The appendix's version line as the golden files write it."""
    return "".join(" Program: Tessaline @VERSION@\n" if line.startswith(" Program: Tessaline ") else line
                   for line in report.splitlines(keepends=True))


@pytest.fixture
def short_path():
    """A scratch folder whose name messages quote whole (at most 40 characters)."""
    with tempfile.TemporaryDirectory(prefix="t") as folder:
        yield Path(folder)
