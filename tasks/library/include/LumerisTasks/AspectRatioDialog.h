#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <Wm4/Vector2.h>

#include <QDialog>

class QLabel;
class QSpinBox;

namespace kv::client {

/// Asks for a presentation's aspect ratio as two whole numbers from 1 to
/// 99, width part first. Filled with a ratio that is not set (a negative
/// part) it says so. Frameless, run modally by its caller; it changes no
/// document. GUI thread only.
class LUMERISTASKS_EXPORT AspectRatioDialog : public QDialog {
  Q_OBJECT

public:
  explicit AspectRatioDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~AspectRatioDialog() override;

  /// Each part is shown within 1 to 99.
  void setAspectRatio(const Wm4::Vector2<int>& aspectRatio);
  Wm4::Vector2<int> getAspectRatio() const;

private slots:
  void on_okButton_clicked();
  void on_closeButton_clicked();

private:
  QSpinBox* mSpinRatioA;
  QSpinBox* mSpinRatioB;
  QLabel* mErrorLabel;
};

} // namespace kv::client
