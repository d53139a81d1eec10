// The spreadsheet reader (formats/spreadsheet) and the matrix file that is
// either a text or a spreadsheet (formats/matrix_file): what a sheet's cells
// become, which sheet is read, and every hostile or damaged archive refused
// with one message. The same battery from every source is in
// test_subset_test.cpp.
#include "formats/spreadsheet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/matrix_file.h"
#include "tests/support/zip_writer.h"

namespace {

using simulation::MatrixText;
using simulation::MatrixTextError;
using simulation::ReadMatrixFile;
using simulation::SheetText;
using simulation::SpreadsheetLimits;
using test_support::MakeZip;
using test_support::ZipEntry;

// Skips the test in a build that cannot read spreadsheets. It expands to an if statement ending in
// the skip's message stream, so the caller's semicolon closes it and it belongs first in a test
// body.
#define SKIP_WITHOUT_SPREADSHEETS() \
  if (!simulation::SpreadsheetsReadable()) GTEST_SKIP() << "this build reads no spreadsheets"

// The SpreadsheetML main namespace, used on every workbook, worksheet and shared-string element
// built here.
const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// The relationships namespace: the r: prefix of a sheet's r:id, and the base of each
// relationship's Type.
const std::string kRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string Worksheet(const std::string& sheetData) {
  // Wraps the given rows in <sheetData> under the main namespace and writes no other worksheet
  // element.
  return "<worksheet xmlns=\"" + kMain + "\"><sheetData>" + sheetData + "</sheetData></worksheet>";
}

// An .xlsx workbook of one sheet ("Sheet1") holding `sheetXml`, with the
// shared strings `strings` (each an <si>), plus `extra` entries.
std::string Xlsx(const std::string& sheetXml, const std::vector<std::string>& strings = {},
                 std::vector<ZipEntry> extra = {}) {
  // Each string goes into <t> as raw markup, unescaped, so a case may pass entities or whole
  // elements. The phonetic case uses this to close the <t> and open an <rPh>.
  std::string sst = "<sst xmlns=\"" + kMain + "\">";
  for (const std::string& s : strings) sst += "<si><t>" + s + "</t></si>";
  sst += "</sst>";
  // The sheet is reached as a reader reaches it: workbook.xml's r:id rId1 resolves through
  // workbook.xml.rels to worksheets/sheet1.xml under xl/. The shared-string part is always
  // written, and is empty when `strings` is.
  std::vector<ZipEntry> entries = {
      {"xl/workbook.xml", "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRelationships +
                              "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships><Relationship Id=\"rId1\" Type=\"" + kRelationships +
           "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + kRelationships +
           "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", sheetXml},
      {"xl/sharedStrings.xml", sst},
  };
  // `extra` is taken by value so its entries can be moved in; they follow the four standard
  // entries.
  for (ZipEntry& entry : extra) entries.push_back(std::move(entry));
  return MakeZip(entries);
}

// An .ods document whose content holds `tables` (table:table elements)
// after the automatic `styles`, with settings.xml naming `activeTable` as
// the first view's ActiveTable when it is not empty.
std::string Ods(const std::string& tables, const std::string& styles = "", const std::string& activeTable = "") {
  // mimetype is written first and is the only entry that passes false as ZipEntry's third field.
  // content.xml declares every prefix the cases use: office, style, table and text.
  std::vector<ZipEntry> entries = {
      {"mimetype", "application/vnd.oasis.opendocument.spreadsheet", false},
      {"content.xml",
       "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
       "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
       "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
       "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:automatic-styles>" +
           styles + "</office:automatic-styles><office:body><office:spreadsheet>" + tables +
           "</office:spreadsheet></office:body></office:document-content>"}};
  // With no activeTable, no settings.xml is written at all, which is how a case builds a document
  // without settings. Otherwise ActiveTable sits in the first entry of the Views map.
  if (!activeTable.empty())
    entries.push_back(
        {"settings.xml",
         "<office:document-settings xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\"><office:settings>"
         "<config:config-item-set config:name=\"ooo:view-settings\"><config:config-item-map-indexed "
         "config:name=\"Views\"><config:config-item-map-entry><config:config-item config:name=\"ActiveTable\" "
         "config:type=\"string\">" +
             activeTable +
             "</config:config-item></config:config-item-map-entry></config:config-item-map-indexed>"
             "</config:config-item-set></office:settings></office:document-settings>"});
  return MakeZip(entries);
}

// A sheet of `name` (a <sheet>'s attributes in .xlsx, a table's in .ods)
// whose one cell holds `text`, so the text read says which sheet it was.
struct Tab {
  // Raw attribute text, pasted into the <sheet> or <table:table> element as it stands.
  std::string attributes;
  std::string text;
};

// An .xlsx workbook of `tabs` whose workbook.xml holds `views` (its
// <bookViews>, or nothing).
std::string XlsxBook(const std::vector<Tab>& tabs, const std::string& views) {
  std::string sheets, relationships;
  std::vector<ZipEntry> entries;
  // n counts from 1 so that ids, sheetIds and part names share one number; tabs[n - 1] is the tab
  // itself.
  for (std::size_t n = 1; n <= tabs.size(); ++n) {
    const std::string id = "rId" + std::to_string(n), part = "worksheets/sheet" + std::to_string(n) + ".xml";
    // Sheet n gets relationship rIdn, sheetId n and part worksheets/sheetn.xml. No shared-string
    // part is written, so the one cell is an inline string.
    sheets += "<sheet " + tabs[n - 1].attributes + " sheetId=\"" + std::to_string(n) + "\" r:id=\"" + id + "\"/>";
    relationships +=
        "<Relationship Id=\"" + id + "\" Type=\"" + kRelationships + "/worksheet\" Target=\"" + part + "\"/>";
    entries.push_back({"xl/" + part, Worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + tabs[n - 1].text +
                                               "</t></is></c></row>")});
  }
  // `views` goes before <sheets>, where bookViews sits in a workbook.
  entries.push_back({"xl/workbook.xml", "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRelationships + "\">" +
                                            views + "<sheets>" + sheets + "</sheets></workbook>"});
  entries.push_back({"xl/_rels/workbook.xml.rels", "<Relationships>" + relationships + "</Relationships>"});
  return MakeZip(entries);
}

