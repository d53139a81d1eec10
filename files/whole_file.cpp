#include "files/whole_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <fstream>
#include <random>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace files {

namespace fs = std::filesystem;

namespace {

// As many links as the system follows in one path (Linux's limit).
constexpr int kLinkLimit = 40;

std::error_code ErrnoCode(int errnum) { return {errnum, std::generic_category()}; }

Failure Fail(FailureKind kind, std::error_code reason) { return {kind, reason, NodeKind::Other}; }

NodeKind KindOf(fs::file_type type) {
  switch (type) {
    case fs::file_type::directory:
      return NodeKind::Folder;
    case fs::file_type::fifo:
      return NodeKind::NamedPipe;
    case fs::file_type::socket:
      return NodeKind::Socket;
    case fs::file_type::character:
    case fs::file_type::block:
      return NodeKind::Device;
    default:
      return NodeKind::Other;
  }
}

std::string NodeText(NodeKind node) {
  switch (node) {
    case NodeKind::Folder:
      return "a folder";
    case NodeKind::NamedPipe:
      return "a named pipe";
    case NodeKind::Socket:
      return "a socket";
    case NodeKind::Device:
      return "a device";
    case NodeKind::Other:
      break;
  }
  return "not a file";
}

// The file a write to `path` lands in: `path` itself, or what the link at
// `path` names, through any chain of links. A link to a missing file gives
// that file's path.
std::optional<fs::path> ResolveLinks(fs::path path, std::error_code& reason) {
  for (int hop = 0; hop <= kLinkLimit; ++hop) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (status.type() == fs::file_type::not_found) return path;
    if (ec) {
      reason = ec;
      return std::nullopt;
    }
    if (status.type() != fs::file_type::symlink) return path;
    const fs::path next = fs::read_symlink(path, ec);
    if (ec) {
      reason = ec;
      return std::nullopt;
    }
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  reason = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  return std::nullopt;
}

// The temporary file's name beside `target`: hidden, after the target's own
// name (shortened, so the name stays within the system's limit).
fs::path TemporaryPattern(const fs::path& target) {
  std::string name = target.filename().string();
  if (name.size() > 200) name.resize(200);
  return target.parent_path() / ("." + name + ".XXXXXX");
}

#ifndef _WIN32

// The temporary files that live, where a signal handler reads them: a fixed
// table, its names written before their entries are marked in use, so that
// RemoveStagedFiles() needs no allocation and no lock.
#ifdef PATH_MAX
constexpr std::size_t kTrackedName = PATH_MAX;  // the longest path a file can be made at, its NUL included
#else
constexpr std::size_t kTrackedName = 4096;
#endif
constexpr std::size_t kTrackedFiles = 8;
enum TrackedState : int { kFree, kWriting, kInUse };
struct TrackedFile {
  std::atomic<int> state{kFree};
  char name[kTrackedName];
};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the table's states");
TrackedFile trackedFiles[kTrackedFiles];

// Enters `name` in the table: its entry, or -1 when the table is full or the
// name does not fit.
int Track(const std::string& name) {
  if (name.size() >= kTrackedName) return -1;
  for (std::size_t n = 0; n < kTrackedFiles; ++n) {
    int free = kFree;
    if (!trackedFiles[n].state.compare_exchange_strong(free, kWriting, std::memory_order_acquire)) continue;
    std::memcpy(trackedFiles[n].name, name.c_str(), name.size() + 1);
    trackedFiles[n].state.store(kInUse, std::memory_order_release);
    return static_cast<int>(n);
  }
  return -1;
}

void Untrack(int& entry) {
  if (entry >= 0) trackedFiles[entry].state.store(kFree, std::memory_order_release);
  entry = -1;
}

// While it lives, the signals that come from outside the program wait: the
// temporary file is made and entered in the table in one step for a handler
// that removes it.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigfillset(&held);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&held, fault);
    restore_ = ::pthread_sigmask(SIG_BLOCK, &held, &previous_) == 0;
  }
  ~SignalsHeld() {
    if (restore_) ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_{};
  bool restore_ = false;
};

// While it lives, a write beyond the process's file size limit fails with
// EFBIG (reported as a write failure) instead of raising SIGXFSZ, whose
// default action ends the program with the temporary file left behind. The
// signal's disposition before is given back at the end.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    restore_ = ::sigaction(SIGXFSZ, &ignore, &previous_) == 0;
  }
  ~FileSizeSignalIgnored() {
    if (restore_) ::sigaction(SIGXFSZ, &previous_, nullptr);
  }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction previous_ {};
  bool restore_ = false;
};

// Writes all of `bytes` to `fd` and flushes them to disk; 0 or the errno.
int WriteAndFlush(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return ENOSPC;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  // On disk before the rename, so a crash leaves either file whole. Some
  // file systems cannot sync a file (EINVAL); their writes stand as made.
  if (::fsync(fd) != 0 && errno != EINVAL) return errno;
  return 0;
}

