// The one file writer on its own: a file is replaced whole or not at all,
// only a regular file is ever written (a link's target, never a device, a
// pipe or a socket), permissions are kept, and a failure leaves nothing
// behind. Also the bounded, non-blocking reading of a kept file.
#include "files/whole_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <string>

namespace files {
// Failures in test messages as the user reads them.
void PrintTo(const Failure& failure, std::ostream* out) { *out << Describe(failure); }
}  // namespace files

namespace {

namespace fs = std::filesystem;

class WholeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tessaline-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    other = folder / "other";
    fs::create_directory(other);
  }
  void TearDown() override {
    ::chmod(folder.c_str(), 0700);
    ::chmod(other.c_str(), 0700);
    if (socket_ >= 0) ::close(socket_);
    fs::remove_all(folder);
  }

  static void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static std::set<std::string> Names(const fs::path& where) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(where)) names.insert(entry.path().filename().string());
    return names;
  }
  static mode_t Mode(const fs::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
  }
  static mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
  }
  // A listening Unix socket at `path`.
  void MakeSocket(const fs::path& path) {
    socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }

  fs::path folder, other;
  int socket_ = -1;
};

// What is no regular file is refused by name and left as it was, directly
// or through a link; nothing is left beside it.
TEST_F(WholeFile, WhatIsNoRegularFileIsRefusedByNameAndLeftAlone) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;  // makes the node at the path
    fs::file_type type;                         // what stays there
    const char* described;
  };
  const auto linkTo = [](fs::path target) { return [target](const fs::path& at) { fs::create_symlink(target, at); }; };
  const Case cases[] = {
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }, fs::file_type::directory,
       "is a folder, not a regular file"},
      {"a named pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }, fs::file_type::fifo,
       "is a named pipe, not a regular file"},
      {"a socket", [this](const fs::path& at) { MakeSocket(at); }, fs::file_type::socket,
       "is a socket, not a regular file"},
      {"a link to a named pipe",
       [&](const fs::path& at) {
         ASSERT_EQ(::mkfifo((other / "pipe").c_str(), 0644), 0);
         linkTo("other/pipe")(at);
       },
       fs::file_type::symlink, "is a named pipe, not a regular file"},
      {"a link to /dev/full", linkTo("/dev/full"), fs::file_type::symlink, "is a device, not a regular file"},
      {"a link to a link to a folder",
       [&](const fs::path& at) {
         fs::create_directory(other / "sub");
         fs::create_symlink(other / "sub", other / "link");
         linkTo(other / "link")(at);
       },
       fs::file_type::symlink, "is a folder, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = folder / "target";
    c.make(target);
    const std::set<std::string> before = Names(folder), beforeOther = Names(other);
    const std::optional<files::Failure> failure = files::WriteWholeFile(target, "new");
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, files::FailureKind::NotRegularFile);
    EXPECT_EQ(files::Describe(*failure), c.described);
    EXPECT_EQ(fs::symlink_status(target).type(), c.type);
    EXPECT_EQ(Names(folder), before);
    EXPECT_EQ(Names(other), beforeOther);
    fs::remove_all(target);
    fs::remove_all(other);
    fs::create_directory(other);
  }
  EXPECT_EQ(fs::status("/dev/full").type(), fs::file_type::character);
}

