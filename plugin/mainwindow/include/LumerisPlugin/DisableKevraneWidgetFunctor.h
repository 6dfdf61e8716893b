#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QObject>
#include <QPointer>

#include <set>

class QWidget;

namespace kv::client {

/// The busy state of one widget tree: every widget that is neither on the
/// white list nor an ancestor of a white-listed widget is disabled, the
/// enabled state it had is remembered, user input is filtered while the
/// filter is installed, and every touched widget is put back afterwards.
/// The bookkeeping lives on the widgets as two dynamic properties,
/// "DKWF::haswhitelst" and "DKWF::originalenable", removed by the
/// restoring pass.
///
/// One busy period, as the owner runs it: `setWhiteList`,
/// `markWhiteListedBranches` and `disableWidgets` on the root, then
/// `installEventFilter` on the application; at its end, remove the filter
/// and `restoreWidgets` on the root. The first half may run again without
/// the second in between: the remembered state is written only once.
///
/// The root and the white-listed widgets are not owned; the owner keeps
/// them alive while the disabler uses them. The
/// disabler has no parent: its owner deletes it. GUI thread only.
class LUMERISPLUGIN_EXPORT DisableKevraneWidgetFunctor : public QObject {
  Q_OBJECT

public:
  explicit DisableKevraneWidgetFunctor(QWidget* root);
  ~DisableKevraneWidgetFunctor() override;

  QWidget* getRootWidget() const { return mRoot; }
  /// Replaces the widgets that stay enabled.
  void setWhiteList(const std::set<QObject*>& whiteList) { mWhiteList = whiteList; }
  const std::set<QObject*>& getWhiteList() const { return mWhiteList; }
  /// The object receiving the 3D view's input (null: none); every event
  /// addressed to it is swallowed while the filter is installed, so the view
  /// keeps drawing and takes no input. Watched: once it is destroyed, an
  /// object later made at its address is not taken for it.
  void setBackgroundEventHandler(QObject* handler) { mBackgroundEventHandler = handler; }

  /// Writes on `widget` and each widget below it whether a white-listed
  /// widget lies strictly below; `*result` (when given) becomes true when
  /// one lies below or `widget` itself is white-listed.
  void markWhiteListedBranches(QObject* widget, bool* result);
  /// Top down from `widget` (marked first): each branch without a
  /// white-listed widget below is disabled at its root, or enabled when
  /// that root is white-listed, its state before the period remembered.
  void disableWidgets(QObject* widget);
  /// Puts back the remembered states below and on `widget`, and removes the
  /// disabler's properties.
  void restoreWidgets(QObject* widget);

  /// Swallows every event of the background event handler, every shortcut,
  /// and user input addressed to a disabled widget.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool isWhiteListed(QObject* object) const { return mWhiteList.count(object) != 0; }

  std::set<QObject*> mWhiteList;
  QWidget* mRoot;
  QPointer<QObject> mBackgroundEventHandler;
};

} // namespace kv::client
