#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <QWidget>

#include <cstdint>

class QTimer;

namespace qz {

/// The busy indicator: the library's 97 loader frames, scaled into the
/// largest centred square of the widget, at 30 frames a second from the
/// moment it was last shown, repainting itself from a timer of one frame's
/// length for as long as it is visible (never from its own paint, which
/// would keep a core busy).
/// All instances share one set of frames, decoded at the first construction
/// (and again after TerminateLoaderWidgets); a widget that outlives the
/// frames paints nothing. GUI thread only.
class QZGLVIEW_EXPORT LoaderWidget : public QWidget {
  Q_OBJECT
public:
  explicit LoaderWidget(QWidget* parent = nullptr);
  ~LoaderWidget() override;

  /// Releases the shared frames (the library's termination calls it).
  static void TerminateLoaderWidgets();

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  /// Milliseconds of the system's monotonic time base: the clock seam that
  /// tests drive.
  virtual std::int64_t getTimeBaseMs() const;

private:
  QTimer* mFrameTimer;
  std::int64_t mShowTime = 0;
};

} // namespace qz
