#!/usr/bin/env python3
"""Writes the fixtures of one battery in every form a clinician holds it.

A one-factor battery of 25 tests (r = a_i * a_j, rounded to two decimals,
so every subset is positive definite), and ten of its tests as they are
typed, as a spreadsheet's CSV with quoted names, and as a PDF's table
copied as text. Run from this folder: python3 make_fixtures.py
"""
NAMES = ["Vocabulary", "Similarities", "Information", "Comprehension", "Block Design", "Matrix Reasoning",
         "Visual Puzzles", "Figure Weights", "Picture Completion", "Digit Span, forward", "Arithmetic",
         "Letter-Number Sequencing", "Coding", "Symbol Search", "Cancellation", "Logical Memory I",
         "Logical Memory II", "Verbal Paired Associates I", "Verbal Paired Associates II", "Designs I", "Designs II",
         "Visual Reproduction I", "Visual Reproduction II", "Trail Making A", "Trail Making B"]
# Loadings; Trail Making (times) load negatively.
LOADINGS = [0.5 + 0.3 * ((i * 7) % 11) / 10 for i in range(1, 26)]
LOADINGS[23] = -LOADINGS[23]
LOADINGS[24] = -LOADINGS[24]
# The ten tests of the battery, by their numbers (from 1) in the 25.
CHOSEN = [1, 2, 5, 6, 10, 11, 13, 14, 16, 25]


def r(i, j):
    """The correlation of tests i and j (from 1) as two-decimal text."""
    hundredths = round(LOADINGS[i - 1] * LOADINGS[j - 1] * 100)
    return ("-" if hundredths < 0 else "") + "0.%02d" % abs(hundredths)


def csv_field(text):
    return '"' + text.replace('"', '""') + '"'


def write(name, text):
    with open(name, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def main():
    # All 25, tab separated, names in the first column, lower triangle.
    lines = ["Intercorrelations of the 25 tests"]
    for i in range(1, 26):
        lines.append("\t".join([NAMES[i - 1]] + [r(i, j) for j in range(1, i)] + ["1"]))
    write("battery25.txt", "\n".join(lines) + "\n")

    # The ten, typed: a lower triangle with its diagonal.
    lines = []
    for a, i in enumerate(CHOSEN):
        lines.append(" ".join([r(i, j) for j in CHOSEN[:a]] + ["1"]))
    write("battery10.txt", "\n".join(lines) + "\n")

    # The ten as a spreadsheet saves CSV: every label quoted, full matrix.
    lines = [",".join(['""'] + [csv_field(NAMES[i - 1]) for i in CHOSEN])]
    for i in CHOSEN:
        lines.append(",".join([csv_field(NAMES[i - 1])] + ["1" if i == j else r(i, j) for j in CHOSEN]))
    write("battery10-quoted.csv", "\r\n".join(lines) + "\r\n")

    # The ten as a PDF's table copied as text: numbered names, an em dash on
    # the diagonal, the Unicode minus, leading-point decimals, a footnote mark
    # on the correlations above .60, non-breaking and thin spaces.
    lines = ["Table 3. Intercorrelations of the ten subtests"]
    for a, i in enumerate(CHOSEN):
        cells = []
        for j in CHOSEN[:a]:
            text = r(i, j).replace("0.", ".").replace("-", "\u2212")
            if abs(float(r(i, j))) > 0.60:
                text += "*"
            cells.append(text)
        name = "%d. %s" % (a + 1, NAMES[i - 1].replace(", forward", ""))
        lines.append(name + "\u00a0" + "\u2009".join(cells + ["\u2014"]))
    write("battery10-pdf.txt", "\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
