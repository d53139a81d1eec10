"""Base rates of abnormal scores on test batteries.

When a patient or research participant takes a battery of standardized tests,
some low scores, some large deviations from their own mean and some large
differences between pairs of tests are to be expected even in healthy people:
the more tests, the more chances. For a battery of 2 to 20 tests whose
correlations are known and a criterion of abnormality, tessaline estimates the
percentage of the normal population that shows j or more abnormally low
scores, abnormally large deviations and abnormally large pairwise
differences, by simulating one million individuals from fixed seeds.

The package calls the library of the program Tessaline: its numbers are those
of ``tessaline-cli`` to the last digit, on every machine and whatever the
number of threads, and its messages are the program's.

- :func:`read_battery` reads a correlation matrix from a file in any layout
  the program reads.
- :func:`base_rates` estimates the base rates as a DataFrame.
- :func:`profile` finds which of one person's scores are abnormal and how
  common their profile is.
- :func:`nearest_correlation` gives the nearest valid correlation matrix to
  one that cannot be simulated, and what it changes.

A refusal raises :class:`TessalineError` (a :class:`ValueError`) with the
program's message, its ``code`` and ``field``. A calculation releases the
global interpreter lock while it runs.
"""

from __future__ import annotations

import inspect
import math
import numbers
import os
import warnings
from dataclasses import dataclass, field
from typing import Any, Mapping, Optional, Sequence, Tuple, Union

import numpy as np
import pandas as pd

from . import _tessaline

__all__ = [
    "read_battery",
    "base_rates",
    "profile",
    "nearest_correlation",
    "Profile",
    "Repair",
    "TessalineError",
    "TessalineWarning",
    "__version__",
]

__version__: str = _tessaline.version()

Matrix = Union[pd.DataFrame, np.ndarray, Sequence[Sequence[float]]]
"""A correlation matrix: a DataFrame (the tests' names its columns), a 2-D
array, or a list of rows."""


class TessalineError(ValueError):
    """A refusal: the program's message, with its stable ``code`` (such as
    ``"bad_value"`` or ``"not_positive_definite"``) and the ``field`` it
    concerns (``"trials"``, ``"battery"``, ...). ``errors`` holds every
    message of the refusal as ``(code, field, message)``; for a matrix the
    simulation refuses, ``repair`` holds the repair it offers."""

    def __init__(self, message: str, code: str, field: str, line: int = 0,
                 errors: Sequence[Tuple[str, str, str]] = (), repair: Optional["Repair"] = None) -> None:
        super().__init__(message)
        self.code = code
        self.field = field
        self.line = line
        self.errors = list(errors)
        self.repair = repair


class TessalineWarning(UserWarning):
    """What a run went on despite, such as a repair taken; ``code`` names it
    (``"repair_taken"``, ``"repair_large_change"``)."""

    def __init__(self, message: str, code: str, field: str) -> None:
        super().__init__(message)
        self.code = code
        self.field = field


@dataclass(frozen=True)
class Repair:
    """The nearest valid correlation matrix to one the simulation refuses.

    ``needed``: whether the matrix given is refused as it is; ``found``:
    whether a valid matrix was found; ``matrix``: the matrix to use (the
    repaired one when found, else the one given); ``changes``: the
    correlations below the diagonal it changes (``row``, ``column``, the
    tests' names ``row_test`` and ``column_test`` where the matrix names
    them, the value ``given`` and the value ``repaired``); the smallest
    eigenvalue of the matrix given and of the repaired one; the largest
    change and where (rows and columns from 1).
    """

    needed: bool
    found: bool
    matrix: pd.DataFrame
    changes: pd.DataFrame
    smallest_eigenvalue: Optional[float]
    repaired_smallest_eigenvalue: Optional[float]
    largest_change: Optional[float]
    row: Optional[int]
    column: Optional[int]

    def __str__(self) -> str:
        if not self.needed:
            return "The matrix is a valid correlation matrix: no repair is needed."
        if not self.found:
            return ("No valid correlation matrix was found near this one; its smallest eigenvalue is "
                    f"{self.smallest_eigenvalue:g}.")
        count = len(self.changes)
        return (f"The nearest valid correlation matrix changes {count} correlation{'' if count == 1 else 's'}, "
                f"the largest by {self.largest_change:g} (row {self.row}, column {self.column}); the smallest "
                f"eigenvalue rises from {self.smallest_eigenvalue:g} to {self.repaired_smallest_eigenvalue:g}.\n\n"
                f"{self.changes.to_string(index=False)}\n\n{self.matrix.to_string()}")