// A link stays a link: the file it names is replaced (or made), its
// temporary file beside that file, its permissions kept.
TEST_F(WholeFile, ALinkStaysALinkAndItsTargetIsReplaced) {
  struct Case {
    const char* name;
    fs::path link;     // written through
    fs::path written;  // the file that takes the bytes
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a relative link to a file in another folder", folder / "chart.svg", other / "real.svg",
       [&] {
         Write(other / "real.svg", "old");
         ::chmod((other / "real.svg").c_str(), 0640);
         fs::create_symlink("other/real.svg", folder / "chart.svg");
       }},
      {"a chain of two links", folder / "chart.svg", other / "real.svg",
       [&] {
         Write(other / "real.svg", "old");
         ::chmod((other / "real.svg").c_str(), 0640);
         fs::create_symlink("real.svg", other / "middle.svg");
         fs::create_symlink(other / "middle.svg", folder / "chart.svg");
       }},
      {"a link to a missing file", folder / "chart.svg", other / "new.svg",
       [&] { fs::create_symlink(other / "new.svg", folder / "chart.svg"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const bool existed = fs::exists(c.written);
    const std::set<std::string> before = Names(folder), beforeOther = Names(other);
    EXPECT_EQ(files::WriteWholeFile(c.link, "new content"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(c.link));
    EXPECT_EQ(Read(c.written), "new content");
    EXPECT_EQ(Mode(c.written), existed ? mode_t{0640} : NewFileMode());
    EXPECT_EQ(Names(folder), before);
    std::set<std::string> expectedOther = beforeOther;
    expectedOther.insert(c.written.filename().string());
    EXPECT_EQ(Names(other), expectedOther);
    fs::remove(c.link);
    fs::remove_all(other);
    fs::create_directory(other);
  }
}

TEST_F(WholeFile, ANewFileHasTheUsualPermissionsAReplacedOneKeepsItsOwn) {
  const fs::path made = folder / "made.txt", kept = folder / "kept.txt";
  EXPECT_EQ(files::WriteWholeFile(made, "made"), std::nullopt);
  EXPECT_EQ(Read(made), "made");
  EXPECT_EQ(Mode(made), NewFileMode());

  Write(kept, "a much longer previous content");
  ASSERT_EQ(::chmod(kept.c_str(), 0604), 0);
  EXPECT_EQ(files::WriteWholeFile(kept, "short"), std::nullopt);
  EXPECT_EQ(Read(kept), "short");
  EXPECT_EQ(Mode(kept), mode_t{0604});
  EXPECT_EQ(Names(folder), (std::set<std::string>{"kept.txt", "made.txt", "other"}));
}

// A write cut short (here by a file size limit, for any user, root
// included) or a missing folder: the previous file stays whole, nothing is
// left beside it.
TEST_F(WholeFile, AFailedWriteKeepsThePreviousFileAndLeavesNothing) {
  const fs::path target = folder / "kept.txt";
  Write(target, "previous");
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  const std::optional<files::Failure> cut = files::WriteWholeFile(target, "more than four bytes");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->kind, files::FailureKind::CannotWrite);
  EXPECT_EQ(cut->reason, std::errc::file_too_large);
  EXPECT_EQ(Read(target), "previous");
  EXPECT_EQ(Names(folder), (std::set<std::string>{"kept.txt", "other"}));

  const std::optional<files::Failure> missing = files::WriteWholeFile(folder / "missing" / "x.txt", "x");
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(files::Describe(*missing), "cannot create the file: No such file or directory");
}

TEST_F(WholeFile, AWriteProtectedFileIsRefused) {
  const fs::path target = folder / "protected.svg";
  Write(target, "previous");
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  if (::access(target.c_str(), W_OK) == 0) GTEST_SKIP() << "this user may write into any file";
  const std::optional<files::Failure> failure = files::WriteWholeFile(target, "new");
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind, files::FailureKind::WriteProtected);
  EXPECT_EQ(files::Describe(*failure), "is write-protected");
  EXPECT_EQ(Read(target), "previous");
  EXPECT_EQ(Mode(target), mode_t{0444});
  EXPECT_EQ(Names(folder), (std::set<std::string>{"other", "protected.svg"}));
}

// Where no file can be made beside the target, the target is not written in
// place either, however writable it is.
TEST_F(WholeFile, AFolderWithoutWritePermissionIsRefusedEvenForAWritableFile) {
  const fs::path target = folder / "writable.png";
  Write(target, "previous");
  ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  if (::access(folder.c_str(), W_OK) == 0) GTEST_SKIP() << "this user may write into any folder";
  const std::optional<files::Failure> failure = files::WriteWholeFile(target, "new");
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind, files::FailureKind::CannotCreate);
  EXPECT_EQ(failure->reason, std::errc::permission_denied);
  EXPECT_EQ(Read(target), "previous");
  EXPECT_EQ(Names(folder), (std::set<std::string>{"other", "writable.png"}));
}

