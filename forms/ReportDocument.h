#pragma once
// The report as a document for the printer and for PDF files: the results
// window's text, line for line in a fixed-pitch face, followed by the chart
// of the last run where there is one. The text stays text, so a PDF of it can
// be searched and copied.
#include <QByteArray>
#include <QString>

#include <memory>

class QTextDocument;

namespace ReportDocument {

// `text` (lines ending in CR LF or LF) and, when `chartSvg` is not empty, the
// chart drawn under it, at most as wide as the page.
std::unique_ptr<QTextDocument> Compose(const QString& text, const QByteArray& chartSvg);

// The title a printed or exported report carries, and the name its PDF is
// offered under.
QString Title();

}  // namespace ReportDocument