// Makes the rename itself durable; a folder that cannot be synced is left as
// it is (the file's own content is already on disk).
void SyncFolder(const fs::path& file) {
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

#else

int WriteAndFlush(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const unsigned chunk = left > 0x40000000u ? 0x40000000u : static_cast<unsigned>(left);
    const int written = ::_write(fd, data, chunk);
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (::_commit(fd) != 0) return errno;
  return 0;
}

#endif

}  // namespace

std::string Reason(const Failure& failure) {
  switch (failure.kind) {
    case FailureKind::NotRegularFile:
      return "It is " + NodeText(failure.node) + ", not a regular file";
    case FailureKind::WriteProtected:
      return "The file is write-protected";
    default:
      return failure.reason.message();
  }
}

std::string Describe(const Failure& failure) {
  switch (failure.kind) {
    case FailureKind::NotRegularFile:
      return "is " + NodeText(failure.node) + ", not a regular file";
    case FailureKind::WriteProtected:
      return "is write-protected";
    case FailureKind::CannotCreate:
      return "cannot create the file: " + failure.reason.message();
    case FailureKind::CannotWrite:
      return "cannot write the file: " + failure.reason.message();
    case FailureKind::CannotReplace:
      return "cannot replace the file: " + failure.reason.message();
    case FailureKind::CannotOpen:
      return "cannot open the file: " + failure.reason.message();
    case FailureKind::CannotRead:
      return "cannot read the file: " + failure.reason.message();
  }
  return failure.reason.message();
}

StagedFile::StagedFile(fs::path target) : target_(std::move(target)) {}

StagedFile::~StagedFile() { Abandon(); }

void StagedFile::Abandon() {
  if (!temporary_.empty()) {
    std::error_code ignored;
    fs::remove(temporary_, ignored);
    temporary_.clear();
  }
#ifndef _WIN32
  // Once the file is gone: a handler that still finds its name removes nothing.
  Untrack(tracked_);
#endif
  staged_ = false;
}

std::optional<Failure> StagedFile::Stage(std::string_view bytes) {
  Abandon();
  std::error_code reason;
  const std::optional<fs::path> resolved = ResolveLinks(target_, reason);
  if (!resolved) return Fail(FailureKind::CannotCreate, reason);
  target_ = *resolved;

  std::error_code ec;
  const fs::file_status status = fs::status(target_, ec);
  const bool exists = status.type() != fs::file_type::not_found && !ec;
  if (exists && status.type() != fs::file_type::regular)
    return Failure{FailureKind::NotRegularFile, {}, KindOf(status.type())};

#ifndef _WIN32
  // The new file takes the old one's permissions, owner and group, or the
  // usual permissions of a new file.
  struct stat old {};
  const bool replacing = exists && ::stat(target_.c_str(), &old) == 0;
  mode_t mode = 0;
  if (replacing) {
    // A rename would slip past a write-protected file; it is refused as
    // writing into it would be.
    if (::access(target_.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM))
      return Fail(FailureKind::WriteProtected, ErrnoCode(errno));
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  const FileSizeSignalIgnored noSignal;
  std::string temporary = TemporaryPattern(target_).string();
  int fd = -1;
  {
    const SignalsHeld held;
    fd = ::mkstemp(temporary.data());
    if (fd < 0) return Fail(FailureKind::CannotCreate, ErrnoCode(errno));
    tracked_ = Track(temporary);
  }
  temporary_ = temporary;
  // Owner and group first: a change of owner may clear set-id bits.
  if (replacing && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
    [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
  }
  ::fchmod(fd, mode);
  int failure = WriteAndFlush(fd, bytes);
  if (::close(fd) != 0 && failure == 0) failure = errno;
#else
  if (exists && (status.permissions() & fs::perms::owner_write) == fs::perms::none)
    return Fail(FailureKind::WriteProtected, std::make_error_code(std::errc::permission_denied));
  const std::wstring pattern = TemporaryPattern(target_).wstring();
  std::random_device random;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    std::wstring name = pattern.substr(0, pattern.size() - 6);
    for (int i = 0; i < 6; ++i) name += L"0123456789abcdefghijklmnopqrstuvwxyz"[random() % 36];
    const errno_t opened = ::_wsopen_s(&fd, name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                                       _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (opened == 0) {
      temporary_ = name;
    } else if (opened != EEXIST) {
      return Fail(FailureKind::CannotCreate, ErrnoCode(opened));
    }
  }
  if (fd < 0) return Fail(FailureKind::CannotCreate, ErrnoCode(EEXIST));
  int failure = WriteAndFlush(fd, bytes);
  if (::_close(fd) != 0 && failure == 0) failure = errno;
#endif
  if (failure != 0) {
    Abandon();
    return Fail(FailureKind::CannotWrite, ErrnoCode(failure));
  }
  staged_ = true;
  return std::nullopt;
}

std::optional<Failure> StagedFile::Commit() {
  if (!staged_) return Fail(FailureKind::CannotReplace, std::make_error_code(std::errc::invalid_argument));
#ifndef _WIN32
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int errnum = errno;
    Abandon();
    return Fail(FailureKind::CannotReplace, ErrnoCode(errnum));
  }
  // Once renamed: a handler that still finds the name removes nothing.
  Untrack(tracked_);
  SyncFolder(target_);
#else
  if (!::MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const std::error_code reason(static_cast<int>(::GetLastError()), std::system_category());
    Abandon();
    return Fail(FailureKind::CannotReplace, reason);
  }
#endif
  temporary_.clear();
  staged_ = false;
  return std::nullopt;
}

void RemoveStagedFiles() noexcept {
#ifndef _WIN32
  for (TrackedFile& file : trackedFiles)
    if (file.state.load(std::memory_order_acquire) == kInUse) ::unlink(file.name);
#endif
}

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ignored;
  const std::optional<fs::path> first = ResolveLinks(a, ignored);
  const std::optional<fs::path> second = ResolveLinks(b, ignored);
  if (!first || !second) return false;
  std::error_code firstError, secondError;
  const bool firstThere = fs::exists(*first, firstError);
  const bool secondThere = fs::exists(*second, secondError);
  if (firstError || secondError) return false;
  if (firstThere != secondThere) return false;
  std::error_code ec;
  if (firstThere) return fs::equivalent(*first, *second, ec) && !ec;
  // Neither is there yet: the same place once made.
  // Absolute first: weakly_canonical leaves a relative path of which no
  // part exists relative.
  const auto place = [](const fs::path& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error) return path.lexically_normal();
    const fs::path canonical = fs::weakly_canonical(absolute, error);
    return (error ? absolute : canonical).lexically_normal();
  };
  return place(*first) == place(*second);
}

