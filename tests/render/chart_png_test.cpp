// The chart drawn offscreen to the bytes of a PNG file, as tessaline-cli
// --plot and the chart window write it: its size, that it is drawn at all, and each curve
// in its own colour where it belongs.
#include "render/svg_image.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cmath>
#include <optional>
#include <string>

#include "outputs/chart.h"

namespace {

// Pixels of `image` within `tolerance` of `colour` in every channel, in the
// rectangle [left, right) x [top, bottom).
int PixelsOf(const QImage& image, QColor colour, double left, double top, double right, double bottom,
             int tolerance = 24) {
  int count = 0;
  for (int y = static_cast<int>(top); y < static_cast<int>(bottom); ++y)
    for (int x = static_cast<int>(left); x < static_cast<int>(right); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (std::abs(pixel.red() - colour.red()) <= tolerance && std::abs(pixel.green() - colour.green()) <= tolerance &&
          std::abs(pixel.blue() - colour.blue()) <= tolerance)
        ++count;
    }
  return count;
}

TEST(ChartPng, DrawnOffscreenWithEachCurveInItsPanel) {
  simulation::RunRecord run;
  run.k = 5;
  for (int j = 1; j <= 5; ++j) {
    run.rates.lowScorePercent[j] = 30.0L / j;
    run.rates.deviationPercent[j] = 28.0L / (j * j);
  }
  for (int j = 1; j <= 10; ++j) run.rates.differencePercent[j] = 40 * std::exp(-0.4 * j);
  const simulation::BaseRateChart chart = simulation::DescribeBaseRateChart(run, nullptr);

  const std::optional<std::string> png = render::PngOfSvg(simulation::ChartSvg(chart));
  ASSERT_TRUE(png.has_value());

  QImage image;
  ASSERT_TRUE(image.loadFromData(QByteArray::fromStdString(*png), "PNG"));
  EXPECT_EQ(image.size(), QSize(simulation::chartWidth, simulation::chartHeight));
  EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
  const int dark = PixelsOf(image, Qt::black, 0, 0, image.width(), image.height(), 60);
  EXPECT_GT(dark, 2000) << "axes, frames and texts";

  const simulation::ChartPanel& left = chart.left;
  const simulation::ChartPanel& right = chart.right;
  for (const auto& series : chart.series) {
    const simulation::ChartPanel& home = series.id == "C" ? right : left;
    const simulation::ChartPanel& other = series.id == "C" ? left : right;
    const QColor colour(QString::fromStdString(series.colour));
    EXPECT_GT(PixelsOf(image, colour, home.left, home.top, home.left + home.width, home.top + home.height), 150)
        << series.id;
    EXPECT_EQ(PixelsOf(image, colour, other.left, other.top, other.left + other.width, other.top + other.height), 0)
        << series.id;
  }
}

TEST(ChartPng, ATextQtCannotDrawGivesNoPicture) {
  for (const char* text : {"", "not a picture", "<svg"}) EXPECT_FALSE(render::PngOfSvg(text).has_value()) << text;
}

}  // namespace
