// base-rates MATRIX_FILE [TRIALS]
//
// Reads a battery's correlation matrix, estimates the base rates of abnormal
// scores at level 5 (below the 5th percentile) and prints every percentage
// as one CSV table, a row per criterion, measure and j: the columns of
// tessaline-cli --format long. std::to_chars writes each number as the
// shortest text that reads back as the same double, so the table holds the
// run's numbers exactly.
#include <tessaline/tessaline.h>

#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

namespace {

template <class T>
std::string Text(T value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

template <class T>
std::string Text(const std::optional<T>& value) {
  return value ? Text(*value) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: base-rates MATRIX_FILE [TRIALS]\n";
    return 2;
  }
  tessaline::Request request;
  try {
    request.battery = tessaline::ReadBattery(argv[1]);
  } catch (const tessaline::Error& error) {
    std::cerr << "base-rates: " << error.what() << " (" << error.code() << ")\n";
    return 2;
  }
  request.level = 5;
  if (argc == 3) {
    // A whole number; Calculate refuses one out of range with its reason.
    const std::string text = argv[2];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), request.trials);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
      std::cerr << "base-rates: TRIALS must be a whole number, not '" << text << "'\n";
      return 2;
    }
  }

  const tessaline::Outcome outcome = tessaline::Calculate(request);
  if (!outcome.completed()) {
    for (const tessaline::Message& error : outcome.errors())
      std::cerr << "base-rates: " << error.text << " (" << error.code << ", " << error.field << ")\n";
    return 3;
  }
  std::cout << "criterion,level,percentile,low_cutoff,two_tailed_cutoff,population,measure,j,count,percent,se,"
               "ci_low,ci_high\n";
  for (const tessaline::Rate& rate : outcome.rates())
    std::cout << rate.criterion << ',' << Text(rate.level) << ',' << Text(rate.percentile) << ','
              << Text(rate.lowCutoff) << ',' << Text(rate.twoTailedCutoff) << ',' << rate.population << ','
              << rate.measure << ',' << Text(rate.j) << ',' << rate.count << ',' << Text(rate.percent) << ','
              << Text(rate.se) << ',' << Text(rate.ciLow) << ',' << Text(rate.ciHigh) << '\n';
  return 0;
}