@dataclass(frozen=True)
class Profile:
    """One person's profile on a battery.

    ``tests``: one row per test and level (``level``, ``test``, ``name``,
    ``score`` as read, ``z``, ``low``, ``deviation``, ``deviation_abnormal``);
    ``pairs``: one row per pair of tests and level (``level``, ``test``,
    ``name``, ``other_test``, ``other_name``, ``difference``,
    ``difference_abnormal``); ``counts``: the counts of abnormal scores
    (``measure`` ``"low"``, ``"deviation"``, ``"difference"``) and
    ``percent``, the percentage of the population with that many or more, as
    the report quotes them: under ``condition`` ``"level"`` at each level,
    then ``"criterion"`` (under the criterion of ``cutoff``), ``"ability"``
    and ``"metric"``, each at the first ``level`` (missing under the
    criterion);
    ``scale``: the scores' scale; ``rates``: the run's base rates, as
    :func:`base_rates` gives them; ``report``: the profile's section of the
    report, which ``str()`` gives.
    """

    tests: pd.DataFrame
    pairs: pd.DataFrame
    counts: pd.DataFrame
    scale: str
    rates: pd.DataFrame = field(repr=False)
    report: str = field(repr=False)

    def __str__(self) -> str:
        return self.report


def read_battery(path: Union[str, "os.PathLike[str]"], tests: Optional[Sequence[Union[str, int]]] = None,
                 sheet: Optional[str] = None) -> pd.DataFrame:
    """Reads a battery's correlation matrix from a file, as ``tessaline-cli``
    reads its matrix file.

    The file is a text in any layout (the lower or upper triangle with or
    without its diagonal, or the full square), with an optional title line
    and the tests' names, a table copied from a PDF, CSV, or, where the
    package was built with the spreadsheet reader, the first sheet (or
    ``sheet``) of an .xlsx or .ods workbook. Up to 60 tests are read.

    Args:
        path: the file's name.
        tests: the battery's tests when the matrix holds more: their names
            (letter case aside where that leaves one) or numbers (from 1), 2
            to 20 of them, in the battery's order. Without it the matrix must
            hold 2 to 20 tests.
        sheet: the sheet of a workbook; the first without it.

    Returns:
        A k x k DataFrame, index and columns the tests' names (1 to k when
        the file names none). Tests chosen from a larger matrix are kept in
        ``attrs["tests_chosen"]`` (their numbers there, the number of its
        tests, their names), which :func:`base_rates` names in its report as
        ``tessaline-cli --tests`` does.

    Raises:
        TessalineError: the file cannot be read or holds no valid matrix
            (code ``cannot_read_file``, ``bad_matrix``, ``battery_too_large``
            or ``bad_test_choice``); the message names the line and cell.
    """
    result = _tessaline.read_battery(os.fsdecode(os.fspath(path)), _value("tests", tests),
                                     "" if sheet is None else str(sheet))
    if not result["ok"]:
        raise _refusal(result)
    return _battery_frame(result["battery"])


