// The state file's format on its own: what is written, how it is read back,
// and that a failed save never costs the previous file; and the format of the
// tests' names beside it.
#include "formats/state_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "formats/names_file.h"

namespace {

namespace fs = std::filesystem;
using Matrix20 = simulation::CorrelationMatrix;

class StateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tessaline-state-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    path = (folder / "Tessaline.txt").string();
  }
  void TearDown() override {
    ::chmod(folder.c_str(), 0700);
    fs::remove_all(folder);
  }

  void WriteFile(const std::string& bytes) const {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  std::string ReadFile() const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Everything in the folder besides the state file itself.
  std::vector<std::string> Strays() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename() != "Tessaline.txt") names.push_back(entry.path().filename().string());
    return names;
  }
  // The numbers a reader gives for the file's content, `count` of them.
  std::vector<double> ReadNumbers(const std::string& bytes, int count) const {
    WriteFile(bytes);
    StateFile::Reader reader(path);
    std::vector<double> values;
    for (int n = 0; n < count; ++n) values.push_back(reader.ReadNumber());
    return values;
  }

  fs::path folder;
  std::string path;
};

// The matrix of the worked example: R(2,1) = 0.5, R(3,1) = 0.25, R(3,2) = -0.1.
Matrix20 ExampleMatrix() {
  Matrix20 m;
  for (int i = 1; i <= 3; ++i) m(i, i) = 1.0;
  m(2, 1) = m(1, 2) = 0.5;
  m(3, 1) = m(1, 3) = 0.25;
  m(3, 2) = m(2, 3) = -0.1;
  return m;
}

TEST_F(StateFileTest, RoundTripOfOrderThreeGivesTheSevenLinesAndTheMirroredMatrix) {
  StateFile::Replace(path, StateFile::Compose({"3"}, 3, ExampleMatrix()));
  EXPECT_EQ(ReadFile(), "3\r\n1.000\r\n0.500\r\n1.000\r\n0.250\r\n-0.100\r\n1.000\r\n");
  EXPECT_TRUE(Strays().empty());

  Matrix20 loaded;
  StateFile::Reader reader(path);
  EXPECT_EQ(reader.ReadNumber(), 3);
  StateFile::ReadLowerTriangle(reader, 3, loaded);
  // Each R(i, j) lands in [j, i]; below the diagonal nothing is written.
  EXPECT_EQ(loaded(1, 2), 0.5);
  EXPECT_EQ(loaded(1, 3), 0.25);
  EXPECT_EQ(loaded(2, 3), -0.1);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(loaded(i, i), 1.0);
  EXPECT_EQ(loaded(2, 1), 0.0);
  EXPECT_EQ(loaded(3, 1), 0.0);
  EXPECT_EQ(loaded(3, 2), 0.0);
}

TEST_F(StateFileTest, OrderFiveWritesSixteenLinesAndReadsBackToThreeDecimals) {
  const double lower[5][5] = {
      {1.0}, {0.234, 1.0}, {-0.05, 0.5, 1.0}, {0.12345, -0.9999, 0.7, 1.0}, {0.001, 0.0, 0.333333, 0.25, 1.0},
  };
  Matrix20 m;
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= i; ++j) m(i, j) = m(j, i) = lower[i - 1][j - 1];
  StateFile::Replace(path, StateFile::Compose({"5"}, 5, m));
  EXPECT_EQ(ReadFile(),
            "5\r\n"
            "1.000\r\n"
            "0.234\r\n1.000\r\n"
            "-0.050\r\n0.500\r\n1.000\r\n"
            "0.123\r\n-1.000\r\n0.700\r\n1.000\r\n"
            "0.001\r\n0.000\r\n0.333\r\n0.250\r\n1.000\r\n");

  Matrix20 loaded;
  StateFile::Reader reader(path);
  EXPECT_EQ(reader.ReadNumber(), 5);
  StateFile::ReadLowerTriangle(reader, 5, loaded);
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j < i; ++j) EXPECT_NEAR(loaded(j, i), lower[i - 1][j - 1], 0.0005) << i << "," << j;
}

