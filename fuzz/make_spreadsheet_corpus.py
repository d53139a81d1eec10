#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_spreadsheet (fuzz/corpus/spreadsheet/):
the battery's .xlsx and .ods fixtures, and hostile or damaged archives, each
small on disk: zip bombs (one entry, and the total), a huge shared-string
table, XML nested deep, entity expansion, a sheet's part missing, a workbook
of no sheets, formulas with and without their saved value, a truncated
archive, a failing check sum, repeated .ods rows past the cells' limit, a
table inside a cell, a zip of something else, an .xls signature.
Run from the repository's top: python3 fuzz/make_spreadsheet_corpus.py
"""
import os
import shutil
import zipfile

OUT = "fuzz/corpus/spreadsheet"
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def write_zip(name, entries):
    path = os.path.join(OUT, name)
    with zipfile.ZipFile(path, "w") as archive:
        for entry, text in entries:
            info = zipfile.ZipInfo(entry, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, text if isinstance(text, bytes) else text.encode("utf-8"), compresslevel=9)
    return path


def xlsx(name, sheet, strings=None, sheets='<sheet name="S" sheetId="1" r:id="rId1"/>', parts=True, padding=0):
    entries = [
        ("xl/workbook.xml", '<workbook xmlns="%s" xmlns:r="%s">%s<sheets>%s</sheets></workbook>'
         % (MAIN, REL, " " * padding, sheets)),
        ("xl/_rels/workbook.xml.rels",
         '<Relationships><Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
         '<Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/></Relationships>' % (REL, REL)),
    ]
    if parts:
        entries.append(("xl/worksheets/sheet1.xml", sheet))
    if strings is not None:
        entries.append(("xl/sharedStrings.xml", strings))
    return write_zip(name, entries)


def worksheet(data):
    return '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>' % (MAIN, data)


def ods(name, tables):
    return write_zip(name, [
        ("mimetype", "application/vnd.oasis.opendocument.spreadsheet"),
        ("content.xml",
         '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
         'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
         'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet>%s'
         '</office:spreadsheet></office:body></office:document-content>' % tables)])


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in ("battery10.xlsx", "battery10.ods"):
        shutil.copy(os.path.join("tests/data/batteries", name), os.path.join(OUT, name.replace(".", "-")))
    lower = '<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>0.5</v></c><c r="B2"><v>1</v></c></row>'
    xlsx("small-xlsx", worksheet(lower))
    xlsx("zip-bomb", worksheet(" " * (33 << 20)))
    xlsx("total-bomb", worksheet(" " * (30 << 20) + '<row><c t="s"><v>1</v></c></row>'),
         '<sst><si><t>%s</t></si><si><t>a</t></si></sst>' % ("x" * (30 << 20)), padding=10 << 20)
    xlsx("huge-shared-strings", worksheet('<row><c t="s"><v>1000001</v></c></row>'),
         "<sst>" + "<si/>" * 1000002 + "</sst>")
    xlsx("deep-xml", worksheet("<x>" * 200 + "</x>" * 200))
    xlsx("entity-expansion",
         '<?xml version="1.0"?><!DOCTYPE l [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;">'
         '<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;">]>' + worksheet('<row><c t="inlineStr"><is><t>&c;</t></is></c></row>'))
    xlsx("missing-sheet", "", parts=False)
    xlsx("no-sheets", worksheet(lower), sheets="")
    xlsx("formula-with-value", worksheet(lower.replace("<v>0.5</v>", "<f>1/2</f><v>0.5</v>")))
    xlsx("formula-without-value", worksheet(lower.replace("<v>0.5</v>", "<f>1/2</f>")))
    xlsx("many-cells", worksheet('<row><c><v>1</v></c></row>' * 100001))
    xlsx("far-cell", worksheet('<row r="2000000"><c r="A2000000"><v>1</v></c></row>'))
    whole = open(os.path.join(OUT, "small-xlsx"), "rb").read()
    with open(os.path.join(OUT, "truncated"), "wb") as f:
        f.write(whole[: len(whole) // 2])
    damaged = bytearray(whole)
    at = whole.find(b"xl/worksheets/sheet1.xml") + 26
    damaged[at] ^= 0x55
    with open(os.path.join(OUT, "bad-check-sum"), "wb") as f:
        f.write(bytes(damaged))
    ods("ods-small", '<table:table table:name="S"><table:table-row><table:table-cell office:value-type="float" '
                     'office:value="1"/></table:table-row><table:table-row><table:table-cell '
                     'office:value-type="float" office:value="0.5"/><table:table-cell office:value-type="float" '
                     'office:value="1"/></table:table-row></table:table>')
    ods("ods-repeated-rows", '<table:table table:name="S"><table:table-row table:number-rows-repeated="1000000000">'
                             '<table:table-cell table:number-columns-repeated="1000000" office:value-type="float" '
                             'office:value="1"/></table:table-row></table:table>')
    ods("ods-repeated-text", '<table:table table:name="S"><table:table-row table:number-rows-repeated="100000">'
                             '<table:table-cell table:number-columns-repeated="16384" office:value-type="string">'
                             '<text:p>%s</text:p></table:table-cell></table:table-row></table:table>' % ("x" * 4000))
    ods("ods-table-in-cell", '<table:table table:name="S"><table:table-row><table:table-cell><table:table>'
                             '<table:table-row><table:table-cell office:value-type="float" office:value="9"/>'
                             '</table:table-row></table:table></table:table-cell></table:table-row></table:table>')
    write_zip("other-zip", [("word/document.xml", "<w/>")])
    with open(os.path.join(OUT, "xls-signature"), "wb") as f:
        f.write(b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\0" * 504)


if __name__ == "__main__":
    main()