// The tables of an .ods document, as XlsxBook's sheets.
std::string OdsTables(const std::vector<Tab>& tabs) {
  // Each table holds one row of one string cell, so reading it gives that text and a line end.
  std::string tables;
  for (const Tab& tab : tabs)
    tables += "<table:table " + tab.attributes +
              "><table:table-row><table:table-cell office:value-type=\"string\"><text:p>" + tab.text +
              "</text:p></table:table-cell></table:table-row></table:table>";
  return tables;
}

// Reads a fixture under batteries/ whole and in binary; a file that cannot be opened gives an
// empty string.
std::string Fixture(const std::string& name) {
  std::ifstream file(std::string(TESSALINE_TEST_DATA) + "/batteries/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Builds the large inputs of the limit tests; reserve allocates the full product once.
std::string Repeat(const std::string& text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Every case reads the sheet chosen by default (an empty name) and checks both the tab-separated
// text and the note the reader attaches.
TEST(Spreadsheet, CellsBecomeTheTabSeparatedRowsASpreadsheetCopies) {
  SKIP_WITHOUT_SPREADSHEETS();
  // In the first case, a row that has cells is padded with tabs to the widest row, four columns,
  // while the missing row 2 is an empty line. Shared string 0 is "Table 2"; B3 keeps its stored
  // digits rather than 0.62; styled C3 is empty; a boolean 1 reads TRUE; an error cell reads as
  // its text. In the quoting case, quotes inside quoted text are doubled, and the tab inside
  // "Digit\tSpan" becomes a space.
  const struct {
    const char* name;
    std::string archive;
    std::string text;
    std::string note;
  } cases[] = {
      {"numbers keep their stored text, shared and inline strings their text, gaps stay gaps",
       Xlsx(Worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                      "<row r=\"3\"><c r=\"B3\"><v>0.61999999999999999556</v></c><c r=\"C3\" s=\"4\"/>"
                      "<c r=\"D3\" t=\"inlineStr\"><is><t>Digit Span</t></is></c></row>"
                      "<row r=\"4\"><c r=\"A4\" t=\"b\"><v>1</v></c><c r=\"B4\" t=\"e\"><v>#DIV/0!</v></c></row>"),
            {"Table 2"}),
       "Table 2\t\t\t\n\n\t0.61999999999999999556\t\tDigit Span\nTRUE\t#DIV/0!\t\t\n", ""},
      {"rows and cells without references follow the one before",
       Xlsx(Worksheet("<row><c><v>1</v></c></row><row><c><v>0.5</v></c><c><v>1</v></c></row>")), "1\t\n0.5\t1\n", ""},
      {"text that would split or quote is quoted; names and numbered names are not",
       Xlsx(Worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                      "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c>"
                      "<c r=\"E1\" t=\"s\"><v>4</v></c></row>"),
            {"0.62 0.30", "Span; forward", "say &quot;no&quot;", "1. Vocabulary", "Digit\tSpan"}),
       "\"0.62 0.30\"\t\"Span; forward\"\t\"say \"\"no\"\"\"\t1. Vocabulary\tDigit Span\n", ""},
      {"phonetic runs are no part of a shared string",
       Xlsx(Worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"),
            {"Coding</t><rPh><t>KODINGU</t></rPh><t>"}),
       "Coding\n", ""},
      {"a formula gives its saved value and is named",
       Xlsx(Worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><f>B9/2</f><v>0.25</v></c>"
                      "<c r=\"B2\"><v>1</v></c></row>")),
       "1\t\n0.25\t1\n", "formulas read as the values the spreadsheet saved with them (1 cell, A2)"},
      {"a number's surrounding white space is no part of it; an empty value is an empty cell, as is a formula's "
       "empty text",
       Xlsx(Worksheet("<row r=\"1\"><c r=\"A1\"><v> 1\n</v></c><c r=\"B1\"><v></v></c>"
                      "<c r=\"C1\" t=\"str\"><f>\"\"</f><v></v></c><c r=\"D1\"><v>2</v></c></row>")),
       "1\t\t\t2\n", "formulas read as the values the spreadsheet saved with them (1 cell, C1)"},
      {".ods: the value, not the shown digits; repeats, blanks runs, comments and covered cells",
       Ods("<table:table table:name=\"S\"><table:table-row>"
           "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"float\" office:value=\"0.5\">"
           "<text:p>.50</text:p></table:table-cell><table:covered-table-cell/>"
           "<table:table-cell office:value-type=\"string\"><office:annotation><text:p>note</text:p>"
           "</office:annotation><text:p>Trail<text:s text:c=\"2\"/>B</text:p></table:table-cell>"
           "<table:table-cell table:number-columns-repeated=\"1020\"/></table:table-row>"
           "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell office:value-type=\"percentage\" "
           "office:value=\"0.3\" table:formula=\"of:=0.3\"><text:p>30%</text:p></table:table-cell></table:table-row>"
           "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell "
           "table:number-columns-repeated=\"1024\"/></table:table-row></table:table>"),
       "0.5\t0.5\t\tTrail  B\n0.3\t\t\t\n0.3\t\t\t\n",
       "formulas read as the values the spreadsheet saved with them (1 cell, A2)"},
  };
  // In the .ods case, the repeated cell gives 0.5 twice from office:value, not ".50". The covered
  // cell is an empty column, the annotation is dropped, and text:s with c=2 gives two spaces. The
  // row repeated twice gives two lines, yet its formula counts once in the note. Trailing empty
  // cells and rows add nothing, however often repeated. A formula reads as its saved value: B9 is
  // empty, yet A2 reads 0.25.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SheetText sheet;
    std::string error;
    // An empty sheet name leaves the choice of sheet to the reader. A failed read ends the whole
    // test here, not only this case.
    ASSERT_TRUE(simulation::ReadSheetText(c.archive, "", sheet, error)) << error;
    EXPECT_EQ(sheet.text, c.text);
    EXPECT_EQ(sheet.note, c.note);
  }
}

