"""The same battery and criteria give tessaline-cli's numbers to the last
digit: every column of --format long, the report, the profile; and the same
bad input the same refusal."""

import csv
import io
import json
import math
import shutil

import pandas as pd
import pytest

import tessaline
from conftest import BATTERY25, BATTERY4, NOT_POSITIVE_DEFINITE, TRIALS, source

CASES = {
    "the defaults": dict(),
    "the ten levels": dict(args=["--level", "all"], fields={"level": "all"}),
    "a criterion and rules without a level": dict(
        args=["--cutoff", "9", "--rule", "2:5", "--rule", "3:9:deviations"],
        fields={"level": None, "cutoff": 9, "rules": ["2:5", "3:9:deviations"]}),
    "a z cut-off, weaknesses only, an ability band on the index scale": dict(
        args=["--level", "5", "--cutoff", "z:-1.5", "--difference-cutoff", "7", "--weaknesses-only",
              "--ability-correlations", "0.6,0.5,0.4,0.3", "--ability-band", "80:90", "--ability-scale", "index",
              "--rule", "2:5:differences"],
        fields={"cutoff": "z:-1.5", "difference_cutoff": 7, "weaknesses_only": True,
                "ability_correlations": (0.6, 0.5, 0.4, 0.3), "ability_band": (80, 90), "ability_scale": "index",
                "rules": ["2:5:differences"]}),
    "a preset at or below, an ability in z": dict(
        args=["--level", "3", "--cutoff", "below-average", "--at-or-below", "--ability-correlations",
              "0.6,0.5,0.4,0.3", "--ability", "1.2"],
        fields={"level": 3, "cutoff": "below-average", "at_or_below": True,
                "ability_correlations": [0.6, 0.5, 0.4, 0.3], "ability": 1.2}),
    "a repair within its limit": dict(args=["--repair", "--repair-limit", "0.2"],
                                      fields={"repair": True, "repair_limit": 0.2}, matrix=NOT_POSITIVE_DEFINITE),
    "tests chosen by number from a larger matrix": dict(args=["--tests", "1,3,5,7"], matrix=BATTERY25,
                                                        tests=[1, 3, 5, 7]),
    "tests chosen by name": dict(args=["--tests", "Comprehension,vocabulary,Information", "--level", "9"],
                                 fields={"level": 9}, matrix=BATTERY25,
                                 tests=["Comprehension", "vocabulary", "Information"]),
    "the scores' own metric": dict(args=["--metric", "T"], fields={"metric": "T"}),
    "domains with rules within them, a normative sample": dict(
        args=["--tests", "Vocabulary,Similarities,Coding,Symbol Search", "--domain", "Verbal=Vocabulary,Similarities",
              "--domain", "Speed=Coding,4", "--rule", "1:5:any-domain", "--rule", "2:9:domain=Speed",
              "--normative-n", "250", "--norms-from-sample"],
        fields={"domains": {"Verbal": ["Vocabulary", "Similarities"], "Speed": ["Coding", 4]},
                "rules": ["1:5:any-domain", "2:9:domain=Speed"], "normative_n": 250, "norms_from_sample": True},
        matrix=BATTERY25, tests=["Vocabulary", "Similarities", "Coding", "Symbol Search"]),
    "seeds, threads and notes": dict(
        args=["--seeds", "12345,67890", "--threads", "1", "--notes", "Patient 17", "--notes", "Second line"],
        fields={"seeds": (12345, 67890), "threads": 1, "notes": ["Patient 17", "Second line"]}),
}

TEXT_COLUMNS = {"criterion", "population", "measure"}
WHOLE_COLUMNS = {"level", "j", "count"}


def cell(value):
    """A value of the DataFrame, None where it has none."""
    if value is None or value is pd.NA or (isinstance(value, float) and math.isnan(value)):
        return None
    return value


def field(text, column):
    """A field of the long table as the value it writes, None where empty."""
    if text == "":
        return None
    return text if column in TEXT_COLUMNS else int(text) if column in WHOLE_COLUMNS else float(text)


@pytest.mark.parametrize("name", CASES)
@pytest.mark.filterwarnings("ignore::tessaline.TessalineWarning")
def test_every_number_and_the_report_are_the_command_lines(cli, name):
    case = CASES[name]
    matrix = case.get("matrix", BATTERY4)
    rates = tessaline.base_rates(tessaline.read_battery(matrix, tests=case.get("tests")), trials=TRIALS,
                                 **case.get("fields", {}))
    args = case.get("args", []) + ["--trials", TRIALS]
    out, err, status = cli(*args, "--format", "long", "--", matrix)
    assert status == 0, err
    rows = list(csv.DictReader(io.StringIO(out)))
    assert list(rows[0]) == list(rates.columns)
    for column in rates.columns:
        assert [cell(value) for value in rates[column]] == [field(row[column], column) for row in rows], column
    assert rates.attrs["report"] == cli(*args, "--", matrix)[0]


PROFILES = {
    "at one level": (["--level", "6"], {"level": 6}),
    "at the ten levels": (["--level", "all"], {"level": "all"}),
    "under a criterion, an ability and the metric": (
        ["--level", "4", "--cutoff", "9", "--metric", "T", "--ability-correlations", "0.6,0.5,0.4,0.3", "--ability",
         "0.5"],
        {"level": 4, "cutoff": 9, "metric": "T", "ability_correlations": [0.6, 0.5, 0.4, 0.3], "ability": 0.5}),
    "under a criterion without a level": (["--cutoff", "below-average"], {"level": None, "cutoff": "below-average"}),
}


