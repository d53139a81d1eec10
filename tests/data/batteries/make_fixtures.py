#!/usr/bin/env python3
"""Writes the fixtures of one battery in every form a clinician holds it.

A one-factor battery of 25 tests (r = a_i * a_j, rounded to two decimals,
so every subset is positive definite), and ten of its tests as they are
typed, as a spreadsheet's CSV with quoted names, as a PDF's table copied
as text, and as .xlsx and .ods workbooks (written here with zipfile, as the
spreadsheet programs lay them out, small enough to read by eye); and the ten
in workbooks whose first sheet is hidden, holding another matrix, while the
active sheet, after a visible sheet of notes, holds the battery. Run from
this folder: python3 make_fixtures.py
"""
import zipfile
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

    write_xlsx("battery10.xlsx")
    write_ods("battery10.ods")
    write_hidden_first_xlsx("battery10-hidden-first.xlsx")
    write_hidden_first_ods("battery10-hidden-first.ods")


def xml_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def write_zip(name, entries):
    """A zip archive with fixed dates, so the bytes do not change between runs."""
    with zipfile.ZipFile(name, "w") as archive:
        for entry, text, method in entries:
            info = zipfile.ZipInfo(entry, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = method
            archive.writestr(info, text.encode("utf-8"))


def column(c):
    letters = ""
    while c:
        c, rest = divmod(c - 1, 26)
        letters = chr(65 + rest) + letters
    return letters


def write_xlsx(name):
    """The ten on the first sheet ("Ten subtests"): a title, the names as shared
    strings (one an inline string), the lower triangle as numbers, one number
    held as text, one given by a formula with its saved value, empty styled
    cells above the diagonal. The 25 on a second sheet ("All 25")."""
    strings = []

    def text_cell(ref, text):
        if text not in strings:
            strings.append(text)
        return '<c r="%s" t="s"><v>%d</v></c>' % (ref, strings.index(text))

    def sheet(rows):
        body = "".join('<row r="%d">%s</row>' % (n, "".join(cells)) for n, cells in rows)
        return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
                '<sheetData>%s</sheetData></worksheet>' % body)

    rows = [(1, [text_cell("A1", "Intercorrelations of the ten subtests")])]
    labels = []
    for a, i in enumerate(CHOSEN):
        ref = column(a + 2) + "2"
        if a == 3:
            labels.append('<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, xml_text(NAMES[i - 1])))
        else:
            labels.append(text_cell(ref, NAMES[i - 1]))
    rows.append((2, labels))
    for a, i in enumerate(CHOSEN):
        row = a + 3
        cells = [text_cell("A%d" % row, NAMES[i - 1])]
        for b, j in enumerate(CHOSEN[:a]):
            ref = column(b + 2) + str(row)
            if (a, b) == (2, 0):
                cells.append(text_cell(ref, r(i, j)))  # a number typed as text
            elif (a, b) == (3, 1):
                cells.append('<c r="%s"><f>0.4+0.05</f><v>%s</v></c>' % (ref, r(i, j)))
            else:
                cells.append('<c r="%s"><v>%s</v></c>' % (ref, r(i, j)))
        cells.append('<c r="%s%d"><v>1</v></c>' % (column(a + 2), row))
        cells += ['<c r="%s%d" s="1"/>' % (column(c + 2), row) for c in range(a + 1, len(CHOSEN))]
        rows.append((row, cells))
    first = sheet(rows)

    rows = [(1, [text_cell("A1", "Intercorrelations of the 25 tests")])]
    for i in range(1, 26):
        cells = [text_cell("A%d" % (i + 1), NAMES[i - 1])]
        cells += ['<c r="%s%d"><v>%s</v></c>' % (column(j + 1), i + 1, r(i, j)) for j in range(1, i)]
        cells.append('<c r="%s%d"><v>1</v></c>' % (column(i + 1), i + 1))
        rows.append((i + 1, cells))
    second = sheet(rows)

    sst = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">%s</sst>'
           % (len(strings), len(strings), "".join("<si><t>%s</t></si>" % xml_text(t) for t in strings)))
    relationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    package = "http://schemas.openxmlformats.org/package/2006/relationships"
    write_zip(name, [
        ("[Content_Types].xml",
         '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
         '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/>'
         '<Override PartName="/xl/workbook.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
         '<Override PartName="/xl/worksheets/sheet1.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
         '<Override PartName="/xl/worksheets/sheet2.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
         '<Override PartName="/xl/sharedStrings.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
         '</Types>', zipfile.ZIP_DEFLATED),
        ("_rels/.rels",
         '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="%s">'
         '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>'
         % (package, relationships), zipfile.ZIP_DEFLATED),
        ("xl/workbook.xml",
         '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
         '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="%s">'
         '<bookViews><workbookView xWindow="240" yWindow="105" windowWidth="14805" windowHeight="8010"/></bookViews>'
         '<sheets><sheet name="Ten subtests" sheetId="1" r:id="rId1"/><sheet name="All 25" sheetId="2" r:id="rId2"/>'
         '</sheets></workbook>' % relationships, zipfile.ZIP_DEFLATED),
        ("xl/_rels/workbook.xml.rels",
         '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="%s">'
         '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
         '<Relationship Id="rId2" Type="%s/worksheet" Target="/xl/worksheets/sheet2.xml"/>'
         '<Relationship Id="rId3" Type="%s/sharedStrings" Target="sharedStrings.xml"/></Relationships>'
         % (package, relationships, relationships, relationships), zipfile.ZIP_DEFLATED),
        ("xl/worksheets/sheet1.xml", first, zipfile.ZIP_DEFLATED),
        ("xl/worksheets/sheet2.xml", second, zipfile.ZIP_DEFLATED),
        ("xl/sharedStrings.xml", sst, zipfile.ZIP_DEFLATED),
    ])


