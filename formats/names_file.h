#pragma once
// NamesFile: the tests' names of the stored matrix, "Tessaline.names.txt"
// beside the state file, so that the state file's own format stays as it is.
//
//   state file 3a7bd3e2360a3d29    the check sum of the state file written with it
//   one name a line, in the tests' order, CR LF after every line
//
// The first line ties the names to the state file, and so to the matrix,
// they were written with: names are read only beside the very bytes of that
// state file. A names file that could not be replaced when a new matrix was
// stored, or a state file changed by hand, leaves the matrix without names,
// never with those of another battery.
//
// A name is written as UTF-8 (what is not UTF-8 as U+FFFD), without white
// space at either end and each run of it inside one blank; a name that is
// then empty is written "-", so that every test keeps its line. Reading takes
// LF or CR LF, drops every CR, and takes each line that holds more than
// white space, without it at either end: those are the names when there are
// k of them, else there are none.
//
// The worksheet reads and writes the file through files/; this is only its
// format, free of widgets so that it is tested on its own.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace NamesFile {

// Twenty names of any sensible length fit many times over; reading stops
// after this many bytes as at the end of the file.
inline constexpr std::size_t ReadLimit = 64 * 1024;

// The file's bytes for the names of the k tests of the matrix in the state
// file whose bytes are `stateFile`.
std::string Compose(const std::vector<std::string>& names, std::string_view stateFile);

// The names of k tests that `bytes` holds beside the state file whose bytes
// are `stateFile`, or none (empty) when it holds another number of them or
// was written with another state file.
std::vector<std::string> Read(std::string_view bytes, int k, std::string_view stateFile);

}  // namespace NamesFile