// The fixtures: a workbook as its programs write it, and one whose first
// sheet is hidden (holding another matrix) and whose battery is on the
// active sheet, after a visible sheet of notes.
TEST(Spreadsheet, TheSheetAUserSeesOrTheOneNamed) {
  SKIP_WITHOUT_SPREADSHEETS();
  const std::string xlsx = Fixture("battery10.xlsx");
  const std::string ods = Fixture("battery10.ods");
  const std::string hiddenXlsx = Fixture("battery10-hidden-first.xlsx");
  const std::string hiddenOds = Fixture("battery10-hidden-first.ods");
  const struct {
    const char* name;
    // A reference to one of the four fixtures above, which outlive the cases table.
    const std::string& bytes;
    std::string sheet;
    int k;                // 0: refused
    std::string outcome;  // the sheet read, or the message
    std::string note;     // which sheet was read, as the front ends say it
  } cases[] = {
      {"the active sheet, the first", xlsx, "", 10, "Ten subtests",
       "read sheet 'Ten subtests', the active one of its 2 sheets"},
      {"by name", xlsx, "All 25", 25, "All 25", "read sheet 'All 25' as named, one of its 2 sheets"},
      {"by name in other letter case", xlsx, "all 25", 25, "All 25",
       "read sheet 'All 25' as named, one of its 2 sheets"},
      {".ods by name", ods, "TEN SUBTESTS", 10, "Ten subtests",
       "read sheet 'Ten subtests' as named, one of its 2 sheets"},
      {".ods without settings: the first visible", ods, "", 10, "Ten subtests",
       "read sheet 'Ten subtests', the first visible one of its 2 sheets"},
      {"the active sheet after hidden ones and one of notes", hiddenXlsx, "", 10, "Ten subtests",
       "read sheet 'Ten subtests', the active one of its 4 sheets"},
      {".ods: the active table after one hidden by its style and one of notes", hiddenOds, "", 10, "Ten subtests",
       "read sheet 'Ten subtests', the active one of its 3 sheets"},
      {"a hidden sheet by name", hiddenXlsx, "Old norms", 2, "Old norms",
       "read sheet 'Old norms' as named, a hidden one of its 4 sheets"},
      {"a very hidden sheet by name in other letter case", hiddenXlsx, "scratch", 2, "Scratch",
       "read sheet 'Scratch' as named, a hidden one of its 4 sheets"},
      {".ods: a hidden table by name", hiddenOds, "Old norms", 2, "Old norms",
       "read sheet 'Old norms' as named, a hidden one of its 3 sheets"},
      {"no such sheet", xlsx, "Norms", 0,
       "battery.xlsx: the file has no sheet named 'Norms'; its sheets: 'Ten subtests', 'All 25'", ""},
      {".ods: no such sheet", ods, "Norms", 0,
       "battery.xlsx: the file has no sheet named 'Norms'; its sheets: 'Ten subtests', 'Notes'", ""},
      {"a sheet with no matrix", ods, "Notes", 0,
       "battery.xlsx: sheet 'Notes', row 1: row 1, column 1: 'Norms:' is not a number", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MatrixText matrix;
    MatrixTextError error;
    simulation::MatrixFileOptions options;
    // maxTests is set to maxReadableTests, so the 25-test sheet is judged against that bound.
    options.maxTests = simulation::maxReadableTests;
    options.sheet = c.sheet;
    // Every case passes the name battery.xlsx, the .ods cases too: the bytes decide the format,
    // and the name only heads the messages.
    const bool accepted = ReadMatrixFile(c.bytes, "battery.xlsx", matrix, error, options);
    EXPECT_EQ(accepted, c.k > 0);
    if (accepted) {
      EXPECT_EQ(matrix.k, c.k);
      SheetText sheet;
      std::string problem;
      // The sheet text is read again with the same choice of sheet, to see which sheet was taken
      // and what note was made.
      ASSERT_TRUE(simulation::ReadSheetText(c.bytes, c.sheet, sheet, problem));
      EXPECT_EQ(sheet.sheet, c.outcome);
      EXPECT_EQ(simulation::SheetReadNote(sheet), c.note);
      // The matrix's cleaned text opens with that same note, so what the front ends show begins by
      // saying which sheet was read.
      EXPECT_TRUE(matrix.cleaned.starts_with(c.note)) << matrix.cleaned;
    } else {
      // In the last case, "row 1" appears twice: first the sheet's row, then the matrix parser's
      // row and column.
      EXPECT_EQ(simulation::DescribeMatrixTextError(error, "battery.xlsx"), c.outcome);
    }
  }
}

// Which sheet is read of workbooks whose sheets are hidden, active or named
// alike but for letter case; each sheet's one cell holds its name.
TEST(Spreadsheet, AHiddenSheetIsReadOnlyWhenNamedOrWhenAllAre) {
  SKIP_WITHOUT_SPREADSHEETS();
  // Builds <bookViews> with a workbookView whose activeTab attribute is left out when the argument
  // is empty.
  const auto view = [](const std::string& activeTab) {
    return "<bookViews><workbookView" + (activeTab.empty() ? "" : " activeTab=\"" + activeTab + "\"") +
           "/></bookViews>";
  };
  // Old, the first sheet, is hidden; activeTab counts from 0, so "2" is Last and "0" is the hidden
  // Old.
  const std::vector<Tab> hiddenFirst = {
      {"name=\"Old\" state=\"hidden\"", "Old"}, {"name=\"Mid\"", "Mid"}, {"name=\"Last\"", "Last"}};
  const std::vector<Tab> twoCases = {{"name=\"Data\"", "Data"}, {"name=\"data\"", "data"}};
  const std::string hiddenStyle =
      "<style:style style:name=\"ta2\" style:family=\"table\"><style:table-properties table:display=\"false\"/>"
      "</style:style>";
  // An active tab that is hidden, past the sheets or not a number falls back to the first visible
  // sheet. A named sheet is read even when it is hidden or another sheet is active. Names that
  // differ only in letter case match only exactly, and any other case is refused as ambiguous. Two
  // identical names are refused as damage.
  const struct {
    const char* name;
    std::string bytes;
    std::string wanted;
    std::string read;     // the sheet read (its one cell), or empty when refused
    std::string outcome;  // which sheet was read (SheetReadNote), or the message
  } cases[] = {
      {"a hidden first sheet, no view: the first visible", XlsxBook(hiddenFirst, ""), "", "Mid",
       "read sheet 'Mid', the first visible one of its 3 sheets"},
      {"a hidden first sheet, a view without an active tab: the first visible", XlsxBook(hiddenFirst, view("")), "",
       "Mid", "read sheet 'Mid', the first visible one of its 3 sheets"},
      {"the active tab", XlsxBook(hiddenFirst, view("2")), "", "Last",
       "read sheet 'Last', the active one of its 3 sheets"},
      {"an active tab that is hidden", XlsxBook(hiddenFirst, view("0")), "", "Mid",
       "read sheet 'Mid', the first visible one of its 3 sheets"},
      {"an active tab beyond the sheets", XlsxBook(hiddenFirst, view("9")), "", "Mid",
       "read sheet 'Mid', the first visible one of its 3 sheets"},
      {"an active tab that is no number", XlsxBook(hiddenFirst, view("x")), "", "Mid",
       "read sheet 'Mid', the first visible one of its 3 sheets"},
      {"every sheet hidden",
       XlsxBook({{"name=\"A\" state=\"veryHidden\"", "A"}, {"name=\"B\" state=\"hidden\"", "B"}}, ""), "", "A",
       "read sheet 'A', the first of its 2 sheets, all of them hidden"},
      {"a hidden sheet named", XlsxBook(hiddenFirst, view("2")), "Old", "Old",
       "read sheet 'Old' as named, a hidden one of its 3 sheets"},
      {"one sheet: nothing to say", XlsxBook({{"name=\"Only\"", "Only"}}, ""), "", "Only", ""},
      {"two sheets alike but for letter case: the exact name", XlsxBook(twoCases, ""), "data", "data",
       "read sheet 'data' as named, one of its 2 sheets"},
      {"two sheets alike but for letter case: another case", XlsxBook(twoCases, ""), "DATA", "",
       "has 2 sheets named 'DATA' when letter case is set aside ('Data', 'data'); write the name as the workbook "
       "does"},
      {"two sheets of one name", XlsxBook({{"name=\"Data\"", "1"}, {"name=\"Data\"", "2"}}, ""), "Data", "",
       "has 2 sheets named 'Data'; a workbook names each sheet once, so the file is damaged"},
      {".ods: a table hidden by table:display",
       Ods(OdsTables({{"table:name=\"Old\" table:display=\"false\"", "Old"}, {"table:name=\"Mid\"", "Mid"}})), "",
       "Mid", "read sheet 'Mid', the first visible one of its 2 sheets"},
      {".ods: a table hidden by its style",
       Ods(OdsTables({{"table:name=\"Old\" table:style-name=\"ta2\"", "Old"}, {"table:name=\"Mid\"", "Mid"}}),
           hiddenStyle),
       "", "Mid", "read sheet 'Mid', the first visible one of its 2 sheets"},
      {".ods: the active table", Ods(OdsTables({{"table:name=\"A\"", "A"}, {"table:name=\"B\"", "B"}}), "", "B"), "",
       "B", "read sheet 'B', the active one of its 2 sheets"},
      {".ods: an active table that is hidden",
       Ods(OdsTables({{"table:name=\"Old\" table:style-name=\"ta2\"", "Old"}, {"table:name=\"Mid\"", "Mid"}}),
           hiddenStyle, "Old"),
       "", "Mid", "read sheet 'Mid', the first visible one of its 2 sheets"},
      {".ods: an active table that is none",
       Ods(OdsTables({{"table:name=\"A\"", "A"}, {"table:name=\"B\"", "B"}}), "", "C"), "", "A",
       "read sheet 'A', the first visible one of its 2 sheets"},
      {".ods: a hidden table named",
       Ods(OdsTables({{"table:name=\"Old\" table:style-name=\"ta2\"", "Old"}, {"table:name=\"Mid\"", "Mid"}}),
           hiddenStyle, "Mid"),
       "old", "Old", "read sheet 'Old' as named, a hidden one of its 2 sheets"},
      {".ods: two tables alike but for letter case",
       Ods(OdsTables({{"table:name=\"Data\"", "Data"}, {"table:name=\"data\"", "data"}})), "DATA", "",
       "has 2 sheets named 'DATA' when letter case is set aside ('Data', 'data'); write the name as the workbook "
       "does"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SheetText sheet;
    std::string error;
    const bool read = simulation::ReadSheetText(c.bytes, c.wanted, sheet, error);
    // A case expects a successful read exactly when it gives the text to get.
    EXPECT_EQ(read, !c.read.empty()) << error;
    if (read) {
      // Each sheet's only cell is its own text, so the whole text is that and one line end.
      EXPECT_EQ(sheet.text, c.read + "\n");
      EXPECT_EQ(sheet.sheet, c.read);
      // SheetReadNote turns the choice into the sentence compared; a lone sheet gives an empty
      // note.
      EXPECT_EQ(simulation::SheetReadNote(sheet), c.outcome);
    } else {
      EXPECT_EQ(error, c.outcome);
    }
  }
}

// Each row is a row of the README's table of bad input.
TEST(Spreadsheet, HostileAndDamagedArchivesAreRefusedWithOneMessage) {
  SKIP_WITHOUT_SPREADSHEETS();
  const std::string row = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
  // Limits small enough to reach with test data: entries of 1 MiB, 3 << 19 = 1572864 bytes in all
  // (1.5 MiB), 1000 shared strings, 1000 cells and 1 MiB of sheet text.
  SpreadsheetLimits small;
  small.entryBytes = 1 << 20;
  small.totalBytes = 3 << 19;
  small.sharedStrings = 1000;
  small.cells = 1000;
  small.sheetText = 1 << 20;
  const std::string good = Xlsx(Worksheet(row));
  // badCrc and the truncated half of `good` carry no expected message; only the start of their
  // wording is checked.
  std::string badCrc = good;
  // The part name has 24 characters, so the offset is two bytes past the end of its first
  // occurrence.
  badCrc[good.find("xl/worksheets/sheet1.xml") + 26] ^= 0x55;  // inside the deflated sheet

  // 100 unclosed elements, past the 64-deep limit. The expected message is about depth, not about
  // well-formedness, so depth is refused while the document is still open.
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "<x>";
  // "<row/>" is 6 bytes, and (1 << 20) / 6 + 1 = 174763 copies make 1048578 bytes, already two
  // past entryBytes without the worksheet wrapper.
  const std::string bomb = Repeat("<row/>", (1 << 20) / 6 + 1);
  // In the total case, neither entry reaches 1 MiB: the sheet's 150000 empty rows are 900000 bytes
  // and the string table about as much, yet together they pass 1572864. The .ods text cases
  // multiply one 4000-character cell: 300 columns make 1200000 characters and 1000 rows 4000000.
  // XFE is the column after XFD, the 16384th. A formula with an empty <v> and no t attribute is
  // refused, while the str-typed one in the first test read as an empty cell.
  const struct {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"a zip bomb: an entry inflating past its limit", Xlsx(Worksheet(bomb)),
       "the file holds an entry (xl/worksheets/sheet1.xml) of more than 1 MiB once inflated, far more than a matrix "
       "needs"},
      {"entries inflating past the total",
       Xlsx(Worksheet(Repeat("<row/>", 150000) + "<row><c t=\"s\"><v>1</v></c></row>"),
            {std::string(900000, 'x'), "a"}),
       "the file inflates to more than 1572864 bytes, far more than a matrix needs"},
      {"a huge shared-string table",
       Xlsx(Worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>2000</v></c></row>"), std::vector<std::string>(1500, "x")),
       "the file holds more than 1000 shared strings"},
      {"a shared string beyond the table",
       Xlsx(Worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>"), {"a"}),
       "the file is damaged: the sheet refers to shared string 7, and the workbook holds 1"},
      {"XML nested too deep", Xlsx(Worksheet(deep)),
       "xl/worksheets/sheet1.xml nests its XML more than 64 elements deep, which no spreadsheet does"},
      {"a document type declaration (entity expansion)",
       Xlsx("<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>" +
            Worksheet("<row><c t=\"inlineStr\"><is><t>&b;</t></is></c></row>")),
       "xl/worksheets/sheet1.xml holds a document type declaration, which no spreadsheet holds"},
      {"too many cells", Xlsx(Worksheet(Repeat(row, 1001))),
       "the sheet holds more than 1000 cells, far more than a matrix needs"},
      {"a cell beyond the sheet's last column", Xlsx(Worksheet("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")),
       "the sheet has a cell outside the 1048576 rows and 16384 columns a spreadsheet holds"},
      {"an .ods cell's text repeated past the sheet's text",
       Ods("<table:table table:name=\"S\"><table:table-row><table:table-cell table:number-columns-repeated=\"300\" "
           "office:value-type=\"string\"><text:p>" +
           std::string(4000, 'x') + "</text:p></table:table-cell></table:table-row></table:table>"),
       "the sheet makes more than 1 MiB of text, far more than a matrix needs"},
      {"an .ods row of cells repeated past the sheet's text",
       Ods("<table:table table:name=\"S\"><table:table-row table:number-rows-repeated=\"1000\"><table:table-cell "
           "office:value-type=\"string\"><text:p>" +
           std::string(4000, 'x') + "</text:p></table:table-cell></table:table-row></table:table>"),
       "the sheet makes more than 1 MiB of text, far more than a matrix needs"},
      {"a cell's text beyond its limit",
       Xlsx(Worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + std::string(5000, 'x') +
                      "</t></is></c></row>")),
       "the sheet has a cell of more than 4096 characters"},
      {"a formula saved without its value",
       Xlsx(Worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><f>0.5</f></c></row>")),
       "sheet 'Sheet1', cell A2 holds a formula saved without its value; open the file in its spreadsheet program and "
       "save it again, or type the value"},
      {"a formula saved with an empty value, as openpyxl writes it",
       Xlsx(Worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><f>B9/2</f><v></v></c>"
                      "<c r=\"B2\"><v>1</v></c></row>")),
       "sheet 'Sheet1', cell A2 holds a formula saved without its value; open the file in its spreadsheet program and "
       "save it again, or type the value"},
      {".ods: a formula saved without its value",
       Ods("<table:table table:name=\"S\"><table:table-row><table:table-cell table:formula=\"of:=1/2\"/>"
           "</table:table-row></table:table>"),
       "sheet 'S', cell A1 holds a formula saved without its value; open the file in its spreadsheet program and "
       "save it again, or type the value"},
      {"a number cell holding a tab between two numbers",
       Xlsx(Worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>0.5&#9;1</v></c></row>")),
       "sheet 'Sheet1', cell A2 holds '0.5\\t1' where the file keeps one number; the file is damaged"},
      {"a number cell holding two rows",
       Xlsx(Worksheet("<row r=\"1\"><c r=\"C1\" t=\"n\"><v>1&#10;0.5 1</v></c></row>")),
       "sheet 'Sheet1', cell C1 holds '1\\n0.5 1' where the file keeps one number; the file is damaged"},
      {".ods: a number cell's value holding a line end",
       Ods("<table:table table:name=\"Data\"><table:table-row><table:table-cell office:value-type=\"float\" "
           "office:value=\"1\"/></table:table-row><table:table-row><table:table-cell office:value-type=\"float\" "
           "office:value=\"0.5&#10;1\"><text:p>0.5</text:p></table:table-cell></table:table-row></table:table>"),
       "sheet 'Data', cell A2 holds '0.5\\n1' where the file keeps one number; the file is damaged"},
      {".ods: a number cell's value that is a word",
       Ods("<table:table table:name=\"Data\"><table:table-row><table:table-cell office:value-type=\"percentage\" "
           "office:value=\"half\"/></table:table-row></table:table>"),
       "sheet 'Data', cell A1 holds 'half' where the file keeps one number; the file is damaged"},
      {"the sheet's part missing",
       MakeZip({{"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\" r:id=\"rId1\" xmlns:r=\"" + kRelationships +
                                        "\"/></sheets></workbook>"},
                {"xl/_rels/workbook.xml.rels",
                 "<Relationships><Relationship Id=\"rId1\" "
                 "Target=\"worksheets/sheet1.xml\"/></Relationships>"}}),
       "the file is damaged: the sheet 'S' should be 'xl/worksheets/sheet1.xml', which it does not hold"},
      {"a workbook of no sheets",
       MakeZip(
           {{"xl/workbook.xml", "<workbook><sheets/></workbook>"}, {"xl/_rels/workbook.xml.rels", "<Relationships/>"}}),
       "the file holds no sheet"},
      {"an .ods of no sheets", Ods(""), "the file holds no sheet"},
      {"a damaged entry (its check sum fails)", badCrc, ""},
      {"a truncated archive", good.substr(0, good.size() / 2), ""},
      {"a zip archive of something else", MakeZip({{"word/document.xml", "<w/>"}}),
       "the file is a zip archive that holds no spreadsheet: an .xlsx workbook or an .ods document was expected"},
      {"XML that is not well-formed", Xlsx("<worksheet><sheetData><row></sheetData>"),
       "the file is damaged: its entry xl/worksheets/sheet1.xml is not well-formed XML (line 1: mismatched tag)"},
      {"an Excel 97-2003 workbook", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'),
       "the file is an Excel 97-2003 workbook (.xls), which Tessaline does not read; save it as .xlsx, .ods or CSV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MatrixText matrix;
    MatrixTextError error;
    simulation::MatrixFileOptions options;
    // Every case runs with the small limits, so the numbers in the messages are theirs.
    options.limits = small;
    options.limits.sharedStrings = 1000;
    ASSERT_FALSE(ReadMatrixFile(c.bytes, "battery.xlsx", matrix, error, options));
    // An archive fault has no text line, so error.line is 0 in every case.
    EXPECT_EQ(error.line, 0);
    if (c.message.empty()) {
      // The system's wording of a damaged archive is libzip's; the start is ours.
      EXPECT_TRUE(error.message.starts_with("the file is ") || error.message.starts_with("the file inflates"))
          << error.message;
    } else {
      EXPECT_EQ(error.message, c.message);
    }
  }
}

// The matrix starts at B2, so the sheet's row 4 is the matrix's row 3, and column B is its column
// 1. The message gives both, the sheet's first, and names the shared string "0..4" as the bad
// cell.
TEST(MatrixFile, AFaultInASheetNamesTheSheetAndItsRow) {
  SKIP_WITHOUT_SPREADSHEETS();
  const std::string archive =
      Xlsx(Worksheet("<row r=\"2\"><c r=\"B2\"><v>1</v></c></row><row r=\"3\"><c r=\"B3\"><v>0.5</v></c>"
                     "<c r=\"C3\"><v>1</v></c></row><row r=\"4\"><c r=\"B4\" t=\"s\"><v>0</v></c>"
                     "<c r=\"C4\"><v>0.3</v></c><c r=\"D4\"><v>1</v></c></row>"),
           {"0..4"});
  MatrixText matrix;
  MatrixTextError error;
  ASSERT_FALSE(ReadMatrixFile(archive, "battery.xlsx", matrix, error));
  EXPECT_EQ(simulation::DescribeMatrixTextError(error, "battery.xlsx"),
            "battery.xlsx: sheet 'Sheet1', row 4: row 3, column 1: '0..4' is not a number");
}

// Bytes that are not a zip archive are read as a matrix text whatever the file's name. A sheet
// name given for a text is refused.
TEST(MatrixFile, ATextIsReadAsTextWhateverItsName) {
  // A text starting with "PK" under an .xlsx name fails as a text, and its message adds that the
  // name promised a spreadsheet.
  const struct {
    const char* name;
    std::string bytes;
    std::string fileName;
    std::string sheet;
    std::string outcome;  // empty: accepted
  } cases[] = {
      {"a text named .txt", "1\n0.5 1\n", "battery.txt", "", ""},
      {"a text named .xlsx", "1\n0.5 1\n", "battery.xlsx", "", ""},
      {"a text named .xlsx that is not a matrix", "PK but no archive\n", "battery.xlsx", "",
       "battery.xlsx:1: row 1, column 1: 'PK' is not a number (the file is named as a "
       "spreadsheet but is not one: an .xlsx or .ods file is a zip archive, and this one was read as text)"},
      {"a sheet named for a text", "1\n0.5 1\n", "battery.txt", "Sheet1",
       "battery.txt: the file is a text, not a spreadsheet, so it has no sheet 'Sheet1'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case goes through both the string and the stream overloads with the same bytes and must
    // give the same outcome.
    for (bool stream : {false, true}) {
      MatrixText matrix;
      MatrixTextError error;
      simulation::MatrixFileOptions options;
      options.sheet = c.sheet;
      std::istringstream in(c.bytes);
      const bool accepted = stream ? ReadMatrixFile(in, c.fileName, matrix, error, options)
                                   : ReadMatrixFile(c.bytes, c.fileName, matrix, error, options);
      EXPECT_EQ(accepted, c.outcome.empty());
      if (accepted) {
        EXPECT_EQ(matrix.k, 2);
        // The text's "0.5" comes back exactly as 0.5 at row 2, column 1.
        EXPECT_EQ(matrix.R(2, 1), 0.5);
      } else {
        EXPECT_EQ(simulation::DescribeMatrixTextError(error, c.fileName), c.outcome);
      }
    }
  }
}

// Reading a spreadsheet from a stream must give the same matrix, names and cleaned text as reading
// its bytes.
TEST(MatrixFile, AStreamedSpreadsheetReadsAsItsBytes) {
  SKIP_WITHOUT_SPREADSHEETS();
  for (const char* name : {"battery10.xlsx", "battery10.ods"}) {
    SCOPED_TRACE(name);
    const std::string bytes = Fixture(name);
    MatrixText whole, streamed;
    MatrixTextError error;
    ASSERT_TRUE(ReadMatrixFile(bytes, name, whole, error)) << error.message;
    std::istringstream in(bytes);
    ASSERT_TRUE(ReadMatrixFile(in, name, streamed, error)) << error.message;
    EXPECT_EQ(streamed.R, whole.R);
    EXPECT_EQ(streamed.names, whole.names);
    EXPECT_EQ(streamed.cleaned, whole.cleaned);
  }
  // An archive larger than its limit is refused before it is read whole.
  simulation::MatrixFileOptions options;
  // The fixture is larger than 1000 bytes, so the stream is refused with that limit named in the
  // message.
  options.limits.archiveBytes = 1000;
  std::istringstream in(Fixture("battery10.xlsx"));
  MatrixText matrix;
  MatrixTextError error;
  ASSERT_FALSE(ReadMatrixFile(in, "battery10.xlsx", matrix, error, options));
  EXPECT_EQ(error.message, "the file is a spreadsheet of more than 1000 bytes, far more than a matrix needs");
}

}  // namespace
