#pragma once

#include <KalViewer/KalViewerExport.h>

#include <QWidget>

#include <memory>

class QContextMenuEvent;
class QIcon;
class QPushButton;

namespace kal {

/// One button of an action accordion: the main button, or one state of the
/// action. A left-button press and release that stay within 2 pixels of each
/// other (in both directions) is a click and reports the item's state key; a
/// drag is not. The push button still sees every event. GUI thread only.
class KALVIEWER_EXPORT KalActionAccordionWidgetItem : public QWidget {
  Q_OBJECT
public:
  explicit KalActionAccordionWidgetItem(QWidget* parent = nullptr);
  ~KalActionAccordionWidgetItem() override;

  /// Shows the icon (and the text when `showText`), with the text as the tool
  /// tip, and fixes the item's width to what the button needs.
  void setData(int stateKey, const QString& text, const QIcon& icon, bool showText);
  int getStateKey() const { return mStateKey; }
  QPushButton* getButton() const;

  /// Watches the push button; never consumes an event.
  bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
  void clicked(int stateKey);
  void focusChanged(bool focused, QWidget* item);
  void contextMenu(QContextMenuEvent* event);

private:
  struct Form;
  std::unique_ptr<Form> mForm;
  int mStateKey = 0;
  int mPressX = 0;
  int mPressY = 0;
};

} // namespace kal
