#include "formats/names_file.h"

#include "text/text.h"

namespace NamesFile {
namespace {

// Stands for a blank name, so that its test keeps its line.
constexpr std::string_view kBlankName = "-";
constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

std::string Compose(const std::vector<std::string>& names) {
  std::string bytes;
  for (const std::string& name : names) {
    const std::string line = simulation::text::SimplifyWhiteSpace(simulation::text::WellFormedUtf8(name));
    bytes.append(line.empty() ? kBlankName : std::string_view(line));
    bytes.append(kLineEnd);
  }
  return bytes;
}

std::vector<std::string> Read(std::string_view bytes, int k) {
  // Every CR goes, at a line's end or inside it.
  std::string text;
  for (const char c : simulation::text::WellFormedUtf8(bytes))
    if (c != '\r') text += c;
  std::vector<std::string> names;
  std::string_view rest = text;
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