def write_ods(name):
    """The ten as the full square on a sheet named "Ten subtests" after an
    empty first column, as LibreOffice writes it: numbers as office:value, the
    names as paragraphs (one with a text:s run of blanks), a comment on one
    cell, repeated empty cells and rows to the sheet's end."""
    def cell(a, b):
        i, j = CHOSEN[a], CHOSEN[b]
        value = "1" if a == b else r(i, j)
        shown = value.replace("0.", ".") if a != b else "1"
        return ('<table:table-cell office:value-type="float" office:value="%s" calcext:value-type="float">'
                '<text:p>%s</text:p></table:table-cell>' % (value, shown))

    def name_cell(text, note=False):
        paragraph = "<text:p>%s</text:p>" % xml_text(text)
        if text == "Trail Making B":
            paragraph = "<text:p>Trail<text:s/>Making B</text:p>"
        annotation = ("<office:annotation><dc:creator>R.</dc:creator><text:p>from the manual, table 5.1</text:p>"
                      "</office:annotation>") if note else ""
        return '<table:table-cell office:value-type="string">%s%s</table:table-cell>' % (annotation, paragraph)

    empty_cell = '<table:table-cell/>'
    rows = ['<table:table-row>' + empty_cell + empty_cell +
            "".join(name_cell(NAMES[i - 1], a == 0) for a, i in enumerate(CHOSEN)) +
            '<table:table-cell table:number-columns-repeated="1012"/></table:table-row>']
    for a, i in enumerate(CHOSEN):
        rows.append('<table:table-row>' + empty_cell + name_cell(NAMES[i - 1]) +
                    "".join(cell(a, b) for b in range(len(CHOSEN))) +
                    '<table:table-cell table:number-columns-repeated="1012"/></table:table-row>')
    rows.append('<table:table-row table:number-rows-repeated="1048565">'
                '<table:table-cell table:number-columns-repeated="1024"/></table:table-row>')
    content = ('<?xml version="1.0" encoding="UTF-8"?>\n'
               '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
               'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
               'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
               'xmlns:dc="http://purl.org/dc/elements/1.1/" '
               'xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0" '
               'office:version="1.3"><office:body><office:spreadsheet>'
               '<table:table table:name="Ten subtests"><table:table-column table:number-columns-repeated="1024"/>'
               '%s</table:table>'
               '<table:table table:name="Notes"><table:table-row><table:table-cell office:value-type="string">'
               '<text:p>Norms: the 2008 sample</text:p></table:table-cell></table:table-row></table:table>'
               '</office:spreadsheet></office:body></office:document-content>' % "".join(rows))
    manifest = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" '
                'manifest:version="1.3">'
                '<manifest:file-entry manifest:full-path="/" '
                'manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>'
                '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                '</manifest:manifest>')
    write_zip(name, [
        ("mimetype", "application/vnd.oasis.opendocument.spreadsheet", zipfile.ZIP_STORED),
        ("content.xml", content, zipfile.ZIP_DEFLATED),
        ("META-INF/manifest.xml", manifest, zipfile.ZIP_DEFLATED),
    ])


