/*
 * Writes a lower triangle with its diagonal as text, one CRLF-ended line per row, taking each
 * cell's text from a callback. Names are written, as a label line and at the start of each row
 * with tab-separated fields, only when the labelled text reads back through ReadMatrixText with
 * the same names. Otherwise the rows are unlabelled, with blanks between the numbers.
 */
#include "formats/matrix_writer.h"

#include "formats/matrix_text.h"
#include "numerics/format.h"

namespace simulation {
namespace {

// A name as one field: in double quotes, its quotes doubled, when it holds
// a tab, a line end or a quote.
std::string Field(const std::string& name) {
  // For example, a"b is written as "a""b".
  if (name.find_first_of("\t\r\n\"") == std::string::npos) return name;
  std::string quoted = "\"";
  for (const char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string Compose(int k, const std::vector<std::string>* names,
                    const std::function<std::string(int r, int c)>& cells) {
  std::string text;
  if (names) {
    // The leading tab leaves the first field empty, which puts each label above its column beside
    // the row-name column.
    for (const std::string& name : *names) text += "\t" + Field(name);
    text += "\r\n";
  }
  for (int r = 1; r <= k; ++r) {
    std::string row = names ? Field((*names)[static_cast<std::size_t>(r - 1)]) : std::string();
    for (int c = 1; c <= r; ++c) {
      if (names || c > 1) row += names ? "\t" : " ";
      row += cells(r, c);
    }
    text += row + "\r\n";
  }
  return text;
}

}  // namespace

std::string LowerTriangleText(int k, const std::vector<std::string>& names,
                              const std::function<std::string(int r, int c)>& cells) {
  // The read-back uses default options, so when k exceeds numerics::max_tests, or a name does not
  // read back as itself, the unlabelled text is returned.
  if (static_cast<int>(names.size()) == k) {
    const std::string labelled = Compose(k, &names, cells);
    MatrixText back;
    MatrixTextError error;
    if (ReadMatrixText(labelled, back, error) && back.names == names) return labelled;
  }
  return Compose(k, nullptr, cells);
}

std::string LowerTriangleText(int k, const std::vector<std::string>& names, const CorrelationMatrix& R) {
  return LowerTriangleText(k, names, [&R](int r, int c) { return numerics::format_fixed(R(r, c), 0, 3); });
}

}  // namespace simulation
