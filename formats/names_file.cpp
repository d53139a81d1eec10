#include "formats/names_file.h"

#include <cstdint>

#include "text/text.h"

namespace NamesFile {
namespace {

// Stands for a blank name, so that its test keeps its line.
constexpr std::string_view kBlankName = "-";
constexpr std::string_view kLineEnd = "\r\n";

// The first line: the 64-bit FNV-1a check sum of the state file's bytes, in
// hexadecimal. Two state files a user keeps one after the other have the
// same sum by chance once in 2^64.
std::string TieLine(std::string_view stateFile) {
  std::uint64_t sum = 0xcbf29ce484222325ULL;
  for (const char c : stateFile) {
    sum ^= static_cast<unsigned char>(c);
    sum *= 0x100000001b3ULL;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string line = "state file ";
  for (int shift = 60; shift >= 0; shift -= 4) line += kHex[(sum >> shift) & 15];
  return line;
}

}  // namespace

std::string Compose(const std::vector<std::string>& names, std::string_view stateFile) {
  std::string bytes = TieLine(stateFile);
  bytes.append(kLineEnd);
  for (const std::string& name : names) {
    const std::string line = simulation::text::SimplifyWhiteSpace(simulation::text::WellFormedUtf8(name));
    bytes.append(line.empty() ? kBlankName : std::string_view(line));
    bytes.append(kLineEnd);
  }
  return bytes;
}

std::vector<std::string> Read(std::string_view bytes, int k, std::string_view stateFile) {
  // Every CR goes, at a line's end or inside it.
  std::string text;
  for (const char c : simulation::text::WellFormedUtf8(bytes))
    if (c != '\r') text += c;
  std::vector<std::string> names;
  std::string_view rest = text;
  // The tie first: the names of another state file's matrix are none.
  const std::size_t tieEnd = rest.find('\n');
  if (simulation::text::TrimWhiteSpace(rest.substr(0, tieEnd)) != TieLine(stateFile)) return names;
  rest.remove_prefix(tieEnd == std::string_view::npos ? rest.size() : tieEnd + 1);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view name = simulation::text::TrimWhiteSpace(rest.substr(0, end));
    if (!name.empty()) names.emplace_back(name);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  if (static_cast<int>(names.size()) != k) names.clear();
  return names;
}

}  // namespace NamesFile
