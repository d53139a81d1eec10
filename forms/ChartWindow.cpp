/*
 * Shows a chart, held as SVG bytes, in a dialog with buttons to save it and to close it. The
 * constructor draws the chart once as a pixmap sized to the primary screen. Saving picks PNG or
 * SVG from the extension of the chosen file name. A PNG is rendered from the SVG bytes at save
 * time, and an SVG is written as it is held.
 */
#include "forms/ChartWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "forms/WholeFile.h"
#include "forms/WindowStyle.h"
#include "outputs/chart.h"
#include "platform/Platform.h"
#include "render/svg_image.h"

namespace ChartWindow {

TfrmChart::TfrmChart(const QByteArray& chart, QWidget* parent) : QDialog(parent), svg(chart) {
  setObjectName(QStringLiteral("frmChart"));
  setWindowTitle(QStringLiteral("Chart of the base rates"));
  setFont(WindowStyle::SystemFont(false));
  WindowStyle::UseButtonFace(*this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  imgChart = new QLabel(this);
  imgChart->setObjectName(QStringLiteral("imgChart"));
  imgChart->setAlignment(Qt::AlignCenter);
  // Drawn at the screen's pixel density, and smaller where the screen is
  // smaller than the chart.
  const QSize natural = render::SvgSize(svg);
  qreal fit = 1;
  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && !natural.isEmpty()) {
    // The 60 by 140 pixels kept back leave room for margins and the button row.
    const QSize room = screen->availableGeometry().size() - QSize(60, 140);
    // The scale that fits both ways, kept between 0.25 and 1: a 1200 by 900 chart in a 1366 by 728
    // area has room 1306 by 588, so fit = min(1.088, 0.653) = 0.653.
    fit =
        std::clamp(std::min(qreal(room.width()) / natural.width(), qreal(room.height()) / natural.height()), 0.25, 1.0);
  }
  const qreal ratio = devicePixelRatioF();
  QPixmap pixmap = QPixmap::fromImage(render::RenderSvg(svg, fit * ratio));
  // Rendering at fit × ratio and then setting the ratio shows the pixmap at its logical size: at
  // ratio 2 and fit 1, an 800-wide chart is rendered 1600 pixels wide and shown 800 wide.
  pixmap.setDevicePixelRatio(ratio);
  imgChart->setPixmap(pixmap);
  imgChart->setAccessibleName(QStringLiteral("Chart of the base rates"));
  imgChart->setAccessibleDescription(
      QStringLiteral("The percentage of people with j or more abnormal results, for each j; the report holds the "
                     "same figures as text"));
  layout->addWidget(imgChart);

  cmdSaveChart = WindowStyle::DialogButton(this, "cmdSaveChart", QStringLiteral("Save Chart..."));
  cmdClose = WindowStyle::DialogButton(this, "cmdClose", QStringLiteral("Close"));
  cmdClose->setDefault(true);
  WindowStyle::AddButtonRow(*layout, cmdSaveChart, cmdClose);

  connect(cmdSaveChart, &QPushButton::clicked, this, platform::guarded([this] { cmdSaveChartClick(); }));
  connect(cmdClose, &QPushButton::clicked, this, platform::guarded([this] { cmdCloseClick(); }));
}

void TfrmChart::cmdSaveChartClick() {
  // SaveDialog1 supplies the name and filter offered last time.
  const std::optional<QString> chosen =
      platform::current().saveFileName(this, SaveDialog1.FileName, SaveDialog1.Filter);
  if (!chosen) return;
  const std::optional<simulation::ChartFileFormat> format = simulation::ChartFileFormatOf(chosen->toStdString());
  if (!format) {
    platform::showMessage(platform::MessageKind::Warning,
                          QStringLiteral("Please give the file name the extension .png (a picture) or .svg (a "
                                         "drawing); nothing was saved."));
    return;
  }
  // The name is remembered only once its extension is recognized, so a refused name is not offered
  // again.
  SaveDialog1.FileName = *chosen;
  if (*format == simulation::ChartFileFormat::Png) {
    const QByteArray png = render::PngBytes(svg);
    // Empty bytes mean the rendering failed, and nothing is written.
    if (png.isEmpty()) {
      platform::current().errorBox(QStringLiteral("The chart could not be drawn."));
      return;
    }
    WholeFile::Save(*chosen, png);
    return;
  }
  WholeFile::Save(*chosen, svg);
}

// accept closes the dialog with an accepted result.
void TfrmChart::cmdCloseClick() { accept(); }

}  // namespace ChartWindow