// Staged, the new file waits beside the target; only Commit puts it in
// place, and a staged file that is not committed goes away.
TEST_F(WholeFile, AStagedFileReplacesTheTargetOnlyWhenCommitted) {
  const fs::path target = folder / "chart.svg";
  Write(target, "previous");
  {
    files::StagedFile staged(target);
    EXPECT_EQ(staged.Stage("abandoned"), std::nullopt);
    EXPECT_EQ(Read(target), "previous");
    EXPECT_EQ(Names(folder).size(), 3u) << "the target, the staged file, other";
  }
  EXPECT_EQ(Read(target), "previous");
  EXPECT_EQ(Names(folder), (std::set<std::string>{"chart.svg", "other"}));

  // What a signal's handler calls removes the staged files that live, and
  // only those; their objects end as usual.
  {
    files::StagedFile first(target), second(folder / "table.csv");
    EXPECT_EQ(first.Stage("a"), std::nullopt);
    EXPECT_EQ(second.Stage("b"), std::nullopt);
    EXPECT_EQ(Names(folder).size(), 4u);
    files::RemoveStagedFiles();
    EXPECT_EQ(Names(folder), (std::set<std::string>{"chart.svg", "other"}));
  }

  files::StagedFile staged(target);
  EXPECT_EQ(staged.Stage("committed"), std::nullopt);
  EXPECT_EQ(staged.Commit(), std::nullopt);
  EXPECT_EQ(Read(target), "committed");
  files::RemoveStagedFiles();
  EXPECT_EQ(Read(target), "committed");
  EXPECT_EQ(Names(folder), (std::set<std::string>{"chart.svg", "other"}));
}

// Two names are one file by identity, not by spelling: links, hard links,
// "..", relative and absolute paths; two files not yet made are one when
// they would be made at one place.
TEST_F(WholeFile, SameFileIsTheSameFileByIdentity) {
  Write(folder / "m.txt", "1");
  Write(folder / "n.txt", "1");
  fs::create_symlink("m.txt", folder / "link");
  fs::create_symlink("missing.svg", folder / "dangling");
  fs::create_hard_link(folder / "m.txt", folder / "hard");
  const std::string cwd = fs::current_path().string();
  fs::current_path(folder);
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"m.txt", "m.txt", true},
      {"m.txt", "n.txt", false},
      {"m.txt", "link", true},
      {"m.txt", "hard", true},
      {"other/../m.txt", "m.txt", true},
      {"new.svg", "./new.svg", true},
      {"new.svg", "other/../new.svg", true},
      {"new.svg", "other/new.svg", false},
      {"dangling", "missing.svg", true},
      {"m.txt", "missing.svg", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " and " + c.b);
    EXPECT_EQ(files::SameFile(c.a, c.b), c.same);
    EXPECT_EQ(files::SameFile(c.b, folder / c.a), c.same);
  }
  fs::current_path(cwd);
}

// Reading takes a regular file only, never waits on a pipe, and reads no
// more than it is allowed.
TEST_F(WholeFile, ReadingTakesARegularFileAndAtMostTheLimit) {
  Write(folder / "small", "3\r\n1.000\r\n");
  Write(folder / "large", std::string(100000, ' ') + "5");
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
  fs::create_symlink(folder / "pipe", folder / "link-to-pipe");
  fs::create_symlink("/dev/zero", folder / "link-to-zero");
  MakeSocket(folder / "socket");
  struct Case {
    const char* name;
    std::optional<files::FailureKind> failure;
    std::string bytes;  // read, or the failure's wording
  };
  const Case cases[] = {
      {"small", std::nullopt, "3\r\n1.000\r\n"},
      {"large", std::nullopt, std::string(1000, ' ')},
      {"missing", files::FailureKind::CannotOpen, "cannot open the file: No such file or directory"},
      {"other", files::FailureKind::NotRegularFile, "is a folder, not a regular file"},
      {"pipe", files::FailureKind::NotRegularFile, "is a named pipe, not a regular file"},
      {"link-to-pipe", files::FailureKind::NotRegularFile, "is a named pipe, not a regular file"},
      {"link-to-zero", files::FailureKind::NotRegularFile, "is a device, not a regular file"},
      {"socket", files::FailureKind::NotRegularFile, "is a socket, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = "left over";
    const std::optional<files::Failure> failure = files::ReadRegularFile(folder / c.name, 1000, bytes);
    if (!c.failure) {
      EXPECT_EQ(failure, std::nullopt);
      EXPECT_EQ(bytes, c.bytes);
      continue;
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, *c.failure);
    EXPECT_EQ(files::Describe(*failure), c.bytes);
    EXPECT_EQ(bytes, "");
  }
}

}  // namespace
