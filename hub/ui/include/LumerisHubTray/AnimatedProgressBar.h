#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QWidget>

#include <cstdint>

class QTimer;

namespace kv {

/// The waiting overlay's thin progress bar: a faint track, the filled part
/// for the progress in percent, and white dots H + 16 pixels apart that move
/// one pixel to the left every 33.3 ms from the bar's creation. While shown
/// the bar repaints from a 33 ms timer, the dots' step, and never asks for a
/// repaint from its own paint, so a long wait leaves the processor idle.
/// GUI thread only; the timer is the bar's child.
class LUMERISHUBTRAY_EXPORT AnimatedProgressBar : public QWidget {
  Q_OBJECT
public:
  static constexpr int kFrameMs = 33;

  explicit AnimatedProgressBar(QWidget* parent);
  ~AnimatedProgressBar() override;

  int progress() const { return mProgress; }
  /// Stores the percent (kept while hidden) and repaints.
  void setProgress(int percent);
  bool isAnimating() const;
  /// Five pixels high, the form's bar height.
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  /// Milliseconds of the system's time base: the clock seam that tests
  /// drive.
  virtual std::int64_t getTimeBaseMs() const;

private:
  QTimer* mFrameTimer;
  std::int64_t mCreationMs;
  int mProgress = 0;
};

} // namespace kv