TEST_F(StateFileTest, InputTextsAreWrittenAsTyped) {
  EXPECT_EQ(StateFile::Compose({" 5.0"}, 0, Matrix20{}), " 5.0\r\n");
  EXPECT_EQ(StateFile::Compose({"05"}, -1, Matrix20{}), "05\r\n");
}

TEST_F(StateFileTest, OrderAboveTwentyIsNeitherWrittenNorRead) {
  EXPECT_THROW(StateFile::Compose({"21"}, 21, Matrix20{}), StateFile::Error);

  WriteFile("0.5\r\n0.25\r\n");
  StateFile::Reader reader(path);
  Matrix20 store;
  try {
    StateFile::ReadLowerTriangle(reader, 25, store);
    FAIL() << "order 25 accepted";
  } catch (const StateFile::Error& error) {
    EXPECT_STREQ(error.what(), "Maximum number of variables is 20.");
  }
  for (int i = 1; i <= 20; ++i)
    for (int j = 1; j <= 20; ++j) EXPECT_EQ(store(i, j), 0.0);
  // Nothing was consumed.
  EXPECT_EQ(reader.ReadNumber(), 0.5);
}

TEST_F(StateFileTest, OrderZeroOrBelowReadsNothing) {
  WriteFile("0.5\r\n");
  StateFile::Reader reader(path);
  Matrix20 store;
  StateFile::ReadLowerTriangle(reader, 0, store);
  StateFile::ReadLowerTriangle(reader, -3, store);
  EXPECT_EQ(reader.ReadNumber(), 0.5);
}

struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<double> expected;
};

TEST_F(StateFileTest, ReaderTakesOneNumberPerLineWhateverSurroundsIt) {
  const ReadCase cases[] = {
      {"CR LF", "3\r\n1.000\r\n0.500\r\n", {3, 1, 0.5}},
      {"LF only", "3\n1.000\n0.500\n", {3, 1, 0.5}},
      {"CR only", "3\r1.000\r0.500", {3, 1, 0.5}},
      {"blank lines and blanks before a value", "\r\n\r\n   3\r\n\t\r\n \t 0.5\r\n", {3, 0.5}},
      {"text after a number", "3 tests\r\n0.5 = R(2,1)\r\n", {3, 0.5}},
      {"second number on a line ignored", "1 2\r\n3\r\n", {1, 3}},
      {"short file reads zeros", "3\r\n1.000\r\n", {3, 1, 0, 0, 0}},
      {"empty file", "", {0, 0}},
      {"only blank lines", "\r\n \r\n\r\n", {0}},
      {"code 26 ends the file",
       "3\r\n\x1a"
       "0.5\r\n",
       {3, 0}},
      {"code 26 inside a line", "3\x1a\r\n0.5\r\n", {3, 0}},
      {"no line end after the last number", "3\r\n-0.25", {3, -0.25}},
      {"signs, trailing stop and exponents", "+2.5e-1\r\n5.\r\n-0.050\r\n1E2\r\n-3e+1\r\n", {0.25, 5, -0.05, 100, -30}},
      {"tab ends a token", "7\t8\r\n9\r\n", {7, 9}},
      // Found by fuzz_state_file: every character up to code 32 is a blank.
      {"control characters and NULs count as blanks",
       std::string("3\r\x01\0\0\0\0\0\0\0"
                   "56\n07",
                   15),
       {3, 56, 7}},
  };
  for (const ReadCase& c : cases)
    EXPECT_EQ(ReadNumbers(c.bytes, static_cast<int>(c.expected.size())), c.expected) << c.name;
}

TEST_F(StateFileTest, ReaderJudgesALongTokenByItsFirstSixtyFourCharacters) {
  // 64 digits make a number; the 65th character, a letter, is never looked at.
  const std::string digits(64, '1');
  const std::vector<double> values = ReadNumbers(digits + "x\r\n2\r\n", 2);
  EXPECT_DOUBLE_EQ(values[0], 1.1111111111111111e63);
  EXPECT_EQ(values[1], 2);
}

