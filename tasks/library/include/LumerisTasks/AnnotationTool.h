#pragma once

#include <LumerisTasks/LumerisTasksExport.h>
#include <LumerisTasks/PressTimer.h>

#include <LumerisWidgets/GenericTools.h>

#include <TaskCore/AssetIds.h>

#include <QByteArray>

#include <vector>

class QContextMenuEvent;
class QFrame;
class QMenu;
class QVBoxLayout;

namespace kv::asset {
class Container;
class Session;
} // namespace kv::asset

namespace kv::client {

class AnnotationModel;
class AnnotationWidget;
struct ServicesInterface;

/// The tool listing the 3D annotations of one annotation content, one entry
/// per annotation: selection by click, Ctrl+click and Shift+click, copying
/// the 3D view's selected annotations into the content, their flags and
/// content scale as undo steps, jumps and removal. The content is looked up
/// again on every use and is shown in the 3D view while the tool follows it.
///
/// The services, the session and its documents are not owned and must
/// outlive the tool or be unset first; the entries are owned. GUI thread.
class LUMERISTASKS_EXPORT AnnotationTool : public GenericTools {
  Q_OBJECT

public:
  AnnotationTool(ServicesInterface* services, const QString& title, const QString& toolId,
                 QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~AnnotationTool() override;

  /// Follows that annotation content; a null session follows nothing.
  void setActiveAnnotationId(kv::asset::Session* session, const QByteArray& containerId,
                             const QByteArray& annotationId);
  AnnotationModel* getAnnotationModel() const;
  kv::asset::Container* editTaskContainer() const;

  /// A click on entry `index` with those modifiers.
  void itemClicked(unsigned int index, Qt::KeyboardModifiers modifiers);
  void gotoAnnotationView(unsigned int index);
  /// Opens the properties of the first selected annotation; accepted, each
  /// of its three flags goes to every selected annotation as one undo step.
  void execAnnotationProperties();
  void setAnnotationOrientationLocked(unsigned int index, bool locked);
  void setAnnotationScaleLocked(unsigned int index, bool locked);
  void setAnnotationIgnoreZTest(unsigned int index, bool ignore);
  /// Scales the content of the selected annotations by `factor` as one undo
  /// step, when `index` is selected.
  void setScaleAnnotationContent(unsigned int index, float factor);
  bool isAnnotationOrientationLocked(unsigned int index) const;
  bool isAnnotationScaleLocked(unsigned int index) const;
  bool isAnnotationIgnoreZTest(unsigned int index) const;

  QWidget* getHeader() override;
  QWidget* getContent() override;
  void setIsInPopupToolContainer(bool inPopup) override;

  /// Test seam: the clock of the entries' press timers, those shown now and
  /// those made later (null: the steady clock).
  void setClock(PressTimer::tClock clock);

public slots:
  void updateAnnotationTool();
  void updateAnnotationToolEntry(size_t pIndex);
  void updateAnnotationSelection();
  void onActiveAnnotationIdChanged(const kv::asset::tContentId& id);
  void onRemoveButtonClicked(unsigned int index);
  void on_cloneButton_clicked();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  friend class AnnotationWidget;
  void buildForm();
  void connectModel(bool on);
  /// Pushes one flag command per selected annotation (or for `index` alone
  /// when it is not selected) inside one "Update annotation(s)" macro.
  template <class Command> void applyFlag(unsigned int index, bool value, bool orientation);
  /// The shown entries: the pool up to its first hidden entry.
  std::vector<AnnotationWidget*> shownEntries() const;
  void trigger(const char* actionName) const;
  /// Fills a menu with the copy and paste entries.
  void addCopyPaste(QMenu& menu, bool copyAlwaysEnabled);
  /// The context menu of an entry, which is clicked first when unselected.
  void showEntryMenu(AnnotationWidget* entry, QContextMenuEvent* event);

  ServicesInterface* mServices;
  kv::asset::Session* mSession = nullptr;
  QByteArray mContainerId;
  QByteArray mAnnotationId;
  std::vector<AnnotationWidget*> mEntries;
  PressTimer::tClock mClock;
  /// The last entry clicked without Shift; -1 before the first such click.
  int mAnchor = -1;
  bool mUpdating = false;
  QFrame* mHeader = nullptr;
  QFrame* mContent = nullptr;
  QFrame* mEmptyState = nullptr;
  QWidget* mList = nullptr;
  QVBoxLayout* mListLayout = nullptr;
};

} // namespace kv::client
