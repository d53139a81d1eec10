#pragma once
// ChartWindow: the chart of the last run's base rates, opened by "Chart..."
// in the results window, with the counts of the last profile added for that
// run ringed. The picture is the core's description of the chart
// (simulation/chart.h) drawn by render/, so it is the picture the saved
// files and tessaline-cli --plot hold; "Save Chart..." writes it as PNG or
// SVG through the platform's save dialog.
#include <QByteArray>
#include <QDialog>
#include <QString>

#include "forms/WholeFile.h"

class QLabel;
class QPushButton;

namespace ChartWindow {

class TfrmChart : public QDialog {
 public:
  // `svg`: the chart as ChartSvg wrote it.
  explicit TfrmChart(const QByteArray& svg, QWidget* parent = nullptr);

  WholeFile::SaveDialogSettings SaveDialog1{QStringLiteral("chart.png"),
                                            QStringLiteral("PNG image (*.png);;SVG image (*.svg)")};

  // "Save Chart...": a name ending in .png writes the picture as PNG, one
  // ending in .svg as SVG (any case); any other name is refused with a
  // warning and nothing is written.
  void cmdSaveChartClick();
  void cmdCloseClick();

  QLabel* imgChart = nullptr;
  QPushButton* cmdSaveChart = nullptr;
  QPushButton* cmdClose = nullptr;

 private:
  const QByteArray svg;
};

}  // namespace ChartWindow