# Another battery's matrix, kept on a hidden sheet: read, it would give 2 tests.
OLD_NORMS = [["Old norms"], ["Vocabulary", "1"], ["Similarities", "0.9", "1"]]


def ten_rows():
    """The ten as a labelled lower triangle: a row of names, then each test's name and its row."""
    rows = [[""] + [NAMES[i - 1] for i in CHOSEN]]
    for a, i in enumerate(CHOSEN):
        rows.append([NAMES[i - 1]] + [r(i, j) for j in CHOSEN[:a]] + ["1"])
    return rows


def is_number(text):
    try:
        float(text)
        return True
    except ValueError:
        return False


def write_hidden_first_xlsx(name):
    """Sheets as Excel writes a workbook after "Hide" and a macro's xlVeryHidden:
    "Old norms" hidden (another matrix), "Scratch" very hidden, "Notes"
    visible, and "Ten subtests" visible and active (workbookView activeTab)."""
    sheets = [("Old norms", "hidden", OLD_NORMS), ("Scratch", "veryHidden", [["1"], ["0.8", "1"]]),
              ("Notes", None, [["Norms: the 2008 sample"]]), ("Ten subtests", None, ten_rows())]
    strings = []

    def cell(ref, text):
        if is_number(text):
            return '<c r="%s"><v>%s</v></c>' % (ref, text)
        if text not in strings:
            strings.append(text)
        return '<c r="%s" t="s"><v>%d</v></c>' % (ref, strings.index(text))

    def sheet_xml(rows, selected):
        body = "".join('<row r="%d">%s</row>' % (n + 1, "".join(cell(column(c + 1) + str(n + 1), text)
                                                                for c, text in enumerate(row) if text))
                       for n, row in enumerate(rows))
        view = '<sheetViews><sheetView %sworkbookViewId="0"/></sheetViews>' % ('tabSelected="1" ' if selected else "")
        return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">%s'
                '<sheetData>%s</sheetData></worksheet>' % (view, body))

    parts = [sheet_xml(rows, n == 3) for n, (_, _, rows) in enumerate(sheets)]
    relationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    package = "http://schemas.openxmlformats.org/package/2006/relationships"
    entries = [
        ("_rels/.rels",
         '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="%s">'
         '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>'
         % (package, relationships), zipfile.ZIP_DEFLATED),
        ("xl/workbook.xml",
         '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
         '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="%s">'
         '<bookViews><workbookView xWindow="240" yWindow="105" windowWidth="14805" windowHeight="8010" '
         'activeTab="3"/></bookViews><sheets>%s</sheets></workbook>'
         % (relationships, "".join('<sheet name="%s" sheetId="%d"%s r:id="rId%d"/>'
                                   % (sheet, n + 1, ' state="%s"' % state if state else "", n + 1)
                                   for n, (sheet, state, _) in enumerate(sheets))), zipfile.ZIP_DEFLATED),
        ("xl/_rels/workbook.xml.rels",
         '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="%s">%s'
         '<Relationship Id="rId9" Type="%s/sharedStrings" Target="sharedStrings.xml"/></Relationships>'
         % (package, "".join('<Relationship Id="rId%d" Type="%s/worksheet" Target="worksheets/sheet%d.xml"/>'
                             % (n + 1, relationships, n + 1) for n in range(len(sheets))), relationships),
         zipfile.ZIP_DEFLATED),
    ]
    entries += [("xl/worksheets/sheet%d.xml" % (n + 1), part, zipfile.ZIP_DEFLATED) for n, part in enumerate(parts)]
    entries.append(("xl/sharedStrings.xml",
                    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                    '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" '
                    'uniqueCount="%d">%s</sst>' % (len(strings), len(strings),
                                                   "".join("<si><t>%s</t></si>" % xml_text(t) for t in strings)),
                    zipfile.ZIP_DEFLATED))
    write_zip(name, entries)