def base_rates(R: Matrix, *, level: Union[int, str, None] = 5, cutoff: Union[float, str, None] = None,
               at_or_below: bool = False, difference_cutoff: Union[float, str, None] = None,
               weaknesses_only: bool = False, rules: Optional[Sequence[str]] = None,
               ability: Optional[float] = None, ability_band: Optional[Tuple[float, float]] = None,
               ability_correlations: Optional[Sequence[float]] = None, ability_scale: str = "z",
               trials: int = 1_000_000, threads: Optional[int] = None, repair: bool = False,
               repair_limit: float = 0.1, seeds: Optional[Tuple[int, int]] = None,
               notes: Optional[Sequence[str]] = None, metric: Optional[str] = None,
               domains: Optional[Mapping[str, Sequence[Union[str, int]]]] = None, normative_n: Optional[int] = None,
               norms_from_sample: bool = False) -> pd.DataFrame:
    """Estimates the base rates of abnormal scores on a battery.

    The program's seeded Monte Carlo simulation gives the percentage of the
    normal population with j or more abnormally low scores, abnormally large
    deviations from their own mean and abnormally large pairwise differences:
    the numbers of ``tessaline-cli --format long``, to the last digit.

    Args:
        R: the correlation matrix of 2 to 20 tests, symmetric (its halves may
            differ by rounding, at most 0.0005; the lower one is used) with a
            diagonal of 1; the tests' names from a DataFrame's columns.
        level: the level of abnormality, 0 to 9: below the 25th percentile
            (0), the 15.87th (1 SD, 1), the 15th (2), the 10th (3), the 6.6th
            (1.5 SDs, 4), the 5th (5), the 2.5th (6), the 2.28th (2 SDs, 7),
            the 2nd (8), the 1st (9); ``"all"`` for the ten from one pass;
            None for the criterion of ``cutoff`` or the ``rules`` alone.
        cutoff: a criterion of one's own, counted beside the level in the same
            pass: a percentile strictly between 0 and 50 (9), ``"z:-1.5"``,
            or ``"exceptionally-low"``, ``"below-average"``,
            ``"low-average"``.
        at_or_below: count a score at the cut-off as abnormal too.
        difference_cutoff: the deviations' and differences' own percentile
            (7) or ``"z:2.5"``.
        weaknesses_only: count only deviations and differences in the low
            direction.
        rules: up to 8 rules ``"J:P"`` (J or more scores below the Pth
            percentile), ``"J:P:deviations"``, ``"J:P:differences"``.
        ability: the ability the rates are also given for, on
            ``ability_scale``.
        ability_band: or an inclusive band of it, ``(70, 79)``.
        ability_correlations: how the ability measure correlates with each
            test (k values).
        ability_scale: ``"z"`` or ``"index"`` (mean 100, SD 15).
        trials: the individuals simulated, 1 to 10**12.
        threads: the threads of the simulation, 1 to 64; None for every core.
            The numbers do not depend on it.
        repair: run a matrix that is not positive definite as the nearest
            valid correlation matrix when it changes no correlation by more
            than ``repair_limit``; without it such a matrix is refused with
            the repair offered.
        repair_limit: the largest change ``repair`` accepts, above 0, at most 2.
        seeds: the random generator's two seeds, 1 to 2147483562 and 1 to
            2147483398; None for the program's (897183450, 1841323562).
        notes: lines printed at the top of the report.
        metric: beside the base rates, the same individuals counted on the
            scores' own metric: ``"T"``, ``"index"`` or ``"scaled"``, each
            score reported as a whole score; ``"z"`` or None leaves it out.
            Its rows have ``population`` ``"metric"``.
        domains: the battery's domains, for rules ``"J:P:any-domain"`` and
            ``"J:P:domain=NAME"``: each domain's name and its tests by name or
            number, ``{"Verbal": ["Vocabulary", "Similarities"], "Speed": [7, 8]}``.
        normative_n: the size of the normative sample the matrix was
            estimated from: adds to each base rate of the levels and the
            criterion a 95 % interval that reflects the matrix's sampling
            uncertainty, the columns ``normative_low`` and ``normative_high``.
        norms_from_sample: with ``normative_n``: the tests' means and SDs were
            normed on the same sample.

    Returns:
        A DataFrame, one row per percentage, with the columns of
        ``tessaline-cli --format long``: ``criterion`` (``"level"``,
        ``"custom"`` or ``"rules"``), ``level``, ``percentile``,
        ``low_cutoff``, ``two_tailed_cutoff``, ``population`` (``"all"`` or
        ``"given_ability"``), ``measure`` (``"low"``, ``"deviation"``,
        ``"difference"`` or ``"rules"``), ``j``, ``count``, ``percent``,
        ``se`` (its Monte Carlo standard error), ``ci_low``, ``ci_high`` (its
        95 % Wilson interval); with ``normative_n``, ``normative_low`` and
        ``normative_high``; missing where a row has no value. Its
        ``attrs``: ``version``, ``trials``, ``seeds``, ``matrix`` (the matrix
        simulated, after a repair the repaired one), ``repair`` (a
        :class:`Repair`, or None) and ``report``, the report as the program
        writes it.

    Raises:
        TessalineError: a request that does not hold, with the program's
            message naming the argument (``"trials must be a whole number
            from 1 to 1000000000000, not '0'"``); code
            ``not_positive_definite`` for a matrix the simulation refuses,
            its ``repair`` the repair offered.

    Warns:
        TessalineWarning: the run used the repaired matrix.
    """
    fields = {name: value for name, value in locals().items() if name != "R"}
    return _rates_frame(_calculate(R, fields))