TEST_F(StateFileTest, MalformedNumbersAreInvalidNumericInput) {
  const char* const malformed[] = {"abc", ".5", "5..1", "1.2.3", "1e",    "1e+", "--1", "+",    "-",
                                   "0,5", "5-", "0x10", "1e5x",  "1e2.5", "+-1", "$10", "1,000"};
  for (const char* token : malformed) {
    WriteFile(std::string(token) + "\r\n");
    StateFile::Reader reader(path);
    try {
      reader.ReadNumber();
      ADD_FAILURE() << token << " accepted";
    } catch (const StateFile::Error& error) {
      EXPECT_STREQ(error.what(), "Invalid numeric input") << token;
    }
  }
}

TEST_F(StateFileTest, AFailedValueLeavesTheValuesReadBeforeIt) {
  WriteFile("0.5\r\n0.25\r\nx\r\n1\r\n");
  StateFile::Reader reader(path);
  Matrix20 store;
  EXPECT_THROW(StateFile::ReadLowerTriangle(reader, 3, store), StateFile::Error);
  EXPECT_EQ(store(1, 1), 1.0);   // R(1,1) read and replaced by 1
  EXPECT_EQ(store(1, 2), 0.25);  // R(2,1)
  EXPECT_EQ(store(2, 2), 0.0);   // R(2,2) was the malformed one
  EXPECT_EQ(store(1, 3), 0.0);
}

TEST_F(StateFileTest, DiagonalValuesAreReadButReplacedByOne) {
  WriteFile("7\r\n0.5\r\n-2\r\n");
  StateFile::Reader reader(path);
  Matrix20 store;
  StateFile::ReadLowerTriangle(reader, 2, store);
  EXPECT_EQ(store(1, 1), 1.0);
  EXPECT_EQ(store(1, 2), 0.5);
  EXPECT_EQ(store(2, 2), 1.0);

  WriteFile("1\r\nbad\r\n");
  StateFile::Reader second(path);
  EXPECT_THROW(StateFile::ReadLowerTriangle(second, 2, store), StateFile::Error);
}

TEST_F(StateFileTest, AMissingFileCannotBeOpened) {
  try {
    StateFile::Reader reader(path);
    FAIL() << "opened a missing file";
  } catch (const StateFile::Error& error) {
    EXPECT_STREQ(error.what(), "File not found");
  }
  EXPECT_FALSE(StateFile::FileExists(path));
  fs::create_directory(path);
  EXPECT_FALSE(StateFile::FileExists(path));
}

// ---- Replacing the file ----

TEST_F(StateFileTest, ReplaceOverwritesAndKeepsThePermissions) {
  WriteFile("old\r\n");
  ::chmod(path.c_str(), 0640);
  StateFile::Replace(path, "new\r\n");
  EXPECT_EQ(ReadFile(), "new\r\n");
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_TRUE(Strays().empty());
}

// Each failure must be reported with its error text, keep the previous
// file as it was and leave no temporary file behind.
TEST_F(StateFileTest, AFolderStandingWhereTheFileShouldBeIsAccessDenied) {
  fs::create_directory(path);
  fs::create_directory(fs::path(path) / "inside");
  try {
    StateFile::Replace(path, "3\r\n");
    FAIL() << "replaced a folder";
  } catch (const StateFile::Error& error) {
    EXPECT_STREQ(error.what(), "File access denied");
  }
  EXPECT_TRUE(fs::is_directory(fs::path(path) / "inside"));
  EXPECT_TRUE(Strays().empty());
}

TEST_F(StateFileTest, AMissingFolderIsReported) {
  const std::string nowhere = (folder / "missing" / "Tessaline.txt").string();
  try {
    StateFile::Replace(nowhere, "3\r\n");
    FAIL() << "wrote into a missing folder";
  } catch (const StateFile::Error& error) {
    EXPECT_STREQ(error.what(), "File not found");
  }
}

