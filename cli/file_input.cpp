/*
 * Makes a POSIX file descriptor readable as a std::streambuf, through a 64 KiB buffer, and keeps
 * the errno of a failed open or read so the caller can say why reading stopped. The path
 * constructor opens the file and notes whether it is a folder. underflow refills the buffer and
 * turns a read error into a thrown system_error, which the reading stream turns into its badbit.
 */
#include "cli/file_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace cli {
namespace {

// Not inherited by programs this one starts, where the system knows the flag;
// read as bytes, with no line-end translation, where the system has one.
#ifndef O_CLOEXEC
constexpr int kNoInherit = 0;
#else
constexpr int kNoInherit = O_CLOEXEC;
#endif
#ifdef O_BINARY
constexpr int kBytes = O_BINARY;
#else
constexpr int kBytes = 0;
#endif

}  // namespace

FileInput::FileInput(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | kNoInherit | kBytes);
  // A failed open leaves fd_ negative and owned_ false, so isOpen() is false and the destructor
  // closes nothing.
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  owned_ = true;
  struct stat status {};
  // The open succeeds on a folder on some systems, so a folder is found here instead; a failed
  // fstat leaves folder_ false.
  if (::fstat(fd_, &status) == 0 && S_ISDIR(status.st_mode)) folder_ = true;
}

FileInput::~FileInput() {
  if (owned_) ::close(fd_);
}

std::string FileInput::errorText() const { return std::strerror(error_); }

std::string FileInput::readFailure() const {
  if (error_ == EBADF) return " is closed";
  if (error_ == EISDIR) return " is a folder, not a text";
  return ": cannot be read: " + errorText();
}

FileInput::int_type FileInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  ssize_t count;
  do {
    count = ::read(fd_, buffer_.data(), buffer_.size());
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    error_ = errno;
    throw std::system_error(error_, std::generic_category());
  }
  // A read of 0 bytes is the end of the text; only a negative count is a failure.
  if (count == 0) return traits_type::eof();
  setg(buffer_.data(), buffer_.data(), buffer_.data() + count);
  return traits_type::to_int_type(*gptr());
}

}  // namespace cli
