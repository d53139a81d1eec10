"""What a request may hold, as Python gives it; refusals as exceptions a
program can branch on; the repair; calculations on several threads with the
interpreter's lock released."""

import sys
import threading
import warnings

import numpy as np
import pandas as pd
import pytest

import tessaline
from conftest import BATTERY25, BATTERY4, NOT_POSITIVE_DEFINITE, TRIALS, source


@pytest.fixture
def R():
    return tessaline.read_battery(BATTERY4)


@pytest.mark.parametrize("fields, field, message", [
    ({"trials": 1.5}, "trials", "trials must be a whole number, not '1.5'"),
    ({"trials": "many"}, "trials", "trials must be a whole number, not 'many'"),
    ({"trials": [10000, 20000]}, "trials", "trials must be one value, not 2"),
    ({"level": "five"}, "level", "level must be a whole number from 0 to 9 or all, not 'five'"),
    ({"repair": "yes"}, "repair", "repair must be TRUE or FALSE, not 'yes'"),
    ({"cutoff": True}, "cutoff", "cutoff must be a number or a text, not 'TRUE'"),
    ({"rules": [2]}, "rules", "rules must be texts, not '2'"),
    ({"seeds": (1,)}, "seeds", "seeds must be two whole numbers, not '1'"),
    ({"notes": object()}, "notes", "notes must be a value or a sequence of values, not a object"),
    ({"domains": ["Vocabulary", "Coding"]}, "domains",
     "domains must be each domain's tests by name or number, grouped by the domain's name, not 'Vocabulary,Coding'"),
])
def test_an_argument_of_the_wrong_kind_is_refused_by_its_name(R, fields, field, message):
    with pytest.raises(tessaline.TessalineError) as refused:
        tessaline.base_rates(R, **fields)
    assert (str(refused.value), refused.value.code, refused.value.field) == (message, "bad_value", field)


@pytest.mark.parametrize("fields, code, field, message", [
    ({"trials": 0}, "bad_value", "trials", "trials must be a whole number from 1 to 1000000000000, not '0'"),
    ({"level": 10}, "bad_value", "level", "level must be a whole number from 0 to 9 or all, not '10'"),
    ({"level": None}, "needs_field", "level",
     "a run reports a level, a criterion of one's own (cutoff) or rules (rules); none is given"),
    ({"difference_cutoff": 7}, "needs_field", "difference_cutoff", "difference_cutoff needs cutoff"),
    ({"repair_limit": 0.3}, "needs_field", "repair_limit", "repair_limit needs repair: the limit is that of the repair"),
    ({"threads": 65}, "bad_value", "threads", "threads must be a whole number from 1 to 64, not '65'"),
    ({"seeds": (0, 1)}, "bad_value", "seeds",
     "seeds must be two whole numbers, the first from 1 to 2147483562 and the second from 1 to 2147483398, not '0,1'"),
])
def test_what_does_not_hold_is_refused_in_the_librarys_words(R, fields, code, field, message):
    with pytest.raises(tessaline.TessalineError) as refused:
        tessaline.base_rates(R, **fields)
    assert (str(refused.value), refused.value.code, refused.value.field) == (message, code, field)


def test_a_matrix_is_a_dataframe_an_array_or_rows(R):
    by_frame = tessaline.base_rates(R, trials=TRIALS)
    by_array = tessaline.base_rates(R.to_numpy(), trials=TRIALS)
    by_rows = tessaline.base_rates(R.to_numpy().tolist(), trials=TRIALS)
    pd.testing.assert_frame_equal(by_array, by_frame)
    pd.testing.assert_frame_equal(by_rows, by_frame)
    with pytest.raises(tessaline.TessalineError, match="the diagonal value must be 1, not '0.9'"):
        tessaline.base_rates(np.array([[1, 0.5], [0.5, 0.9]]))
    with pytest.raises(tessaline.TessalineError, match="expected 2 x 2 = 4 values, row by row, not 6"):
        tessaline.base_rates(np.array([[1, 0.5, 0], [0.5, 1, 0]]))
    with pytest.raises(tessaline.TessalineError, match="R must be a correlation matrix"):
        tessaline.base_rates([["a", "b"], ["c", "d"]])