TEST_F(StateFileTest, AWriteCutShortKeepsThePreviousFile) {
  // A file size limit fails the write part-way for any user, root included.
  WriteFile("3\r\n1.000\r\n0.500\r\n1.000\r\n0.250\r\n-0.100\r\n1.000\r\n");
  const std::string before = ReadFile();
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tight = saved;
  tight.rlim_cur = 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  std::optional<std::string> message;
  try {
    Matrix20 m;
    for (int i = 1; i <= 5; ++i) m(i, i) = 1.0;
    StateFile::Replace(path, StateFile::Compose({"5"}, 5, m));
  } catch (const StateFile::Error& error) {
    message = error.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(message.has_value()) << "a write beyond the limit succeeded";
  EXPECT_EQ(*message, "Disk full");
  EXPECT_EQ(ReadFile(), before);
  EXPECT_TRUE(Strays().empty());
}

// Beyond a file size limit the kernel sends SIGXFSZ, whose default action
// ends the process. The save fails as a full disk instead, leaves nothing
// behind and gives the signal back its disposition. In a child process, with
// the signal's default action, as a program has it.
TEST_F(StateFileTest, AFileSizeLimitIsADiskFullNotTheEndOfTheProgram) {
  WriteFile("2\r\n1.000\r\n0.500\r\n1.000\r\n");
  const std::string before = ReadFile();
  enum Outcome { Reported, NoFailure, OtherMessage, PreviousFileChanged, LeftBehind, SignalNotRestored };
  const auto save = [&]() -> Outcome {
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit tight{};
    ::getrlimit(RLIMIT_FSIZE, &tight);
    tight.rlim_cur = 10;
    ::setrlimit(RLIMIT_FSIZE, &tight);
    Matrix20 m;
    for (int i = 1; i <= 5; ++i) m(i, i) = 1.0;
    try {
      StateFile::Replace(path, StateFile::Compose({"5"}, 5, m));
      return NoFailure;
    } catch (const StateFile::Error& error) {
      if (std::string(error.what()) != "Disk full") return OtherMessage;
    }
    if (ReadFile() != before) return PreviousFileChanged;
    if (!Strays().empty()) return LeftBehind;
    struct sigaction now {};
    ::sigaction(SIGXFSZ, nullptr, &now);
    return now.sa_handler == SIG_DFL ? Reported : SignalNotRestored;
  };
  EXPECT_EXIT(::_exit(save()), ::testing::ExitedWithCode(Reported), "");
  EXPECT_EQ(ReadFile(), before);
  EXPECT_TRUE(Strays().empty());
}

TEST_F(StateFileTest, AFolderWithoutWritePermissionKeepsThePreviousFile) {
  WriteFile("3\r\n");
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  if (::access(folder.c_str(), W_OK) == 0) GTEST_SKIP() << "this user may write into any folder";
  try {
    StateFile::Replace(path, "5\r\n");
    FAIL() << "wrote into a read-only folder";
  } catch (const StateFile::Error& error) {
    EXPECT_STREQ(error.what(), "File access denied");
  }
  EXPECT_EQ(ReadFile(), "3\r\n");
  EXPECT_TRUE(Strays().empty());
}

TEST_F(StateFileTest, AWriteProtectedFileIsNotReplaced) {
  WriteFile("3\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  if (::access(path.c_str(), W_OK) == 0) GTEST_SKIP() << "this user may write into any file";
  try {
    StateFile::Replace(path, "5\r\n");
    FAIL() << "replaced a write-protected file";
  } catch (const StateFile::Error& error) {
    EXPECT_STREQ(error.what(), "File access denied");
  }
  EXPECT_EQ(ReadFile(), "3\r\n");
  EXPECT_TRUE(Strays().empty());
}

// The state file is read and written only as a regular file: a named pipe,
// a device or a socket in its place, directly or through a link, is refused
// with the error box of an unreadable file and left as it is; reading never
// waits on it.
TEST_F(StateFileTest, WhatIsNoRegularFileIsNeitherReadNorReplaced) {
  const std::string pipe = (folder / "pipe").string();
  const struct {
    const char* name;
    std::function<void()> make;
    fs::file_type stays;
  } cases[] = {
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }, fs::file_type::fifo},
      {"a link to a named pipe",
       [&] {
         ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
         fs::create_symlink(pipe, path);
       },
       fs::file_type::symlink},
      {"a link to /dev/full", [&] { fs::create_symlink("/dev/full", path); }, fs::file_type::symlink},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", path); }, fs::file_type::symlink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const std::vector<std::string> before = Strays();
    for (const bool writing : {false, true}) {
      try {
        if (writing)
          StateFile::Replace(path, "2\r\n");
        else
          StateFile::Reader reader(path);
        ADD_FAILURE() << (writing ? "replaced" : "read");
      } catch (const StateFile::Error& error) {
        EXPECT_STREQ(error.what(), "File access denied");
      }
    }
    EXPECT_EQ(fs::symlink_status(path).type(), c.stays);
    EXPECT_EQ(Strays(), before);
    fs::remove(path);
    fs::remove(pipe);
  }
  EXPECT_EQ(fs::status("/dev/full").type(), fs::file_type::character);
}

