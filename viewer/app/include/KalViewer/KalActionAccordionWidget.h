#pragma once

#include <KalViewer/KalViewerExport.h>

#include <QWidget>

#include <memory>

class QPropertyAnimation;

namespace kal {

class kalAction;
class KalActionAccordionWidgetItem;

/// A toolbar control for one stateful action. The main button shows the
/// icon of the action's current state, with the action's text as its tool
/// tip. For an action of several (non-checkable) states a click slides open
/// a row of state buttons beside it; choosing one sets it as the action's
/// data, triggers the action and slides the row shut. A one-state or
/// checkable action is simply triggered by a click.
///
/// The action is not owned and must outlive the accordion. While expanded,
/// the accordion watches the application's events: a mouse press on any
/// widget outside it collapses it. GUI thread only.
class KALVIEWER_EXPORT KalActionAccordionWidget : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int frameWidth READ getFrameWidth WRITE setFrameWidth)
public:
  /// How the action's states are shown; fixed at construction.
  enum DisplayMode { DM_SingleState = 0, DM_CheckableStates = 1, DM_Accordion = 2, DM_NoStates = 3 };

  /// Animation of the state row, in milliseconds.
  static constexpr int kAnimationMs = 250;

  KalActionAccordionWidget(kalAction* action, QWidget* parent = nullptr);
  ~KalActionAccordionWidget() override;

  /// The width of the state row: its minimum and maximum both.
  void setFrameWidth(int width);
  int getFrameWidth() const;

  DisplayMode getDisplayMode() const { return mDisplayMode; }
  /// True from the start of an expansion to the start of a collapse.
  bool isExpanded() const { return mExpanded; }
  /// The natural width of the expanded state row (0 unless there is one).
  int getFullWidth() const { return mFullWidth; }

  /// Installed on the application while expanded; never consumes an event.
  bool eventFilter(QObject* watched, QEvent* event) override;

public Q_SLOTS:
  void updateMainWidget();
  void onMainItemClicked();
  void onStateItemClicked(int stateKey);
  void onActionChanged();
  void onAnimationFinished();
  void onItemFocusChanged(bool focused, QWidget* item);
  void triggerCollapse();

private:
  void initGui();
  void expandFrame();
  void colapseFrame();
  void updateSizeContraints();

  struct Form;
  std::unique_ptr<Form> mForm;
  KalActionAccordionWidgetItem* mMainItem = nullptr;
  kalAction* mAction;
  QPropertyAnimation* mAnimation = nullptr;
  DisplayMode mDisplayMode = DM_NoStates;
  int mFullWidth = 0;
  bool mExpanded = false;
  int mFocusCount = 0;
};

} // namespace kal
