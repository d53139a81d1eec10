#include "forms/ReportDocument.h"

#include <QImage>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>

#include "forms/WindowStyle.h"
#include "render/svg_image.h"

namespace ReportDocument {

namespace {
// The chart is drawn at twice its own size so that it stays sharp on paper.
constexpr qreal kChartScale = 2;
}  // namespace

QString Title() { return QStringLiteral("Tessaline report"); }

std::unique_ptr<QTextDocument> Compose(const QString& text, const QByteArray& chartSvg) {
  auto document = std::make_unique<QTextDocument>();
  document->setMetaInformation(QTextDocument::DocumentTitle, Title());
  // 7.5 points of a fixed-pitch face keep the report's table lines whole on
  // an A4 page; a longer line wraps rather than being cut.
  QFont font = WindowStyle::CourierFont(12);
  font.setPointSizeF(7.5);
  document->setDefaultFont(font);

  QTextCursor cursor(document.get());
  QTextBlockFormat lineFormat;
  QString lines = text;
  lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  if (lines.endsWith(QLatin1Char('\n'))) lines.chop(1);
  bool first = true;
  for (const QString& line : lines.split(QLatin1Char('\n'))) {
    if (!first) cursor.insertBlock(lineFormat);
    cursor.setBlockFormat(lineFormat);
    cursor.insertText(line);
    first = false;
  }

  if (!chartSvg.isEmpty()) {
    const QImage chart = render::RenderSvg(chartSvg, kChartScale);
    if (!chart.isNull()) {
      const QUrl name(QStringLiteral("tessaline://chart.png"));
      document->addResource(QTextDocument::ImageResource, name, chart);
      QTextBlockFormat chartBlock;
      chartBlock.setTopMargin(12);
      chartBlock.setAlignment(Qt::AlignHCenter);
      cursor.insertBlock(chartBlock);
      QTextImageFormat image;
      image.setName(name.toString());
      // The chart's own size, at most 5 inches (at the 96 pixels to the inch
      // the document measures in), which fits within an A4 page's margins.
      const qreal width = std::min(chart.width() / kChartScale, 480.0);
      image.setWidth(width);
      image.setHeight(width * chart.height() / chart.width());
      cursor.insertImage(image);
    }
  }
  return document;
}

}  // namespace ReportDocument