def write_hidden_first_ods(name):
    """The same as LibreOffice writes it: "Old norms" hidden by its table
    style (table:display="false"), "Notes", and "Ten subtests", which
    settings.xml names as the ActiveTable of the first view."""
    def table(sheet, rows, style):
        cells = []
        for row in rows:
            out = []
            for text in row:
                if not text:
                    out.append("<table:table-cell/>")
                elif is_number(text):
                    out.append('<table:table-cell office:value-type="float" office:value="%s" '
                               'calcext:value-type="float"><text:p>%s</text:p></table:table-cell>' % (text, text))
                else:
                    out.append('<table:table-cell office:value-type="string" calcext:value-type="string">'
                               '<text:p>%s</text:p></table:table-cell>' % xml_text(text))
            cells.append("<table:table-row>%s</table:table-row>" % "".join(out))
        return ('<table:table table:name="%s" table:style-name="%s">%s</table:table>'
                % (xml_text(sheet), style, "".join(cells)))

    content = ('<?xml version="1.0" encoding="UTF-8"?>\n'
               '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
               'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
               'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
               'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
               'xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0" '
               'office:version="1.3"><office:automatic-styles>'
               '<style:style style:name="ta1" style:family="table" style:master-page-name="Default">'
               '<style:table-properties table:display="true" style:writing-mode="lr-tb"/></style:style>'
               '<style:style style:name="ta2" style:family="table" style:master-page-name="Default">'
               '<style:table-properties table:display="false" style:writing-mode="lr-tb"/></style:style>'
               '</office:automatic-styles><office:body><office:spreadsheet>%s%s%s'
               '</office:spreadsheet></office:body></office:document-content>'
               % (table("Old norms", OLD_NORMS, "ta2"), table("Notes", [["Norms: the 2008 sample"]], "ta1"),
                  table("Ten subtests", ten_rows(), "ta1")))
    settings = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<office:document-settings xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
                'xmlns:config="urn:oasis:names:tc:opendocument:xmlns:config:1.0" office:version="1.3">'
                '<office:settings><config:config-item-set config:name="ooo:view-settings">'
                '<config:config-item-map-indexed config:name="Views"><config:config-item-map-entry>'
                '<config:config-item config:name="ViewId" config:type="string">view1</config:config-item>'
                '<config:config-item-map-named config:name="Tables">'
                '<config:config-item-map-entry config:name="Ten subtests">'
                '<config:config-item config:name="CursorPositionX" config:type="int">1</config:config-item>'
                '</config:config-item-map-entry></config:config-item-map-named>'
                '<config:config-item config:name="ActiveTable" config:type="string">Ten subtests</config:config-item>'
                '</config:config-item-map-entry></config:config-item-map-indexed></config:config-item-set>'
                '</office:settings></office:document-settings>')
    write_zip(name, [
        ("mimetype", "application/vnd.oasis.opendocument.spreadsheet", zipfile.ZIP_STORED),
        ("content.xml", content, zipfile.ZIP_DEFLATED),
        ("settings.xml", settings, zipfile.ZIP_DEFLATED),
    ])


if __name__ == "__main__":
    main()
