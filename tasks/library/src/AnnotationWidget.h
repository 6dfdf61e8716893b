#pragma once

#include <LumerisTasks/PressTimer.h>

#include <QPoint>
#include <QTimer>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace kv::client {

class AnnotationTool;
struct ServicesInterface;

/// One entry of the annotation tool: the name of annotation k, its lock
/// state, scale buttons while selected and a remove button. The tool owns
/// the entries and outlives them; the services are not owned. GUI thread.
class AnnotationWidget : public QWidget {
  Q_OBJECT

public:
  AnnotationWidget(ServicesInterface* services, AnnotationTool* tool, QWidget* parent = nullptr,
                   Qt::WindowFlags flags = Qt::WindowFlags());
  ~AnnotationWidget() override;

  void setAnnotationEntry(const QString& name, unsigned int index, bool orientationLocked);
  void setSelected(bool selected);
  void updateOrientationLockedButton(bool locked);
  unsigned int getAnnotationIndex() const { return mIndex; }
  bool isSelected() const { return mSelected; }
  void setClock(PressTimer::tClock clock) { mPressTime.setClock(std::move(clock)); }

signals:
  void removeClicked(unsigned int index);

public slots:
  void on_mPushButtonOrientationLocked_toggled(bool pChecked);
  void on_removeButton_clicked();
  void on_pushButtonDecreaseFontSize_clicked();
  void on_pushButtonIncreaseFontSize_clicked();
  void onScaleTimeout();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  void buildForm();

  ServicesInterface* mServices;
  AnnotationTool* mTool;
  unsigned int mIndex = 0;
  QTimer mScaleTimer;
  float mPendingFactor = 1.f;
  QPoint mPressPosition;
  PressTimer mPressTime;
  bool mSelected = false;
  QString mStyleSheet;
  QFrame* mMainFrame = nullptr;
  QPushButton* mLockButton = nullptr;
  QLabel* mName = nullptr;
  QFrame* mScaleFrame = nullptr;
};

} // namespace kv::client