// A state file that is a link stays one: the file it names takes the new
// content and keeps its permissions.
TEST_F(StateFileTest, ALinkedFileStaysALink) {
  const fs::path real = folder / "elsewhere" / "kept.txt";
  fs::create_directory(real.parent_path());
  { std::ofstream(real, std::ios::binary) << "3\r\n"; }
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  fs::create_symlink("elsewhere/kept.txt", path);
  StateFile::Replace(path, "5\r\n");
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(ReadFile(), "5\r\n");
  EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640));
  EXPECT_EQ(Strays(), std::vector<std::string>{"elsewhere"});
  EXPECT_EQ(std::distance(fs::directory_iterator(real.parent_path()), fs::directory_iterator()), 1);
}

// A state file holds a few KB; a larger one is read to StateFile::ReadLimit
// and what lies beyond is as the end of the file, so no content keeps the
// reader busy.
TEST_F(StateFileTest, ReadingStopsAtTheLimit) {
  const std::string blanks(StateFile::ReadLimit - 3, '\0');
  const std::vector<double> within = ReadNumbers(blanks + "7\r\n", 1);
  EXPECT_EQ(within, std::vector<double>{7});
  const std::vector<double> beyond = ReadNumbers(blanks + "   7\r\n", 2);
  EXPECT_EQ(beyond, (std::vector<double>{0, 0}));
}

TEST_F(StateFileTest, DeleteRemovesTheFileAndIgnoresWhatIsNotThere) {
  StateFile::Delete(path);  // nothing there: no error
  WriteFile("3\r\n");
  StateFile::Delete(path);
  EXPECT_FALSE(fs::exists(path));
  fs::create_directory(path);
  StateFile::Delete(path);  // a folder is no state file
  EXPECT_TRUE(fs::is_directory(path));
}

// ---- The tests' names beside the state file ----

// The state file the names files of these tests are written with, and the
// tie line that names it.
const std::string kStateFile = "3\r\n1.000\r\n0.600\r\n1.000\r\n0.500\r\n0.400\r\n1.000\r\n";
const std::string kTie = NamesFile::Compose({}, kStateFile);

