#pragma once
// Input from a file descriptor for the command-line front end, with the
// reason of a failure kept: opening a path, refusing a folder, and a read
// error (a closed standard input, a folder given as standard input) that
// reaches the reader as a stream error instead of looking like the end of
// the text.
#include <array>
#include <streambuf>
#include <string>

namespace cli {

class FileInput : public std::streambuf {
 public:
  // Reads `fd`, which stays open (standard input).
  explicit FileInput(int fd) : fd_(fd) {}
  // Opens `path` for reading; see error().
  explicit FileInput(const std::string& path);
  ~FileInput() override;
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  bool isFolder() const { return folder_; }
  // The errno of the failed open or read, 0 when none failed.
  int error() const { return error_; }
  // The system's text for error().
  std::string errorText() const;
  // A failed read, to follow the source's name: " is closed" (a closed
  // standard input), " is a folder, not a text", ": cannot be read: ...".
  std::string readFailure() const;

 protected:
  // Throws on a read error; the stream that reads sets its badbit.
  int_type underflow() override;

 private:
  int fd_ = -1;
  bool owned_ = false;
  bool folder_ = false;
  int error_ = 0;
  std::array<char, 65536> buffer_;
};

}  // namespace cli