def test_the_table_and_its_attributes(R):
    rates = tessaline.base_rates(R, level="all", trials=TRIALS)
    assert list(rates.columns) == ["criterion", "level", "percentile", "low_cutoff", "two_tailed_cutoff",
                                   "population", "measure", "j", "count", "percent", "se", "ci_low", "ci_high"]
    assert str(rates["level"].dtype) == "Int64" and str(rates["count"].dtype) == "int64"
    assert sorted(rates["level"].unique().tolist()) == list(range(10))
    assert rates.attrs["version"] == tessaline.__version__
    assert rates.attrs["trials"] == TRIALS
    assert rates.attrs["seeds"] == (897183450, 1841323562)
    pd.testing.assert_frame_equal(rates.attrs["matrix"], R)
    assert rates.attrs["repair"] is None
    assert rates.attrs["report"].count("Tessaline.EXE:") == 10


def test_a_refused_matrix_offers_its_repair_and_a_repair_taken_warns(R):
    given = tessaline.read_battery(NOT_POSITIVE_DEFINITE)
    with pytest.raises(tessaline.TessalineError) as refused:
        tessaline.base_rates(given, trials=TRIALS)
    assert refused.value.code == "not_positive_definite"
    assert "cannot all hold together" in str(refused.value)
    nearest = tessaline.nearest_correlation(given)
    pd.testing.assert_frame_equal(refused.value.repair.matrix, nearest.matrix)
    pd.testing.assert_frame_equal(refused.value.repair.changes, nearest.changes)

    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        rates = tessaline.base_rates(given, repair=True, repair_limit=0.2, trials=TRIALS)
    assert [w.message.code for w in caught] == ["repair_taken", "repair_large_change"]
    assert all(isinstance(w.message, tessaline.TessalineWarning) for w in caught)
    pd.testing.assert_frame_equal(rates.attrs["matrix"], nearest.matrix)
    pd.testing.assert_frame_equal(rates.attrs["repair"].changes, nearest.changes)


def test_the_nearest_valid_correlation_matrix_and_the_cells_it_changes(R):
    given = tessaline.read_battery(NOT_POSITIVE_DEFINITE)
    nearest = tessaline.nearest_correlation(given)
    assert nearest.needed and nearest.found
    assert nearest.smallest_eigenvalue < 0 < nearest.repaired_smallest_eigenvalue
    changed = [(row, column) for row in range(2, 4) for column in range(1, row)
               if nearest.matrix.iat[row - 1, column - 1] != given.iat[row - 1, column - 1]]
    assert list(zip(nearest.changes["row"], nearest.changes["column"])) == changed
    assert nearest.changes["row_test"].tolist() == [given.index[row - 1] for row, _ in changed]
    assert nearest.changes["repaired"].tolist() == [nearest.matrix.iat[r - 1, c - 1] for r, c in changed]
    assert str(nearest).startswith("The nearest valid correlation matrix changes 3 correlations")

    fine = tessaline.nearest_correlation(R)
    assert not fine.needed and fine.changes.empty
    pd.testing.assert_frame_equal(fine.matrix, R)


def test_tests_chosen_from_a_larger_matrix_are_named_in_the_report():
    chosen = tessaline.read_battery(BATTERY25, tests=["comprehension", "Vocabulary", "Information"])
    assert list(chosen.columns) == ["Comprehension", "Vocabulary", "Information"]
    assert chosen.attrs["tests_chosen"]["tests"] == [4, 1, 3]
    pd.testing.assert_frame_equal(chosen, tessaline.read_battery(BATTERY25, tests=[4, 1, 3]))
    note = "The battery's tests, chosen from the matrix's 25: Comprehension (4), Vocabulary (1), Information (3)"
    assert note in tessaline.base_rates(chosen, trials=1000).attrs["report"]
    # A reordering is no longer the choice read.
    reordered = chosen.loc[["Vocabulary", "Comprehension", "Information"], ["Vocabulary", "Comprehension", "Information"]]
    assert note not in tessaline.base_rates(reordered, trials=1000).attrs["report"]


