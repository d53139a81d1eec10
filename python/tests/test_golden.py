"""The golden files of the program: the same batteries give the same numbers
and the same report, to the last digit and byte."""

import csv

import pytest

import tessaline
from conftest import TRIALS, golden_version, source

GOLDEN = source("tests/simulation/golden")


def golden_table(k: int, level: int):
    with open(GOLDEN / "csv" / f"k{k}_level{level}.csv", newline="") as file:
        return list(csv.DictReader(file))


@pytest.mark.parametrize("k", [2, 5, 10, 20])
@pytest.mark.parametrize("level", [0, 5, 9])
def test_golden_tables(k, level):
    R = tessaline.read_battery(source(f"tests/data/golden/k{k}.txt"))
    rates = tessaline.base_rates(R, level=level, trials=TRIALS)
    for row in golden_table(k, level):
        j = int(row["j"])
        for measure in ("low", "deviation", "difference"):
            ours = rates[(rates["measure"] == measure) & (rates["j"] == j)]["percent"]
            expected = row[f"{measure}_percent"]
            if expected == "":
                assert ours.empty
            else:
                assert ours.tolist() == [float(expected)], (measure, j)


def test_golden_reports_with_appendix_and_notes():
    R = tessaline.read_battery(source("tests/cli/data/k3.txt"))
    report = tessaline.base_rates(R).attrs["report"]
    assert golden_version(report) == ((GOLDEN / "k3_level5.txt").read_text()
                                      + (GOLDEN / "k3_level5_appendix.txt").read_text())
    noted = tessaline.base_rates(R, level=7, notes=["Patient 17, retest after six months", "Second line of notes"])
    assert golden_version(noted.attrs["report"]) == ((GOLDEN / "k3_level7_notes.txt").read_text()
                                                     + (GOLDEN / "k3_level7_appendix.txt").read_text())


def test_the_packages_version_is_the_programs():
    from importlib.metadata import version

    from packaging.version import Version

    rates = tessaline.base_rates(tessaline.read_battery(source("tests/cli/data/k3.txt")), trials=1000)
    assert rates.attrs["version"] == tessaline.__version__
    # The package's metadata spells the version as Python does: 1.2.0.dev0+g...
    assert Version(version("tessaline")) == Version(tessaline.__version__)
    assert f" Program: Tessaline {tessaline.__version__}\n" in rates.attrs["report"]