bool IsOpenAs(const fs::path& path, int descriptor) {
#ifndef _WIN32
  struct stat open {
  }, named{};
  if (::fstat(descriptor, &open) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
#else
  (void)path;
  (void)descriptor;
  return false;
#endif
}

std::optional<Failure> WriteWholeFile(const fs::path& target, std::string_view bytes) {
  StagedFile file(target);
  if (std::optional<Failure> failure = file.Stage(bytes)) return failure;
  return file.Commit();
}

std::optional<Failure> ReadRegularFile(const fs::path& path, std::size_t limit, std::string& bytes) {
  bytes.clear();
#ifndef _WIN32
  // Without O_NONBLOCK, opening a named pipe waits for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int errnum = errno;
    // A socket cannot be opened at all (ENXIO); it is named as what it is.
    struct stat status {};
    if (errnum == ENXIO && ::stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode))
      return Failure{FailureKind::NotRegularFile, {}, NodeKind::Socket};
    return Fail(FailureKind::CannotOpen, ErrnoCode(errnum));
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    const int errnum = errno;
    ::close(fd);
    return Fail(FailureKind::CannotOpen, ErrnoCode(errnum));
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    const fs::file_type type = S_ISDIR(status.st_mode)    ? fs::file_type::directory
                               : S_ISFIFO(status.st_mode) ? fs::file_type::fifo
                               : S_ISSOCK(status.st_mode) ? fs::file_type::socket
                               : S_ISCHR(status.st_mode)  ? fs::file_type::character
                               : S_ISBLK(status.st_mode)  ? fs::file_type::block
                                                          : fs::file_type::unknown;
    return Failure{FailureKind::NotRegularFile, {}, KindOf(type)};
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  char buffer[8192];
  while (bytes.size() < limit) {
    const std::size_t want = std::min(sizeof buffer, limit - bytes.size());
    const ssize_t got = ::read(fd, buffer, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int errnum = errno;
      ::close(fd);
      bytes.clear();
      return Fail(FailureKind::CannotRead, ErrnoCode(errnum));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
#else
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found || ec)
    return Fail(FailureKind::CannotOpen, ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));
  if (status.type() != fs::file_type::regular) return Failure{FailureKind::NotRegularFile, {}, KindOf(status.type())};
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(FailureKind::CannotOpen, std::make_error_code(std::errc::permission_denied));
  bytes.resize(limit);
  in.read(bytes.data(), static_cast<std::streamsize>(limit));
  if (in.bad()) {
    bytes.clear();
    return Fail(FailureKind::CannotRead, std::make_error_code(std::errc::io_error));
  }
  bytes.resize(static_cast<std::size_t>(in.gcount()));
#endif
  return std::nullopt;
}

}  // namespace files
