// The printer text channel, printed into PDF files: one printed line per
// line of text, new pages when a page is full, no blank page at the end.
#include <gtest/gtest.h>

#include <QFile>
#include <QFontInfo>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/QtPlatform.h"

namespace {

class PrinterChannel : public ::testing::Test {
 protected:
  // Prints `text` as the channel does (Courier New, 8 points) into a PDF.
  QString printToPdf(const QString& text) {
    const QString path = dir_.filePath(QStringLiteral("job%1.pdf").arg(++jobs_));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    const QString error = platform::printLines(printer, text, platform::printerFont(QStringLiteral("Courier New"), 8));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return path;
  }

  static int pageCount(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QString pdf = QString::fromLatin1(file.readAll());
    // Page objects only, not the "/Type /Pages" tree node.
    return static_cast<int>(pdf.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![s\\w])"))));
  }

  // The numbers of the "Line NNNN" texts on each page, in print order.
  // Empty when pdftotext is not installed.
  static std::vector<std::vector<int>> numbersByPage(const QString& path) {
    std::vector<std::vector<int>> pages;
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) return pages;
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!tool.waitForFinished(60000)) return pages;
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    static const QRegularExpression number(QStringLiteral("Line (\\d+)"));
    for (const QString& page : out.split(QLatin1Char('\f'))) {
      std::vector<int> numbers;
      for (auto it = number.globalMatch(page); it.hasNext();) numbers.push_back(it.next().captured(1).toInt());
      pages.push_back(numbers);
    }
    // pdftotext ends the last page with a form feed too.
    while (!pages.empty() && pages.back().empty()) pages.pop_back();
    return pages;
  }

  static bool havePdfToText() { return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(); }

  // Lines 1..count, each "Line NNNN" unless `blank(i)`, every one ended by CR LF.
  static QString numberedText(int count, bool (*blank)(int) = nullptr) {
    QString text;
    for (int i = 1; i <= count; ++i) {
      if (!blank || !blank(i)) text += QStringLiteral("Line %1").arg(i, 4, 10, QLatin1Char('0'));
      text += QStringLiteral("\r\n");
    }
    return text;
  }

  // How many lines the channel puts on a page, found from a long print.
  int linesPerPage() {
    const auto pages = numbersByPage(printToPdf(numberedText(400)));
    return pages.empty() ? 0 : static_cast<int>(pages.front().size());
  }

  QTemporaryDir dir_;
  int jobs_ = 0;
};

TEST_F(PrinterChannel, FontIsFixedPitchEvenWithoutCourierNew) {
  const QFont font = platform::printerFont(QStringLiteral("Courier New"), 8);
  EXPECT_EQ(font.pointSize(), 8);
  EXPECT_TRUE(QFontInfo(font).fixedPitch()) << QFontInfo(font).family().toStdString();
}

TEST_F(PrinterChannel, LongTextFillsPagesInOrderOneLinePerLine) {
  if (!havePdfToText()) GTEST_SKIP() << "pdftotext (poppler-utils) not installed";
  const int total = 1000;
  const QString path = printToPdf(numberedText(total));
  const auto pages = numbersByPage(path);
  ASSERT_FALSE(pages.empty());
  const int perPage = static_cast<int>(pages.front().size());
  // 8 points on A4 or Letter, with the printer's margins.
  EXPECT_GT(perPage, 60);
  EXPECT_LT(perPage, 120);

  const int expectedPages = (total + perPage - 1) / perPage;
  EXPECT_EQ(pageCount(path), expectedPages);
  ASSERT_EQ(static_cast<int>(pages.size()), expectedPages);
  int next = 1;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const int expectedOnPage = p + 1 < pages.size() ? perPage : total - perPage * (expectedPages - 1);
    EXPECT_EQ(static_cast<int>(pages[p].size()), expectedOnPage) << "page " << p + 1;
    for (int n : pages[p]) EXPECT_EQ(n, next++) << "page " << p + 1;
  }
  EXPECT_EQ(next, total + 1);
}

TEST_F(PrinterChannel, EmptyLinesTakeTheirPlaceOnThePage) {
  if (!havePdfToText()) GTEST_SKIP() << "pdftotext (poppler-utils) not installed";
  const int perPage = linesPerPage();
  ASSERT_GT(perPage, 0);
  auto everyThird = [](int i) { return i % 3 == 0; };
  const auto pages = numbersByPage(printToPdf(numberedText(3 * perPage, everyThird)));
  ASSERT_EQ(pages.size(), 3u);
  for (int p = 0; p < 3; ++p) {
    ASSERT_FALSE(pages[p].empty());
    int first = p * perPage + 1;
    while (everyThird(first)) ++first;
    EXPECT_EQ(pages[p].front(), first) << "page " << p + 1;
  }
}

TEST_F(PrinterChannel, LineEndsAtTheEndStartNoBlankPage) {
  if (!havePdfToText()) GTEST_SKIP() << "pdftotext (poppler-utils) not installed";
  const int perPage = linesPerPage();
  ASSERT_GT(perPage, 0);
  const QString full = numberedText(perPage);  // exactly one page, every line ended
  struct Case {
    const char* what;
    QString text;
    int pages;
  };
  const Case cases[] = {
      {"a full page, last line ended", full, 1},
      {"a full page and one empty line", full + QStringLiteral("\r\n"), 1},
      {"a full page and several empty lines", full + QStringLiteral("\r\n\r\n\r\n"), 1},
      {"a full page with LF line ends", QString(full).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), 1},
      {"a full page and a line holding one blank", full + QStringLiteral(" \r\n"), 1},
      {"one line more than a page", numberedText(perPage + 1), 2},
      {"two pages of empty lines between two lines",
       QStringLiteral("Line 0001\r\n") + QStringLiteral("\r\n").repeated(2 * perPage - 1) +
           QStringLiteral("Line 9999\r\n"),
       3},
      {"one line, not ended", QStringLiteral("Line 0001"), 1},
      {"nothing at all", QString(), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(pageCount(printToPdf(c.text)), c.pages) << c.what;
}

}  // namespace
