#pragma once
// files: the one way Tessaline writes a file, and reads one it keeps. Every
// writer goes through here: the state file, "Save Output", "Save Matrix...",
// "Save Chart..." and the command line's --plot.
//
// A write is all or nothing. The bytes go to a new file beside the target,
// which is written, flushed to disk (fsync) and then renamed over the target,
// so a failure at any step leaves the target as it was and no temporary file
// behind. Where no file can be made beside the target (a folder the user
// cannot write), the write fails; the target is never written in place.
//
// Only regular files are written:
//   - a symbolic link stays a link: the file it points to (through any chain
//     of links) is written, its temporary file made beside that file; a link
//     to a missing file creates that file;
//   - a folder, device, named pipe or socket is refused by name ("is a named
//     pipe, not a regular file") and never opened;
//   - an existing file this user may not write is refused (WriteProtected),
//     as writing into it would be, even when its folder would allow a rename;
//   - the replaced file's permissions are kept (and its owner and group where
//     the system allows); a new file gets the usual ones (0666 less umask).
//
// On Windows the same code resolves links with std::filesystem, takes the
// read-only attribute for write protection, and renames with MoveFileExW
// (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), which replaces an
// existing file within its folder in one step; when another program holds
// the target open without sharing deletion, the rename fails (CannotReplace)
// and the target is kept.
//
// Failures come back as a value: the kind of failure and the system's
// reason. Describe() is the one wording of each.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace files {

enum class FailureKind {
  NotRegularFile,  // a folder, device, named pipe or socket is in the file's place
  WriteProtected,  // the existing file may not be written by this user
  CannotCreate,    // no new file can be made beside the target
  CannotWrite,     // writing or flushing the new file failed (a full disk, a file size limit)
  CannotReplace,   // the finished file could not be put in the target's place
  CannotOpen,      // reading: the file cannot be opened (missing, no permission)
  CannotRead,      // reading: the file's bytes could not be read
};

// What stands where a regular file was expected.
enum class NodeKind { Folder, NamedPipe, Socket, Device, Other };

struct Failure {
  FailureKind kind;
  std::error_code reason;  // the system's reason; none for NotRegularFile
  NodeKind node = NodeKind::Other;
};

// The one wording of a failure, to follow the file's name:
//   "cannot create the file: Permission denied"
//   "cannot write the file: No space left on device"
//   "cannot replace the file: Device or resource busy"
//   "is write-protected"
//   "is a named pipe, not a regular file"
//   "cannot open the file: No such file or directory"
std::string Describe(const Failure& failure);

// The reason alone, for a message that names the step itself ("Cannot create
// file ..."): the system's text ("Permission denied"), or "It is a named pipe,
// not a regular file", "The file is write-protected".
std::string Reason(const Failure& failure);

// A write in two steps, for a caller that puts the file in place only once
// everything else it writes has succeeded. Stage() writes and flushes the new
// file beside the target; Commit() renames it over the target. Until
// Commit() succeeds the target is untouched, and a staged file that is not
// committed is removed when the object ends, or by RemoveStagedFiles() when a
// signal ends the program first.
class StagedFile {
 public:
  explicit StagedFile(std::filesystem::path target);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Checks the target (see above) and writes `bytes` to a new file beside it;
  // a file staged before and not committed is removed first.
  std::optional<Failure> Stage(std::string_view bytes);
  // Puts the staged file in the target's place. Only after a Stage() that
  // succeeded; once only.
  std::optional<Failure> Commit();

 private:
  void Abandon();

  std::filesystem::path target_;  // the named file, links resolved
  std::filesystem::path temporary_;
  int tracked_ = -1;  // its entry in the table RemoveStagedFiles() reads, or -1
  bool staged_ = false;
};

// Removes the temporary files of the StagedFile objects that live, for the
// handler of a signal that ends the program: async-signal-safe, it reads a
// fixed table of their names (kept from the moment each file is made until
// it is renamed or removed; signals are held while a name is entered) and
// calls unlink alone. It serves a handler that runs on the thread that
// stages, or while no other thread stages; the table holds 8 files at once,
// and a file beyond them is removed by its object only. Nothing on Windows.
void RemoveStagedFiles() noexcept;

// Whether `a` and `b` name one file as a write through either would find it:
// links followed (a link to a missing file names that file), two existing
// files one when std::filesystem::equivalent says so, two missing ones when
// their weakly canonical paths are equal, an existing and a missing one never.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether `path`, links followed, is the file open as `descriptor` (standard
// output redirected into it, say): the same device and inode. False when
// either cannot be looked at, and always on Windows.
bool IsOpenAs(const std::filesystem::path& path, int descriptor);

// Writes `bytes` as the whole content of `target`, as above. Nothing on
// success.
std::optional<Failure> WriteWholeFile(const std::filesystem::path& target, std::string_view bytes);

// Reads the regular file at `path` (links followed) into `bytes`, at most
// `limit` bytes of it: what lies beyond is not read. Never blocks: a named
// pipe, device, socket or folder is refused (NotRegularFile) before a byte is
// read from it.
std::optional<Failure> ReadRegularFile(const std::filesystem::path& path, std::size_t limit, std::string& bytes);

}  // namespace files
