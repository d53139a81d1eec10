#pragma once
// The command-line front end: the same calculation as the windows, for batch
// and scripted use.
//
//   tessaline-cli [--level N] [--notes TEXT]... [--format report|csv|json]
//                 [--trials N] MATRIX_FILE
//
// Exit status 0 on success, 1 when the output could not be written, 2 for
// bad usage or input, 3 when the matrix is not positive definite.
#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace cli