def profile(scores: Union[Sequence[Union[float, str]], pd.Series, pd.DataFrame], R: Matrix, *,
            scale: Union[str, Sequence[str]] = "z", level: Union[int, str] = 5,
            names: Optional[Sequence[str]] = None, trials: int = 1_000_000, threads: Optional[int] = None,
            seeds: Optional[Tuple[int, int]] = None, repair: bool = False, repair_limit: float = 0.1,
            **further: Any) -> Profile:
    """The profile of one person: which scores are abnormally low, which
    deviate abnormally from the person's own mean, which pairs differ
    abnormally, and how common each count is, counted as the simulation
    counts its individuals: the profile ``tessaline-cli --scores`` adds.

    Args:
        scores: the person's k scores in the battery's order: numbers, texts
            as typed (``"33.55"``), a Series (its index the tests' names) or a
            DataFrame of one row; None or NaN for a missing one, which is
            refused naming it.
        R: the battery's correlation matrix, as :func:`base_rates` takes it.
        scale: ``"z"``, ``"T"`` (mean 50, SD 10), ``"index"`` (100, 15),
            ``"scaled"`` (10, 3) or ``"percentile"`` (ranks strictly between 0
            and 100); or k scales, one for each score.
        level: the level of abnormality, 0 to 9, or ``"all"``.
        names: the tests' names for the profile; by default the names of
            ``scores``, else those of ``R``.
        trials, threads, seeds, repair, repair_limit: as for
            :func:`base_rates`.
        further: further keywords of :func:`base_rates`: a criterion of one's
            own (``cutoff``, ...), an ability, the scores' own ``metric``; the
            profile is then also counted under each (without a level,
            ``level=None``, under the criterion alone).

    Returns:
        A :class:`Profile`.

    Raises:
        TessalineError: as :func:`base_rates`; a score that gives no z is
            refused naming the test (code ``bad_score``).
    """
    if isinstance(scores, pd.DataFrame):
        if len(scores) != 1:
            raise TessalineError(f"scores must be one person's: a sequence, or a DataFrame of one row, "
                                 f"not {len(scores)} rows", "bad_value", "scores")
        scores = scores.iloc[0]
    if isinstance(scores, pd.Series):
        if names is None and all(isinstance(name, str) for name in scores.index):
            names = list(scores.index)
        scores = list(scores)
    known = [name for name in inspect.signature(base_rates).parameters
             if name not in inspect.signature(profile).parameters]
    unknown = [name for name in further if name not in known]
    if unknown:
        raise TypeError(f"profile() got unexpected keyword arguments {', '.join(map(repr, unknown))}; it takes "
                        f"further keywords of base_rates(): {', '.join(known)}")
    fields = {name: value for name, value in locals().items() if name in inspect.signature(profile).parameters
              and name not in ("R", "further")}
    fields.update(further)
    result = _calculate(R, fields)
    given = result["profile"]
    rows = pd.DataFrame(given["rows"], columns=["level", "row", "test", "name", "other_test", "other_name", "z",
                                                "low", "deviation", "deviation_abnormal", "difference",
                                                "difference_abnormal"])
    summaries = given["summaries"]
    tests = rows[rows["row"] == "test"][["level", "test", "name", "z", "low", "deviation", "deviation_abnormal"]]
    tests.insert(3, "score", (list(given["scores"]) * len(tests))[:len(tests)])
    tests = tests.astype({"low": bool, "deviation_abnormal": bool, "z": float, "deviation": float})
    pairs = rows[rows["row"] == "pair"][["level", "test", "name", "other_test", "other_name", "difference",
                                         "difference_abnormal"]]
    pairs = pairs.astype({"other_test": "int64", "difference": float, "difference_abnormal": bool})
    counts = pd.DataFrame(
        [(s[0], s[1], measure, s[3 + n], s[6 + n]) for s in summaries
         for n, measure in enumerate(("low", "deviation", "difference"))],
        columns=["condition", "level", "measure", "count", "percent"]).astype({"level": "Int64"})
    return Profile(tests=tests.reset_index(drop=True), pairs=pairs.reset_index(drop=True), counts=counts,
                   scale=summaries[0][2], rates=_rates_frame(result), report=given["report"])