def test_the_readers_refuse_with_the_programs_words(short_path):
    missing = short_path / "none.txt"
    with pytest.raises(tessaline.TessalineError) as refused:
        tessaline.read_battery(missing)
    assert (refused.value.code, str(refused.value)) == (
        "cannot_read_file", f"{missing}: cannot open the file: No such file or directory")
    bad = short_path / "bad.txt"
    bad.write_text("1\n0.5 1\n0.2 x 1\n")
    with pytest.raises(tessaline.TessalineError) as refused:
        tessaline.read_battery(bad)
    assert (refused.value.code, refused.value.line) == ("bad_matrix", 3)
    assert "row 3, column 2: 'x' is not a number" in str(refused.value)
    with pytest.raises(tessaline.TessalineError) as refused:
        tessaline.read_battery(BATTERY25)
    assert refused.value.code == "battery_too_large"
    batteries = source("tests/data/batteries")
    text = tessaline.read_battery(batteries / "battery10-quoted.csv")
    for workbook in ("battery10.xlsx", "battery10.ods"):
        try:
            pd.testing.assert_frame_equal(tessaline.read_battery(batteries / workbook), text)
        except tessaline.TessalineError as error:
            assert "reads no spreadsheets" in str(error)


def test_a_profile_from_a_series_a_list_or_a_row(R):
    names = ["Vocabulary", "Digit Span", "Coding", "Symbol Search"]
    named = tessaline.profile(pd.Series([38, 31, 62, 45], index=names), R, scale="T", trials=TRIALS)
    listed = tessaline.profile(["38", "31", "62", "45"], R, scale="T", names=names, trials=TRIALS)
    row = tessaline.profile(pd.DataFrame([[38, 31, 62, 45]], columns=names), R, scale="T", trials=TRIALS)
    for other in (listed, row):
        pd.testing.assert_frame_equal(other.tests, named.tests)
        pd.testing.assert_frame_equal(other.counts, named.counts)
    assert named.tests["score"].tolist() == ["38", "31", "62", "45"]
    assert named.tests["low"].tolist() == [False, True, False, False]
    assert named.counts[named.counts["condition"] == "level"]["count"].tolist() == [1, 2, 2]
    assert "HOW COMMON IS THIS PROFILE?" in str(named)
    with pytest.raises(tessaline.TessalineError) as refused:
        tessaline.profile([1, 2, 38, 4], R, trials=1000)
    assert refused.value.code == "bad_score" and "'38' is implausible" in str(refused.value)
    with pytest.raises(tessaline.TessalineError, match="test 2"):
        tessaline.profile([1, None, 0, 0], R, trials=1000)


def test_the_interpreters_lock_is_released_during_a_run():
    # The library's call alone, its arguments made beforehand: nothing else
    # of this thread runs while it lasts.
    from tessaline import _tessaline
    R = tessaline.read_battery(source("tests/data/golden/k20.txt"))
    arguments = (20, R.to_numpy().ravel().tolist(), [], [], 0,
                 [("trials", ("number", [2e6], [], [False], []))])
    ticks = 0
    done = threading.Event()

    def tick():
        nonlocal ticks
        while not done.wait(0.001):
            ticks += 1

    interval = sys.getswitchinterval()
    # No thread is made to give the lock up: the ticker counts during the
    # call only if the call lets the lock go.
    sys.setswitchinterval(100)
    ticker = threading.Thread(target=tick)
    try:
        ticker.start()
        before = ticks
        result = _tessaline.calculate(*arguments)
        during = ticks - before
    finally:
        done.set()
        ticker.join()
        sys.setswitchinterval(interval)
    assert result["ok"]
    assert during > 0


def test_runs_on_four_threads_at_once_give_each_ones_numbers(R):
    requests = [dict(level=level, seeds=(1000 + n, 2000 + n), trials=TRIALS) for n, level in enumerate([0, 5, 9, "all"] * 3)]
    alone = [tessaline.base_rates(R, **request) for request in requests]
    together = [None] * len(requests)

    def work(n):
        for m in range(n, len(requests), 4):
            together[m] = tessaline.base_rates(R, **requests[m])

    threads = [threading.Thread(target=work, args=(n,)) for n in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for one, other in zip(alone, together):
        pd.testing.assert_frame_equal(one, other)


def test_profile_takes_the_further_keywords_of_base_rates_and_only_those(R):
    under = tessaline.profile([38, 31, 62, 45], R, scale="T", cutoff=9, metric="T", trials=TRIALS)
    assert under.counts["condition"].tolist()[::3] == ["level", "criterion", "metric"]
    assert under.counts["level"].tolist()[::3] == [5, pd.NA, 5]
    with pytest.raises(TypeError, match="'cutof'"):
        tessaline.profile([38, 31, 62, 45], R, scale="T", cutof=9)
