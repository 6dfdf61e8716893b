#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QWidget>

class QTimer;

namespace kv {

/// The splash page's loader: two white pills, each half the widget wide and
/// one widget width apart, sliding from left to right. Both positions are
/// fractions of the width; every 16 ms tick moves them by 16 / 2150 and a
/// position that reaches 1 starts again at -1. The timer runs only while
/// the widget is shown: the splash page holding it stays hidden for most of
/// the hub's life. GUI thread only; the timer is the widget's child.
class LUMERISHUBTRAY_EXPORT HorizontalLoaderWidget : public QWidget {
  Q_OBJECT
public:
  static constexpr int kTickMs = 16;
  static constexpr float kCycleMs = 2150.f;

  explicit HorizontalLoaderWidget(QWidget* parent);
  ~HorizontalLoaderWidget() override;

  /// The pill that started at 0, then the one that started at -1.
  float firstPosition() const { return mFirst; }
  float secondPosition() const { return mSecond; }
  bool isAnimating() const;

public Q_SLOTS:
  void onTimeout();

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  QTimer* mTimer;
  float mFirst = 0.f;
  float mSecond = -1.f;
};

} // namespace kv