def nearest_correlation(R: Matrix) -> Repair:
    """The nearest valid correlation matrix, the repair the program offers.

    A published matrix rounded to two decimals is often not positive
    definite: its correlations cannot all hold together in one population,
    and no base rates can be simulated from it. This gives the nearest valid
    correlation matrix (Higham's method, every eigenvalue kept at 0.05 or
    more, rounded to three decimals and checked to run) and what it changes; ``base_rates(R, repair=True)`` runs
    it when no correlation changes by more than its ``repair_limit``.

    Args:
        R: a correlation matrix, as :func:`base_rates` takes it.

    Returns:
        A :class:`Repair`.

    Raises:
        TessalineError: a matrix that does not hold (code ``bad_value``).
    """
    k, matrix, names, _, _ = _battery_of(R)
    result = _tessaline.nearest(k, matrix, names)
    if not result["ok"]:
        raise _refusal(result)
    return _repair(result["repair"], result["needed"], _battery_frame(result["battery"]))


# ---- between Python and the library ----

def _value(name: str, value: Any) -> Tuple[str, list, list, list, list]:
    """A value as the library's fields take it: its kind, elements, which
    are missing, and each element's group (a dict's key)."""
    if value is None:
        return ("null", [], [], [], [])
    if isinstance(value, Mapping):
        parts = [(str(key), _value(name, part)) for key, part in value.items()]
        kinds = {part[0] for _, part in parts} - {"null"}
        if len(kinds) > 1:
            raise TessalineError(f"{name} must hold one kind of values, not a mixture of them", "bad_value", name)
        return (kinds.pop() if kinds else "null", [x for _, part in parts for x in part[1]],
                [x for _, part in parts for x in part[2]], [x for _, part in parts for x in part[3]],
                [key for key, part in parts for _ in range(max(len(part[1]), len(part[2])))])
    if isinstance(value, (str, bool, np.bool_, numbers.Number)):
        items = [value]
    elif isinstance(value, (list, tuple, np.ndarray, pd.Series, pd.Index)):
        items = list(np.asarray(value, dtype=object).ravel()) if isinstance(value, np.ndarray) else list(value)
    else:
        raise TessalineError(f"{name} must be a value or a sequence of values, not a {type(value).__name__}",
                             "bad_value", name)
    missing = [item is None or item is pd.NA for item in items]
    present = [item for item, gone in zip(items, missing) if not gone]
    if present and all(isinstance(item, (bool, np.bool_)) for item in present):
        return ("logical", [1.0 if item and not gone else 0.0 for item, gone in zip(items, missing)], [], missing, [])
    if present and all(isinstance(item, str) for item in present):
        return ("text", [], ["" if gone else item for item, gone in zip(items, missing)], missing, [])
    if any(isinstance(item, str) for item in present) and all(
            isinstance(item, str) or isinstance(item, numbers.Integral) and not isinstance(item, (bool, np.bool_))
            for item in present):
        # Tests by name and by number: each number as its text.
        return ("text", [], ["" if gone else str(item) for item, gone in zip(items, missing)], missing, [])
    if all(isinstance(item, numbers.Number) and not isinstance(item, (bool, np.bool_)) for item in present):
        return ("number", [math.nan if gone else float(item) for item, gone in zip(items, missing)], [], missing, [])
    raise TessalineError(f"{name} must be numbers, texts or logical values, not a mixture of them", "bad_value", name)


def _battery_of(R: Matrix) -> Tuple[int, list, list, list, int]:
    """R as the library takes it: k, the values row by row, the names, the
    tests chosen from a larger matrix and how many it holds."""
    names: list = []
    chosen: list = []
    of = 0
    if isinstance(R, pd.DataFrame):
        if all(isinstance(name, str) for name in R.columns):
            names = list(R.columns)
        kept = R.attrs.get("tests_chosen")
        # A part or a reordering of the matrix read is no longer its choice.
        if isinstance(kept, dict) and kept.get("names") == list(R.columns) and list(R.index) == list(R.columns):
            chosen, of = list(kept["tests"]), int(kept["of"])
        values = R.to_numpy()
    else:
        values = np.asarray(R)
    if values.ndim != 2 or not (np.issubdtype(values.dtype, np.number) or values.dtype == bool):
        raise TessalineError("R must be a correlation matrix: a DataFrame, a 2-D array or a list of rows, "
                             "of numbers", "bad_value", "battery")
    return int(values.shape[0]), [float(v) for v in values.astype(float).ravel()], names, chosen, of