TEST(NamesFile, ComposesANameALineWithCrLf) {
  // The tie: the state file's check sum, a line of its own.
  EXPECT_EQ(kTie, "state file d9c39fb49e8ba1d9\r\n");
  const std::string longName(300, 'x');
  const struct {
    const char* name;
    std::vector<std::string> names;
    std::string bytes;
  } cases[] = {
      {"plain names", {"Vocabulary", "Digit Span", "Coding"}, "Vocabulary\r\nDigit Span\r\nCoding\r\n"},
      {"blank names keep their lines", {"", " \t ", "Coding"}, "-\r\n-\r\nCoding\r\n"},
      // Tabs, line ends, no-break (U+00A0), ideographic (U+3000) spaces and
      // the line separator (U+2028) are white space: trimmed, and a run of
      // them inside is one blank.
      {"white space",
       {" Digit \t Span\r",
        "Block\xC2\xA0\xC2\xA0"
        "Design\xE3\x80\x80",
        "Trail\xE2\x80\xA8Making"},
       "Digit Span\r\nBlock Design\r\nTrail Making\r\n"},
      {"UTF-8 kept, what is not UTF-8 as U+FFFD",
       {"Wortschatz \xC3\xA4", "Caf\xE9"},
       "Wortschatz \xC3\xA4\r\nCaf\xEF\xBF\xBD\r\n"},
      {"a long name whole", {longName, "B"}, longName + "\r\nB\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(NamesFile::Compose(c.names, kStateFile), kTie + c.bytes) << c.name;
}

TEST(NamesFile, ReadsTheNamesOfKTestsOrNone) {
  const std::string longName(2000, 'x');
  const std::vector<std::string> three = {"Vocabulary", "Digit Span", "Coding"};
  const std::string another = "3\r\n1.000\r\n0.600\r\n1.000\r\n0.500\r\n0.450\r\n1.000\r\n";
  struct Case {
    const char* name;
    std::string bytes;  // after the tie line, unless it is a tie of its own
    int k;
    std::vector<std::string> names;  // empty: none
  };
  // Names beside another state file than their own, or beside none known,
  // label no matrix.
  const Case untied[] = {
      {"written with another state file (another matrix)", NamesFile::Compose(three, another), 3, {}},
      {"written with the state file before a change by hand",
       NamesFile::Compose(three, "3\r\n1.000\r\n0.600\r\n1.000\r\n0.500\r\n0.400\r\n1.000\r\n\r\n"),
       3,
       {}},
      {"no tie: the names alone", "Vocabulary\r\nDigit Span\r\nCoding\r\n", 3, {}},
      {"a tie of another form", "state file D9C39FB49E8BA1D9\r\nVocabulary\r\nDigit Span\r\nCoding\r\n", 3, {}},
  };
  for (const Case& c : untied) EXPECT_EQ(NamesFile::Read(c.bytes, c.k, kStateFile), c.names) << c.name;
  const Case cases[] = {
      {"CR LF", "Vocabulary\r\nDigit Span\r\nCoding\r\n", 3, three},
      {"LF, no last line end", "Vocabulary\nDigit Span\nCoding", 3, three},
      {"blank lines and white space around names",
       "\r\n  Vocabulary \r\n\r\n\tDigit Span\xC2\xA0\r\n \r\nCoding\r\n\r\n", 3, three},
      {"a blank name as written", "-\r\nCoding\r\n", 2, {"-", "Coding"}},
      {"too few", "Vocabulary\r\nDigit Span\r\n", 3, {}},
      {"too many", "Vocabulary\r\nDigit Span\r\nCoding\r\nMatrices\r\n", 3, {}},
      {"empty", "", 2, {}},
      {"not UTF-8", "Caf\xE9\r\nCoding\r\n", 2, {"Caf\xEF\xBF\xBD", "Coding"}},
      {"a long name whole", longName + "\r\nCoding\r\n", 2, {longName, "Coding"}},
  };
  for (const Case& c : cases) EXPECT_EQ(NamesFile::Read(kTie + c.bytes, c.k, kStateFile), c.names) << c.name;
  // A byte-order mark is no part of the tie.
  EXPECT_EQ(NamesFile::Read("\xEF\xBB\xBF" + kTie + "Vocabulary\r\nCoding\r\n", 2, kStateFile),
            (std::vector<std::string>{"Vocabulary", "Coding"}));

  // What is written reads back as the names written.
  const std::vector<std::string> written = {"Vocabulary", "", "  Block  Design "};
  EXPECT_EQ(NamesFile::Read(NamesFile::Compose(written, kStateFile), 3, kStateFile),
            (std::vector<std::string>{"Vocabulary", "-", "Block Design"}));
}

// ---- The conversion of a text to a whole number ----

TEST(ToWholeNumber, LeadingBlanksAndOneMinusThenDigitsOnly) {
  const std::pair<const char*, int> accepted[] = {
      {"5", 5},
      {" 5", 5},
      {"   -12", -12},
      {"05", 5},
      {"-0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
  };
  for (const auto& [text, value] : accepted) EXPECT_EQ(StateFile::ToWholeNumber(text), value) << text;

  const char* const refused[] = {"",    " ",  "-",    "5 ",  "2.",         "1 5",         "+5",
                                 "- 5", "5a", "0x10", "0,5", "2147483648", "-2147483649", "99999999999999999999"};
  for (const char* text : refused) EXPECT_FALSE(StateFile::ToWholeNumber(text).has_value()) << text;
}

}  // namespace