@pytest.mark.parametrize("name", PROFILES)
def test_the_profile_is_the_command_lines(cli, tmp_path, name):
    args, fields = PROFILES[name]
    person = tessaline.profile(pd.Series([55, 45, 8, 38], index=["Vocabulary", "Similarities", "Digit Span", "Coding"]),
                               tessaline.read_battery(BATTERY4), scale=["T", "T", "scaled", "T"], trials=TRIALS,
                               **fields)
    args = args + ["--scale", "T", "--scores", source("tests/api/data/scores4.txt"), "--trials", TRIALS]
    table = tmp_path / "profile.csv"
    report, _, status = cli(*args, "--profile-csv", table, "--", BATTERY4)
    assert status == 0
    theirs = list(csv.DictReader(io.StringIO(table.read_text())))
    tests = [row for row in theirs if row["row"] == "test"]
    pairs = [row for row in theirs if row["row"] == "pair"]
    truth = {"TRUE": True, "FALSE": False}
    assert person.tests["level"].tolist() == [int(row["level"]) for row in tests]
    assert person.tests["name"].tolist() == [row["name"] for row in tests]
    assert person.tests["z"].tolist() == [float(row["z"]) for row in tests]
    assert person.tests["low"].tolist() == [truth[row["low"]] for row in tests]
    assert person.tests["deviation"].tolist() == [float(row["deviation"]) for row in tests]
    assert person.tests["deviation_abnormal"].tolist() == [truth[row["deviation_abnormal"]] for row in tests]
    assert person.pairs["other_test"].tolist() == [int(row["other_test"]) for row in pairs]
    assert person.pairs["difference"].tolist() == [float(row["difference"]) for row in pairs]
    assert person.pairs["difference_abnormal"].tolist() == [truth[row["difference_abnormal"]] for row in pairs]

    # The counts: each level's in its run's profile, then the conditions' in
    # the first run's.
    runs = json.loads(cli(*args, "--format", "json", "--", BATTERY4)[0])["runs"]
    expected = [run["profile"] for run in runs if "profile" in run]
    expected += [runs[0]["profile"][condition] for condition in ("criterion", "ability", "metric")
                 if condition in runs[0]["profile"] and not (condition == "criterion" and runs[0]["level"] is None)]
    assert len(person.counts) == 3 * len(expected)
    for n, p in enumerate(expected):
        counts = person.counts.iloc[3 * n:3 * n + 3]
        assert counts["count"].tolist() == [p["low_count"], p["deviation_count"], p["difference_count"]]
        assert counts["percent"].tolist() == [p["low_percent"], p["deviation_percent"], p["difference_percent"]]
    lines = iter(report.splitlines())
    assert all(any(line == other for other in lines) for line in person.report.splitlines())
    # The run's rates, counted with the scores (on their own metric where
    # they are whole scores), are those of the same run of the command line.
    rows = list(csv.DictReader(io.StringIO(cli(*args, "--format", "long", "--", BATTERY4)[0])))
    for column in person.rates.columns:
        assert [cell(value) for value in person.rates[column]] == [field(row[column], column) for row in rows], column


REFUSALS = {
    "a correlation out of range": dict(text="1\n1.5 1\n", code="bad_matrix",
                                       call=lambda m: tessaline.read_battery(m)),
    "a value out of range": dict(args=["--cutoff", "60"], code="bad_value",
                                 call=lambda m: tessaline.base_rates(tessaline.read_battery(m), cutoff=60),
                                 words={"cutoff must": "--cutoff must"}, usage=True),
    "a wrong k of ability correlations": dict(
        args=["--ability-correlations", "0.6,0.5,0.4", "--ability", "1"], code="bad_value",
        call=lambda m: tessaline.base_rates(tessaline.read_battery(m), ability_correlations=[0.6, 0.5, 0.4],
                                            ability=1),
        prefix="--ability-correlations: "),
    "a test chosen that the matrix lacks": dict(args=["--tests", "1,5"], code="bad_test_choice",
                                                call=lambda m: tessaline.read_battery(m, tests=[1, 5]),
                                                words={"tests: ": "--tests: "}),
    "a matrix that is not positive definite": dict(
        matrix=NOT_POSITIVE_DEFINITE, code="not_positive_definite", source=True,
        call=lambda m: tessaline.base_rates(tessaline.read_battery(m)),
        words={", or use the nearest valid correlation matrix offered":
               ", or give --repair to use the nearest valid correlation matrix"}),
    "a repair beyond its limit": dict(matrix=NOT_POSITIVE_DEFINITE, args=["--repair"], code="repair_beyond_limit",
                                      source=True,
                                      call=lambda m: tessaline.base_rates(tessaline.read_battery(m), repair=True),
                                      words={"give repair_limit": "give --repair-limit"}),
}


@pytest.mark.parametrize("name", REFUSALS)
def test_the_same_bad_input_is_refused_with_the_command_lines_message(cli, short_path, name):
    case = REFUSALS[name]
    matrix = short_path / "m.txt"
    if "text" in case:
        matrix.write_text(case["text"])
    else:
        shutil.copy(case.get("matrix", BATTERY4), matrix)
    with pytest.raises(tessaline.TessalineError) as refused:
        case["call"](matrix)
    assert isinstance(refused.value, ValueError)
    assert refused.value.code == case["code"]
    out, err, status = cli(*case.get("args", []), "--", matrix)
    assert status in (2, 3)
    message = str(refused.value)
    for word, cli_word in case.get("words", {}).items():
        message = message.replace(word, cli_word)
    expected = ("tessaline-cli: " + (f"{matrix}: " if case.get("source") else "") + case.get("prefix", "") + message
                + "\n" + ("Try 'tessaline-cli --help'.\n" if case.get("usage") else ""))
    assert err == expected