def _battery_frame(battery: dict) -> pd.DataFrame:
    k = battery["k"]
    labels = list(battery["names"]) if battery["names"] else list(range(1, k + 1))
    frame = pd.DataFrame(np.array(battery["matrix"], dtype=float).reshape(k, k), index=labels, columns=labels)
    if battery["tests_chosen"]:
        frame.attrs["tests_chosen"] = {"tests": list(battery["tests_chosen"]), "of": battery["tests_of"],
                                       "names": labels}
    return frame


def _calculate(R: Matrix, fields: dict) -> dict:
    k, matrix, names, chosen, of = _battery_of(R)
    result = _tessaline.calculate(k, matrix, names, chosen, of,
                                  [(name, _value(name, value)) for name, value in fields.items()])
    if not result["ok"]:
        raise _refusal(result)
    for code, field_name, message in result["warnings"]:
        warnings.warn(TessalineWarning(message, code, field_name), stacklevel=3)
    return result


_RATE_COLUMNS = ["criterion", "level", "percentile", "low_cutoff", "two_tailed_cutoff", "population", "measure",
                 "j", "count", "percent", "se", "ci_low", "ci_high", "normative_low", "normative_high"]


def _rates_frame(result: dict) -> pd.DataFrame:
    frame = pd.DataFrame(result["rates"], columns=_RATE_COLUMNS)
    frame = frame.astype({"level": "Int64", "j": "Int64", "count": "int64", "percentile": float, "low_cutoff": float,
                          "two_tailed_cutoff": float, "percent": float, "se": float, "ci_low": float,
                          "ci_high": float, "normative_low": float, "normative_high": float})
    # The normative interval's columns, as the long table has them, only in a
    # run given the normative sample's size.
    if not result["normative"]:
        frame = frame.drop(columns=["normative_low", "normative_high"])
    matrix = _battery_frame(result["battery"])
    frame.attrs["version"] = result["version"]
    frame.attrs["trials"] = result["trials"]
    frame.attrs["seeds"] = tuple(result["seeds"])
    frame.attrs["matrix"] = matrix
    frame.attrs["repair"] = _repair(result["repair"], True, matrix) if "repair" in result else None
    frame.attrs["report"] = result["report"]
    return frame


def _repair(repair: dict, needed: bool, matrix: pd.DataFrame) -> Repair:
    changes = pd.DataFrame(repair["changes"], columns=["row", "column", "given", "repaired"])
    changes = changes.astype({"row": "int64", "column": "int64", "given": float, "repaired": float})
    if all(isinstance(name, str) for name in matrix.columns):
        names = list(matrix.columns)
        changes.insert(2, "row_test", [names[row - 1] for row in changes["row"]])
        changes.insert(3, "column_test", [names[column - 1] for column in changes["column"]])
    found = bool(repair["found"])
    return Repair(needed=needed, found=found, matrix=matrix, changes=changes,
                  smallest_eigenvalue=repair["smallest_eigenvalue"] if needed else None,
                  repaired_smallest_eigenvalue=repair["repaired_smallest_eigenvalue"] if found else None,
                  largest_change=repair["largest_change"] if found else None,
                  row=repair["row"] if found else None, column=repair["column"] if found else None)


def _refusal(result: dict) -> TessalineError:
    """The exception of a refusal: the library's first message, as
    tessaline-cli shows it, with every message and the repair offered."""
    if "code" in result:
        return TessalineError(result["message"], result["code"], result["field"], result.get("line", 0))
    errors = [tuple(error) for error in result["errors"]]
    offer = None
    if "repair" in result:
        battery = dict(result["battery"])
        if result["repair"]["found"]:
            battery["matrix"] = result["repair"]["matrix"]
        battery["tests_chosen"] = []
        offer = _repair(result["repair"], True, _battery_frame(battery))
    code, field_name, message = errors[0]
    return TessalineError(message, code, field_name, errors=errors, repair=offer)
