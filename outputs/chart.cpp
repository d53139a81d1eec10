/*
 * Turns a run's base rates into chart geometry, then writes that geometry out as an SVG document.
 * DescribeBaseRateChart picks one percentage axis from the largest j = 1 rate, or the largest
 * normative upper end if that is larger. It then lays out two panels with their ticks, maps each
 * rate array to pixel points, and adds the optional shaded bands and the person's ringed marks.
 * ChartSvg walks that description in drawing order: the titles, each panel's grid and frame, the
 * series, the rings, the legend and the footer text. The file-scope helpers turn numbers into SVG
 * attribute text and escape any text that is written out. ChartFileFormatOf chooses the saved
 * format from a path's extension.
 */
#include "outputs/chart.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "model/criteria.h"
#include "numerics/format.h"

namespace simulation {
namespace {

using numerics::format_fixed;
using numerics::format_int;

// The frame: a title and subtitle above two panels, the legend and the
// person's counts below them.
constexpr double kPanelTop = 96;
constexpr double kPanelHeight = 360;
constexpr double kLeftMargin = 92;
constexpr double kRightMargin = 28;
constexpr double kPanelGap = 76;
// With the 960-pixel chart width this gives (960 − 92 − 28 − 76) / 2 = 382 pixels for each panel.
constexpr double kPanelWidth = (chartWidth - kLeftMargin - kRightMargin - kPanelGap) / 2;
// Room between the frame of a panel and its first and last points.
constexpr double kInset = 16;
// Markers are drawn where the points are at least this far apart.
constexpr double kMarkerSpacing = 9;

// A CSS font-family list, written once on the group that encloses every text element.
const char* const kFont = "Liberation Sans, Arial, Helvetica, sans-serif";

// 1 000 000: digits in groups of three, apart by a blank, which reads the
// same whatever the decimal separator.
std::string Grouped(std::int64_t value) {
  const std::string digits = format_int(value);
  const std::size_t sign = digits[0] == '-' ? 1 : 0;
  std::string grouped = digits.substr(0, sign);
  for (std::size_t i = sign; i < digits.size(); ++i) {
    // A blank goes before each digit that has a multiple of three digits left, counting that
    // digit, and never before the first digit. For example, −1234567 has 8 characters and sign 1,
    // so blanks go before indices 2 and 5, giving "-1 234 567".
    if (i > sign && (digits.size() - i) % 3 == 0) grouped += ' ';
    grouped += digits[i];
  }
  return grouped;
}

// Four decimals with the caller's separator, for the person's percentages printed under the chart.
std::string Percent(numerics::extended value, char sep) { return format_fixed(value, 0, 4, sep) + "%"; }

// A number for an SVG attribute: a full stop, at most two decimals.
std::string Coordinate(double value) {
  // The value is rounded to hundredths first, so the formatted text always ends in two decimals.
  // Trailing zeros are then trimmed only as far as the full stop, so 10.00 becomes "10" and not
  // "1", and 12.50 becomes "12.5".
  std::string text = format_fixed(std::round(value * 100) / 100, 0, 2, '.');
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  // A small negative value such as −0.001 rounds to a negative zero, is formatted as "-0.00" and
  // trims to "-0", which is written as "0".
  return text == "-0" ? "0" : text;
}

// Replaces the four characters that would end element text or a double-quoted attribute; every
// attribute in this file is double-quoted, so apostrophes are left as they are.
std::string Escaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// Ticks at the multiples of a round step, at most about ten, and at 1
// where the step leaves room for it.
std::vector<int> TickValues(int count) {
  // The step is the first candidate that leaves at most ten multiples. For count 20, 20/1 = 20 is
  // too many and 20/2 = 10 is enough, so ticks fall at 2, 4, …, 20. For count 190 the step is 20,
  // so ticks fall at 1, 20, 40, …, 180. For count 5 the step is 1, giving 1 to 5.
  int step = 1;
  for (const int candidate : {1, 2, 5, 10, 20, 25, 50}) {
    step = candidate;
    if (count / candidate <= 10) break;
  }
  std::vector<int> values;
  // With step 2 no tick is put at 1, so the labels run 2, 4, … without a 1 beside the 2. The loop
  // skips j = 1, so when the step is 1 the tick at 1 is not added twice.
  if (step != 2) values.push_back(1);
  for (int j = step; j <= count; j += step)
    if (j > 1) values.push_back(j);
  return values;
}

double XOf(const ChartPanel& panel, int j, int count) {
  if (count == 1) return panel.left + panel.width / 2;
  return panel.left + kInset + (j - 1) * (panel.width - 2 * kInset) / (count - 1);
}

// The percentage axis runs from 0 to the first of these tops that holds
// every point with a little room above it, so that small percentages are
// not squeezed against the floor nor the largest against the frame.
struct PercentAxis {
  // The axis maximum, in percent.
  double top;
  // The distance between labelled y ticks, in percent.
  double step;
};
constexpr PercentAxis kPercentAxes[] = {{1, 0.2}, {2, 0.5}, {5, 1}, {10, 2}, {20, 5}, {25, 5}, {50, 10}, {100, 20}};

// An axis is chosen only if the largest value fits under 97 % of its top. For example, 4.9 exceeds
// 5 × 0.97 = 4.85, so the 10 % axis is used. Values above 97 fall through to the 100 % axis.
PercentAxis AxisFor(numerics::extended largest) {
  for (const PercentAxis& axis : kPercentAxes)
    if (largest <= axis.top * 0.97) return axis;
  return kPercentAxes[std::size(kPercentAxes) - 1];
}

// 0 % maps to the panel's bottom edge and `top` maps to its upper edge; values are not clamped.
double YOf(const ChartPanel& panel, numerics::extended percent, double top) {
  return panel.top + panel.height * (1 - static_cast<double>(percent) / top);
}

// The x ticks come from TickValues. The y ticks run from 0 to the axis top in steps of the axis
// step; the 1e‑9 slack keeps the top tick if rounding pushes n × step just past the top. Steps
// below 1 get one decimal, so the 1 % axis is labelled 0.0, 0.2, …, 1.0.
ChartPanel Panel(std::string title, double left, int count, PercentAxis axis) {
  ChartPanel panel;
  panel.title = std::move(title);
  panel.left = left;
  panel.top = kPanelTop;
  panel.width = kPanelWidth;
  panel.height = kPanelHeight;
  for (const int j : TickValues(count)) panel.xTicks.push_back({XOf(panel, j, count), format_int(j)});
  const int decimals = axis.step < 1 ? 1 : 0;
  for (int n = 0; n * axis.step <= axis.top + 1e-9; ++n)
    panel.yTicks.push_back({YOf(panel, n * axis.step, axis.top), format_fixed(n * axis.step, 0, decimals, '.')});
  return panel;
}

// `percent` is any callable that maps j, counted from 1, to a percentage.
template <class Percentages>
ChartSeries Series(std::string id, std::string legend, std::string colour, std::string dashes, MarkerShape marker,
                   const ChartPanel& panel, int count, double top, Percentages percent) {
  ChartSeries series{std::move(id), std::move(legend), std::move(colour), std::move(dashes), marker, true, {}, {}, {}};
  for (int j = 1; j <= count; ++j) series.points.push_back({XOf(panel, j, count), YOf(panel, percent(j), top)});
  // Markers are kept only where neighbouring points are at least 9 pixels apart. With 20 tests the
  // left panel's 18.4-pixel spacing keeps them, while the 190 points of C are about 1.9 pixels
  // apart and lose them. The count == 1 test also avoids a division by zero.
  series.markersShown = count == 1 || (panel.width - 2 * kInset) / (count - 1) >= kMarkerSpacing;
  return series;
}

void Marker(std::ostringstream& svg, MarkerShape shape, ChartPoint at, double size, const std::string& fill,
            const std::string& stroke, double strokeWidth) {
  const std::string paint =
      "fill=\"" + fill + "\" stroke=\"" + stroke + "\" stroke-width=\"" + Coordinate(strokeWidth) + "\"";
  switch (shape) {
    case MarkerShape::Circle:
      svg << "<circle cx=\"" << Coordinate(at.x) << "\" cy=\"" << Coordinate(at.y) << "\" r=\"" << Coordinate(size)
          << "\" " << paint << "/>\n";
      break;
    case MarkerShape::Square:
      svg << "<rect x=\"" << Coordinate(at.x - size) << "\" y=\"" << Coordinate(at.y - size) << "\" width=\""
          << Coordinate(2 * size) << "\" height=\"" << Coordinate(2 * size) << "\" " << paint << "/>\n";
      break;
    case MarkerShape::Triangle: {
      const double r = size * 1.25;
      svg << "<polygon points=\"" << Coordinate(at.x) << ',' << Coordinate(at.y - r) << ' '
          << Coordinate(at.x - r * 0.866) << ',' << Coordinate(at.y + r / 2) << ' ' << Coordinate(at.x + r * 0.866)
          << ',' << Coordinate(at.y + r / 2) << "\" " << paint << "/>\n";
      break;
    }
  }
}

// The text-anchor attribute is written only when it is not "start", which is SVG's default.
// `extra` is appended raw, while the text itself is escaped.
void Text(std::ostringstream& svg, double x, double y, const std::string& text, const char* anchor = "start",
          int size = 14, bool bold = false, const std::string& extra = {}) {
  svg << "<text x=\"" << Coordinate(x) << "\" y=\"" << Coordinate(y) << "\" font-size=\"" << size << "\"";
  if (std::string(anchor) != "start") svg << " text-anchor=\"" << anchor << "\"";
  if (bold) svg << " font-weight=\"bold\"";
  svg << extra << ">" << Escaped(text) << "</text>\n";
}

void Line(std::ostringstream& svg, double x1, double y1, double x2, double y2, const char* stroke, double width,
          const std::string& dashes = {}) {
  svg << "<line x1=\"" << Coordinate(x1) << "\" y1=\"" << Coordinate(y1) << "\" x2=\"" << Coordinate(x2) << "\" y2=\""
      << Coordinate(y2) << "\" stroke=\"" << stroke << "\" stroke-width=\"" << Coordinate(width) << "\"";
  if (!dashes.empty()) svg << " stroke-dasharray=\"" << dashes << "\"";
  svg << "/>\n";
}

// Writes only the stroke attributes of a line; the caller opens and closes the element.
void Stroke(std::ostringstream& svg, const ChartSeries& series) {
  svg << " fill=\"none\" stroke=\"" << series.colour << "\" stroke-width=\"2.5\" stroke-linejoin=\"round\"";
  if (!series.dashes.empty()) svg << " stroke-dasharray=\"" << series.dashes << "\"";
}

// Grid lines and tick labels are drawn first, then the frame and titles, and the series last, so
// the curves and markers lie on top of the grid.
void DrawPanel(std::ostringstream& svg, const BaseRateChart& chart, const ChartPanel& panel,
               const std::string& xLabel) {
  const double bottom = panel.top + panel.height;
  for (const ChartTick& tick : panel.yTicks) {
    Line(svg, panel.left, tick.position, panel.left + panel.width, tick.position, "#d4d4d4", 1);
    Text(svg, panel.left - 8, tick.position + 5, tick.label, "end", 14);
  }
  for (const ChartTick& tick : panel.xTicks) {
    Line(svg, tick.position, bottom, tick.position, bottom + 6, "#000000", 1.5);
    Text(svg, tick.position, bottom + 24, tick.label, "middle", 14);
  }
  svg << "<rect x=\"" << Coordinate(panel.left) << "\" y=\"" << Coordinate(panel.top) << "\" width=\""
      << Coordinate(panel.width) << "\" height=\"" << Coordinate(panel.height)
      << "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.5\"/>\n";
  Text(svg, panel.left + panel.width / 2, panel.top - 12, panel.title, "middle", 16, true);
  Text(svg, panel.left + panel.width / 2, bottom + 50, xLabel, "middle", 15);

  for (const int index : panel.series) {
    const ChartSeries& series = chart.series[static_cast<std::size_t>(index)];
    svg << "<g id=\"series-" << series.id << "\">\n";
    if (!series.bandHigh.empty()) {
      // The band's outline runs forward along the upper ends and then backward along the lower
      // ends, so the polygon closes into one ribbon around the line.
      svg << "<polygon id=\"band-" << series.id << "\" points=\"";
      for (std::size_t n = 0; n < series.bandHigh.size(); ++n)
        svg << (n ? " " : "") << Coordinate(series.bandHigh[n].x) << ',' << Coordinate(series.bandHigh[n].y);
      for (std::size_t n = series.bandLow.size(); n-- > 0;)
        svg << ' ' << Coordinate(series.bandLow[n].x) << ',' << Coordinate(series.bandLow[n].y);
      svg << "\" fill=\"" << series.colour << "\" fill-opacity=\"0.2\" stroke=\"none\"/>\n";
    }
    // A single point has no line to draw; its marker still shows, because a count of 1 always has
    // markersShown set.
    if (series.points.size() > 1) {
      svg << "<polyline points=\"";
      for (std::size_t n = 0; n < series.points.size(); ++n)
        svg << (n ? " " : "") << Coordinate(series.points[n].x) << ',' << Coordinate(series.points[n].y);
      svg << "\"";
      Stroke(svg, series);
      svg << "/>\n";
    }
    if (series.markersShown)
      for (const ChartPoint& point : series.points) Marker(svg, series.marker, point, 4.5, series.colour, "none", 0);
    svg << "</g>\n";
  }
}

}  // namespace

// The decimal separator is used only for the person's percentages. Tick labels and coordinates
// always use a full stop. Rate arrays are read from index 1, that is j = 1, up to k for A and B
// and up to P for C.
BaseRateChart DescribeBaseRateChart(const RunRecord& run, const Profile* profile, char decimalSeparator,
                                    const NormativeIntervals* normative, std::int64_t normativeN) {
  const int k = run.k;
  const int P = pairCount(k);
  const char sep = decimalSeparator;
  BaseRateChart chart;
  chart.title = "Percentage of the population with j or more abnormal results";
  chart.subtitle = format_int(k) + " tests; abnormal: " + std::string(abnormality_level(run.level).caption) + "; " +
                   Grouped(run.trialCount) + " simulated individuals";
  chart.yLabel = "Percentage of the population with j or more";
  const auto& rates = run.rates;
  auto low = [&](int j) { return rates.lowScorePercent[static_cast<std::size_t>(j)]; };
  auto deviation = [&](int j) { return rates.deviationPercent[static_cast<std::size_t>(j)]; };
  auto difference = [&](int j) {
    return static_cast<numerics::extended>(rates.differencePercent[static_cast<std::size_t>(j)]);
  };
  // "j or more" is largest at j = 1, and so is each interval's upper end.
  numerics::extended largest = std::max({low(1), deviation(1), difference(1)});
  if (normative)
    largest = std::max({largest, static_cast<numerics::extended>(normative->low[1].high),
                        static_cast<numerics::extended>(normative->deviation[1].high),
                        static_cast<numerics::extended>(normative->difference[1].high)});
  // Both panels share this one axis, so the three curves are read on the same percentage scale.
  const PercentAxis axis = AxisFor(largest);
  chart.left = Panel("Low scores (A) and deviations (B)", kLeftMargin, k, axis);
  // The right panel starts at 92 + 382 + 76 = 550 pixels.
  chart.right = Panel("Pairwise differences (C)", kLeftMargin + kPanelWidth + kPanelGap, P, axis);

  chart.series.push_back(
      Series("A", "(A) low scores", "#1f4e9a", "", MarkerShape::Circle, chart.left, k, axis.top, low));
  chart.series.push_back(Series("B", "(B) deviations from the mean", "#c0501a", "9,5", MarkerShape::Square, chart.left,
                                k, axis.top, deviation));
  chart.series.push_back(Series("C", "(C) pairwise differences", "#2a7d3a", "3,4", MarkerShape::Triangle, chart.right,
                                P, axis.top, difference));
  // These indices follow the order in which the series were pushed: 0 is A, 1 is B and 2 is C. The
  // marks and bands refer to the series by the same numbers.
  chart.left.series = {0, 1};
  chart.right.series = {2};
  if (normative) {
    // Each j gets two points at the same x, one at the interval's low end and one at its high end,
    // on the shared axis.
    auto band = [&](ChartSeries& series, const ChartPanel& panel, int count, auto range) {
      for (int j = 1; j <= count; ++j) {
        const PercentRange& r = range(static_cast<std::size_t>(j));
        series.bandLow.push_back({XOf(panel, j, count), YOf(panel, r.low, axis.top)});
        series.bandHigh.push_back({XOf(panel, j, count), YOf(panel, r.high, axis.top)});
      }
    };
    band(chart.series[0], chart.left, k, [&](std::size_t j) { return normative->low[j]; });
    band(chart.series[1], chart.left, k, [&](std::size_t j) { return normative->deviation[j]; });
    band(chart.series[2], chart.right, P, [&](std::size_t j) { return normative->difference[j]; });
    chart.bandText = "Shaded: each base rate's 95 % interval for a normative sample of ";
    chart.bandText += Grouped(normativeN);
    chart.bandText += " people";
  }

  if (profile) {
    struct Count {
      int series;
      int count;
      numerics::extended percent;
      const char* singular;
      const char* plural;
    };
    const Count counts[] = {
        {0, profile->counts.low, profile->lowPercent, "abnormally low score", "abnormally low scores"},
        {1, profile->counts.deviation, profile->deviationPercent, "abnormally large deviation",
         "abnormally large deviations"},
        {2, profile->counts.difference, profile->differencePercent, "abnormally large pairwise difference",
         "abnormally large pairwise differences"},
    };
    for (const Count& c : counts) {
      const ChartSeries& series = chart.series[static_cast<std::size_t>(c.series)];
      const std::string label = "(" + series.id + ") ";
      // A zero count produces a line of text but no ring, so `marks` holds only the counts above
      // 0.
      if (c.count == 0) {
        chart.personText.push_back(label + "no " + c.singular);
        continue;
      }
      // The ring sits on the point for j = count, which is element count − 1 because the points
      // start at j = 1.
      chart.marks.push_back({"person-" + series.id, c.series, series.points[static_cast<std::size_t>(c.count - 1)]});
      chart.personText.push_back(label + format_int(c.count) + " " + (c.count == 1 ? c.singular : c.plural) + ": " +
                                 Percent(c.percent, sep) + " of the population have " + format_int(c.count) +
                                 " or more");
    }
  }
  return chart;
}

std::string ChartSvg(const BaseRateChart& chart) {
  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.2\" baseProfile=\"tiny\" width=\"" << chartWidth
      << "\" height=\"" << chartHeight << "\" viewBox=\"0 0 " << chartWidth << ' ' << chartHeight << "\">\n"
      << "<title>" << Escaped(chart.title) << "</title>\n"
      << "<rect x=\"0\" y=\"0\" width=\"" << chartWidth << "\" height=\"" << chartHeight << "\" fill=\"#ffffff\"/>\n"
      << "<g font-family=\"" << kFont << "\" fill=\"#000000\">\n";
  // The title and subtitle are centred on the full chart width, above the panels, which start at y
  // = 96.
  Text(svg, chartWidth / 2.0, 34, chart.title, "middle", 21, true);
  Text(svg, chartWidth / 2.0, 60, chart.subtitle, "middle", 15);
  const double middle = kPanelTop + kPanelHeight / 2;
  // The y label is rotated −90° about its own anchor point (26, 276), so it reads upwards beside
  // the left panel.
  Text(svg, 26, middle, chart.yLabel, "middle", 15, false, " transform=\"rotate(-90 26 " + Coordinate(middle) + ")\"");
  DrawPanel(svg, chart, chart.left, "j: number of abnormal scores or deviations");
  DrawPanel(svg, chart, chart.right, "j: number of abnormal pairwise differences");

  // Marks are drawn after both panels, so each ring lies over the curves and bands.
  for (const ChartMark& mark : chart.marks) {
    const ChartSeries& series = chart.series[static_cast<std::size_t>(mark.series)];
    svg << "<g id=\"" << mark.id << "\">\n";
    Marker(svg, series.marker, mark.at, 6.5, series.colour, "#000000", 1.5);
    svg << "<circle cx=\"" << Coordinate(mark.at.x) << "\" cy=\"" << Coordinate(mark.at.y)
        << "\" r=\"13\" fill=\"none\" stroke=\"#000000\" stroke-width=\"2.5\"/>\n"
        << "</g>\n";
  }

  // The legend: a sample of each line with its marker, then the ring.
  double x = kLeftMargin;
  // The legend sits at 96 + 360 + 92 = 548, below the x labels. Entries are spaced (960 − 92 − 28)
  // / 3 = 280 pixels apart.
  const double y = kPanelTop + kPanelHeight + 92;
  for (const ChartSeries& series : chart.series) {
    svg << "<polyline points=\"" << Coordinate(x) << ',' << Coordinate(y) << ' ' << Coordinate(x + 44) << ','
        << Coordinate(y) << "\"";
    Stroke(svg, series);
    svg << "/>\n";
    Marker(svg, series.marker, {x + 22, y}, 4.5, series.colour, "none", 0);
    Text(svg, x + 52, y + 5, series.legend, "start", 14);
    x += (chartWidth - kLeftMargin - kRightMargin) / 3;
  }
  // The footer text stacks downwards: the band note 26 pixels under the legend, the person heading
  // 34 pixels under whatever came before it, then 20 pixels for each count line.
  double below = y;
  if (!chart.bandText.empty()) {
    below += 26;
    Text(svg, kLeftMargin, below, chart.bandText, "start", 14);
  }
  if (!chart.personText.empty()) {
    double line = below + 34;
    svg << "<circle cx=\"" << Coordinate(kLeftMargin + 10) << "\" cy=\"" << Coordinate(line - 5)
        << "\" r=\"9\" fill=\"none\" stroke=\"#000000\" stroke-width=\"2.5\"/>\n";
    Text(svg, kLeftMargin + 28, line, "This person's counts, ringed on the curves:", "start", 14, true);
    for (const std::string& text : chart.personText) {
      line += 20;
      Text(svg, kLeftMargin + 28, line, text, "start", 14);
    }
  }
  svg << "</g>\n</svg>\n";
  return svg.str();
}

std::optional<ChartFileFormat> ChartFileFormatOf(std::string_view path) {
  const std::size_t dot = path.find_last_of('.');
  // Only a dot in the last path component counts. In "out.d/chart" a slash follows the dot, so the
  // result is none.
  if (dot == std::string_view::npos || path.find_first_of("/\\", dot) != std::string_view::npos) return std::nullopt;
  std::string extension(path.substr(dot + 1));
  // Only ASCII letters are lowered, so "Chart.PNG" and "chart.Svg" are both recognised.
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (extension == "svg") return ChartFileFormat::Svg;
  if (extension == "png") return ChartFileFormat::Png;
  return std::nullopt;
}

}  // namespace simulation
