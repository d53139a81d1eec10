// The number scan, the input checks' messages and the program folder lookup.
#include <gtest/gtest.h>

#include <QStringList>

#include <limits>

#include "forms/Metrics_Papers.h"
#include "platform/RecordingPlatform.h"
#include "tests/support/program_state.h"
#include "tests/support/scripted_platform.h"

namespace {

using namespace Metrics_Papers;
using platform::RecordedCall;

// The warning ReadEntryValue shows, with the caption "Warning", for every text the scan marks
// invalid. The message tells the user that the bad entry is highlighted after OK.
const QString kEntryWarning =
    QStringLiteral("There is an invalid data entry, which will be highlighted once you click 'OK', please re-enter.");
// The field label passed to ReadFieldValue and CheckIntegerAboveOne. Their messages quote it
// between "(  " and "  )", so several checks below search for the label followed by two blanks.
const QString kLabel = QStringLiteral("Number of tests in battery:");

// Each test starts from a reset program state, so InputError and the other shared flags carry
// nothing over from an earlier test. The recorded calls of the scripted platform are read through
// fake-> as (kind, caption, text) triples.
class InputChecks : public ::testing::Test {
 protected:
  void SetUp() override { test_support::ResetProgramState(); }
  test_support::ScriptedPlatform fake;
};

// ---------------------------------------------------------------- number scan

struct ScanCase {
  // The text handed to ScanNumber.
  const char* text;
  // Passed as ScanNumber's second argument. When false, a comma is a foreign character.
  bool commaIsSeparator;
  // The value expected back. ScanNumber is compared with EXPECT_EQ, so it must match bit for bit.
  double value;
  // Whether the scan is expected to flag the text as invalid.
  bool invalid;
};

// Blanks are skipped anywhere ("1 5" and " 1 5 " both give 15). A lone sign, a lone point or no
// characters at all give 0 without being invalid. A leading minus still counts with blanks after
// it ("- 5" gives -5), and a trailing point adds nothing ("20." gives 20).
TEST(NumberScan, ReadsDigitsBlanksSignAndSeparator) {
  const ScanCase cases[] = {
      {"", true, 0, false},      {"   ", true, 0, false},         {"-", true, 0, false},
      {".", true, 0, false},     {"0,25", true, 0.25, false},     {"0.25", false, 0.25, false},
      {"1 5", true, 15, false},  {" 1 5 ", false, 15, false},     {"-.5", true, -0.5, false},
      {".5", false, 0.5, false}, {"-0.999", true, -0.999, false}, {"12", false, 12, false},
      {"20.", false, 20, false}, {"- 5", true, -5, false},
  };
  for (const auto& c : cases) {
    // Each text is scanned with its own separator setting. The streamed text in the failure
    // message shows which case failed.
    const NumberScan scan = ScanNumber(QString::fromLatin1(c.text), c.commaIsSeparator);
    EXPECT_EQ(scan.value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(scan.invalid, c.invalid) << '"' << c.text << '"';
  }
}

// A minus after a leading blank (" -5") is no longer the first character, so it is refused. "0,25"
// fails only because the comma is not a separator in that case. The letter e of an exponent is
// foreign, as are a second minus and a plus.
TEST(NumberScan, StopsAtTheFirstInvalidCharacter) {
  // A minus sign that is not the very first character and any foreign
  // character zero the value; a second separator keeps what was read.
  const ScanCase cases[] = {
      {"5-", true, 0, true},      {" -5", true, 0, true},  {"1-2", false, 0, true},       {"1.2.3", true, 1.2, true},
      {"1.2,3", true, 1.2, true}, {"1e3", true, 0, true},  {"0,25", false, 0, true},      {"x", true, 0, true},
      {"--1", true, 0, true},     {"-1e3", true, 0, true}, {"-1.2.3", false, -1.2, true},
  };
  for (const auto& c : cases) {
    const NumberScan scan = ScanNumber(QString::fromLatin1(c.text), c.commaIsSeparator);
    EXPECT_EQ(scan.value, c.value) << '"' << c.text << '"';
    EXPECT_TRUE(scan.invalid) << '"' << c.text << '"';
  }
}

TEST(NumberScan, AddsDecimalsDigitByDigit) {
  // 0.123 typed is 0 + 1/10 + 2/100 + 3/1000 in that order, which is one unit
  // in the last place above the double nearest to 0.123.
  EXPECT_EQ(ScanNumber(QStringLiteral("0.123"), true).value, 0.1 + 0.02 + 0.003);
  // The digit-by-digit sum differs from the literal, so code that compares a scanned value with a
  // written constant must expect that last-place difference.
  EXPECT_NE(ScanNumber(QStringLiteral("0.123"), true).value, 0.123);
  // The sign applies to the finished sum, so "-0,29" equals the negated 0.2 + 0.09, and the comma
  // acts as the separator here.
  EXPECT_EQ(ScanNumber(QStringLiteral("-0,29"), true).value, -(0.2 + 0.09));
  EXPECT_EQ(ScanNumber(QStringLiteral("123"), false).value, 123.0);
}

// ---------------------------------------------------------------- ReadEntryValue

TEST_F(InputChecks, ReadEntryValueTakesPointOrCommaWithoutComplaint) {
  // ReadEntryValue reads empty text, blanks alone and a lone minus as 0. It takes a comma as the
  // separator too, so "0,25" gives 0.25.
  const std::pair<const char*, double> cases[] = {{"", 0},     {"   ", 0},    {"-", 0},    {"0,25", 0.25},
                                                  {"1 5", 15}, {"-.5", -0.5}, {".5", 0.5}, {"0.999", 0.999}};
  for (const auto& [text, value] : cases) {
    InputError = true;  // a previous failure must not stick
    EXPECT_EQ(ReadEntryValue(QString::fromLatin1(text)), value) << '"' << text << '"';
    EXPECT_FALSE(InputError) << '"' << text << '"';
  }
  // No valid text beeps or shows a box. The one list of recorded calls covers every case in the
  // loop.
  EXPECT_TRUE(fake->calls.empty());
}

// Each bad text gives exactly one recorded call, the entry warning, and sets InputError. A comma
// is not among these texts because ReadEntryValue accepts it.
TEST_F(InputChecks, ReadEntryValueWarnsOnEveryBadText) {
  const char* texts[] = {"5-", " -5", "1.2.3", "1e3", "a"};
  for (const char* text : texts) {
    fake->clear();
    ReadEntryValue(QString::fromLatin1(text));
    EXPECT_TRUE(InputError) << text;
    EXPECT_EQ(fake->calls, (std::vector<RecordedCall>{{"message", "Warning", kEntryWarning}})) << text;
  }
  // The same bad text read twice complains twice.
  fake->clear();
  // No failure is remembered between calls: reading the same bad text a second time complains
  // again. The count therefore grows with each read.
  ReadEntryValue(QStringLiteral("1e3"));
  ReadEntryValue(QStringLiteral("1e3"));
  EXPECT_EQ(fake->messages().size(), 2u);
}

// ---------------------------------------------------------------- ReadFieldValue

TEST_F(InputChecks, ReadFieldValueOfAnEmptyFieldSaysNothingWasEntered) {
  // Unlike ReadEntryValue, an empty field is an error here. The value comes back as 0 and
  // InputError is set.
  EXPECT_EQ(ReadFieldValue(QString(), kLabel), 0);
  EXPECT_TRUE(InputError);
  ASSERT_EQ(fake->messages().size(), 1u);
  const auto [caption, text] = fake->messages().front();
  EXPECT_EQ(caption, "Warning");
  // The message's parts are joined with carriage returns. Splitting on '\r' gives its lines, with
  // an empty entry for each blank line.
  EXPECT_EQ(text.split(QLatin1Char('\r')), (QStringList{"INPUT ERROR", "", "(  Number of tests in battery:  )", "",
                                                        "Data have not been entered in this field."}));
}

TEST_F(InputChecks, ReadFieldValueOfBadTextShowsTheTextAsTyped) {
  // ReadFieldValue refuses a comma under this fake's separator, while ReadEntryValue takes it. The
  // bad-text message has no blank line between the heading and the label line, unlike the
  // empty-field message.
  EXPECT_EQ(ReadFieldValue(QStringLiteral("0,25"), kLabel), 0);
  EXPECT_TRUE(InputError);
  ASSERT_EQ(fake->messages().size(), 1u);
  const auto [caption, text] = fake->messages().front();
  EXPECT_EQ(caption, "Warning");
  EXPECT_EQ(text.split(QLatin1Char('\r')),
            (QStringList{"INPUT ERROR", "(  Number of tests in battery:  0,25  )", "", "Enter numeric data only."}));

  // Each refused text appears exactly as typed, blanks included, between the label and the closing
  // "  )".
  for (const char* bad : {"5-", " -5", "1.2.3", "1e3"}) {
    fake->clear();
    ReadFieldValue(QString::fromLatin1(bad), kLabel);
    EXPECT_TRUE(InputError) << bad;
    ASSERT_EQ(fake->messages().size(), 1u) << bad;
    EXPECT_TRUE(fake->messages().front().second.contains(kLabel + QStringLiteral("  ") + QString::fromLatin1(bad) +
                                                         QStringLiteral("  )")))
        << bad;
  }
}

TEST_F(InputChecks, ReadFieldValueAcceptsNumbersAndBlanks) {
  // Blanks alone read as 0 without complaint. Only a string with no characters at all counts as
  // "not entered".
  const std::pair<const char*, double> cases[] = {{"5", 5}, {"   ", 0}, {"1 5", 15}, {"-.5", -0.5}, {"20", 20}};
  for (const auto& [text, value] : cases) {
    InputError = true;
    EXPECT_EQ(ReadFieldValue(QString::fromLatin1(text), kLabel), value) << '"' << text << '"';
    EXPECT_FALSE(InputError) << '"' << text << '"';
  }
  EXPECT_TRUE(fake->calls.empty());
}

// ---------------------------------------------------------------- CheckIntegerAboveOne

TEST_F(InputChecks, CheckIntegerAboveOneAcceptsWholeNumbersFromTwo) {
  // Whole numbers from 2 upward pass silently.
  for (double x : {2.0, 3.0, 20.0, 50.0}) EXPECT_TRUE(CheckIntegerAboveOne(kLabel, x)) << x;
  EXPECT_TRUE(fake->calls.empty());
}

TEST_F(InputChecks, CheckIntegerAboveOneRefusesWithTheValueInItsMessage) {
  // A refused value is shown with three decimals. 1.9999 is shown as "2.000" yet refused, because
  // the check tests the value itself and not its rounded text.
  const std::pair<double, const char*> cases[] = {
      {1, "1.000"}, {2.5, "2.500"}, {-3, "-3.000"}, {0, "0.000"}, {1.9999, "2.000"}};
  for (const auto& [x, shown] : cases) {
    fake->clear();
    InputError = false;
    EXPECT_FALSE(CheckIntegerAboveOne(kLabel, x)) << x;
    EXPECT_FALSE(InputError) << "the Boolean check leaves the flag alone";
    EXPECT_EQ(fake->calls, (std::vector<RecordedCall>{
                               {"message", "Warning",
                                QStringLiteral("INPUT ERROR\r(  Number of tests in battery:  ") + QLatin1String(shown) +
                                    QStringLiteral("  )\rValue must be an integer greater than 1.")}}))
        << x;
  }
}

TEST_F(InputChecks, CheckIntegerAboveOneShowsTheUsersDecimalSeparator) {
  // The platform's decimal separator decides the mark in the shown value: 2.5 becomes "2,500".
  fake->separator = QLatin1Char(',');
  EXPECT_FALSE(CheckIntegerAboveOne(kLabel, 2.5));
  ASSERT_EQ(fake->messages().size(), 1u);
  EXPECT_TRUE(fake->messages().front().second.contains(QStringLiteral(":  2,500  )")));
}

TEST_F(InputChecks, CheckIntegerAboveOneRefusesWhatNoWholeNumberHolds) {
  // Beyond a signed 64-bit integer there is no truncation to compare with.
  EXPECT_FALSE(CheckIntegerAboveOne(kLabel, 1e19));
  // Infinity and NaN are refused as well, each with its own message, so the three calls leave
  // three messages.
  EXPECT_FALSE(CheckIntegerAboveOne(kLabel, std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(CheckIntegerAboveOne(kLabel, std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(fake->messages().size(), 3u);
}

// ---------------------------------------------------------------- FilterNumericKey, TruncateInput

TEST_F(InputChecks, FilterNumericKeyPassesDigitsSignPointAndEditingKeys) {
  // A comma comes back as a point. The other keys listed, including the three control codes, come
  // back unchanged and cause no beep or message.
  const std::pair<QChar, QChar> cases[] = {
      {u',', u'.'}, {u'.', u'.'},         {u'-', u'-'},         {u'0', u'0'},
      {u'9', u'9'}, {QChar(8), QChar(8)}, {QChar(9), QChar(9)}, {QChar(13), QChar(13)},
  };
  for (const auto& [key, passed] : cases) EXPECT_EQ(FilterNumericKey(key), passed) << int(key.unicode());
  EXPECT_TRUE(fake->calls.empty());
}

TEST_F(InputChecks, FilterNumericKeyRefusesOtherKeysWithBeepAndWarning) {
  // Each refused key returns QChar(0) after exactly a beep and then a warning, in that order. The
  // space, the plus and the e of an exponent are among the refused keys.
  for (QChar key : {QChar(u'a'), QChar(u'e'), QChar(u' '), QChar(u'+'), QChar(27), QChar(10)}) {
    fake->clear();
    EXPECT_EQ(FilterNumericKey(key), QChar(0)) << int(key.unicode());
    EXPECT_EQ(fake->calls, (std::vector<RecordedCall>{
                               {"beep", "", ""}, {"message", "Warning", "INPUT ERROR\r\rEnter numeric data only."}}))
        << int(key.unicode());
  }
}

TEST_F(InputChecks, TruncateInputKeepsSixCharactersAfterBeepAndWarning) {
  // "0.12345" has seven characters. The first six, "0.1234", are kept after one beep and one
  // warning.
  EXPECT_EQ(TruncateInput(QStringLiteral("0.12345")), QStringLiteral("0.1234"));
  EXPECT_EQ(fake->calls, (std::vector<RecordedCall>{
                             {"beep", "", ""}, {"message", "Warning", "Maximum length of input is 6 characters."}}));
}

// ---------------------------------------------------------------- program folder

TEST(ProgramFolder, WindowsPathsEndAtTheBackslashBeforeExe) {
  // The first ".exe" in any letter case counts, even inside a folder name. The folder is what
  // comes before the backslash preceding it, so "D:\a.exe.dir\..." gives "D:". With no backslash
  // before it the folder is empty.
  const std::pair<const char*, const char*> cases[] = {
      {R"(C:\Tools\Tessaline.exe)", R"(C:\Tools)"},
      {R"(C:\Program Files\Tessaline\TESSALINE.EXE)", R"(C:\Program Files\Tessaline)"},
      {R"(D:\a.exe.dir\sub\prog.exe)", "D:"},  // the first ".exe" counts, also in a folder name
      {R"(C:\Tools\Tessaline.Exe)", R"(C:\Tools)"},
      {"Tessaline.exe", ""},  // no backslash before the point
  };
  for (const auto& [path, folder] : cases)
    EXPECT_EQ(ProgramFolderOf(QString::fromLatin1(path)), QString::fromLatin1(folder)) << path;
}

TEST(ProgramFolder, PathsWithoutExeGiveEverythingBeforeTheLastSeparator) {
  // Without ".exe" the folder is everything before the last slash or backslash. A bare name, and
  // an empty path, give an empty folder.
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/tessaline/tessaline", "/opt/tessaline"},
      {"/usr/bin/tessaline", "/usr/bin"},
      {"/home/ann/v1.2/tessaline", "/home/ann/v1.2"},
      {"/home/ann/.executables/tessaline", "/home/ann"},  // ".exe" of a hidden folder stops the walk
      {R"(C:\Tools\Tessaline)", R"(C:\Tools)"},
      {"tessaline", ""},
      {"", ""},
  };
  for (const auto& [path, folder] : cases)
    EXPECT_EQ(ProgramFolderOf(QString::fromLatin1(path)), QString::fromLatin1(folder)) << path;
}

// The program path is read from the platform on each call, so changing it between calls changes
// the result.
TEST_F(InputChecks, GetProgramFolderAsksThePlatformForTheProgramPath) {
  fake->programPath = QStringLiteral("/opt/tessaline/bin/tessaline");
  EXPECT_EQ(GetProgramFolder(), QStringLiteral("/opt/tessaline/bin"));
  fake->programPath = QStringLiteral(R"(C:\Tools\Tessaline.exe)");
  EXPECT_EQ(GetProgramFolder(), QStringLiteral(R"(C:\Tools)"));
}

}  // namespace
