#pragma once

#include <LumerisPlugin/FilterEditorEnvironment.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/Filter.h>
#include <TaskCore/FilterEditorWidgetInterface.h>

#include <QByteArray>
#include <QMetaObject>
#include <QPointer>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>

class QHideEvent;
class QTimer;

namespace kv::asset {
class Container;
class Session;
} // namespace kv::asset

namespace kv::client {

class ObjectGroupModel;
class ShadowWidget;

/// The base of the plug-in's pop-up filter editors. It keeps the editing
/// context (session, task, object group, edited filter, parent set), finds
/// the model and the filter again by id on every use, places the editor
/// under the widget it was opened from and follows that widget every
/// 100 ms while shown, and gives up the context, hidden, when the edited
/// filter is removed from its object group. A change of the active task
/// hides it.
///
/// Openers call, in order: `setLayerMode`, `setEditedFilter`, `showLinkedTo`
/// (the compound editor calls `setLayerMode` after `setEditedFilter`).
/// Nothing of the context is owned: the session is watched, the task, the
/// model and the filter are looked up by id, and each lookup answers null
/// once its object is gone; concrete editors then do nothing. No filter
/// pointer is kept across event-loop turns. The shadow and the position
/// timer are owned. GUI thread only.
class LUMERISPLUGIN_EXPORT CommonEditorWidget : public FilterEditorWidgetInterface {
  Q_OBJECT

public:
  /// `flags` as given (the interface adds the frameless hint): the main
  /// widget's editors are its children, the create-filter menu is a
  /// top-level pop-up. Starts with an empty context.
  CommonEditorWidget(FilterEditorEnvironment environment, QWidget* parent, Qt::WindowFlags flags);
  ~CommonEditorWidget() override;

  /// Stores the context, watches the object group's root set for the
  /// removal of `filterId`, then runs `initializeEditor`.
  void setEditedFilter(kv::asset::Session* session, const QByteArray& containerId, const QByteArray& groupId,
                       Filter::FilterId filterId, Filter::FilterId parentId) override;
  void setLayerMode(int layerMode) override;
  /// Follows `linkWidget` (not owned; forgotten when destroyed): placed
  /// under it now, shown, re-placed every 100 ms until hidden.
  void showLinkedTo(QWidget* linkWidget) override;

  Filter::FilterId getFilterId() const { return mFilterId; }
  Filter::FilterId getParentFilterId() const { return mParentFilterId; }
  /// The id of the object group's root set; null without a model.
  Filter::FilterId getRootFilterId() const;
  int getLayerMode() const { return mIsLayer; }
  /// Null before the first opening, after the edited filter's removal and
  /// once the session is destroyed.
  kv::asset::Session* getSession() const;
  const QByteArray& getContainerId() const { return mContainerId; }
  const QByteArray& getObjectGroupId() const { return mObjectGroupId; }
  /// The data and inverted flag a cancel puts back.
  const QVariant& getSavedFilterData() const { return mSavedFilterData; }
  bool getSavedInverted() const { return mSavedInverted; }
  /// The widget followed; null when none or once it was destroyed.
  QWidget* getLinkWidget() const { return mLinkWidget; }
  const FilterEditorEnvironment& getEnvironment() const { return mEnvironment; }
  ShadowWidget* getShadow() const { return mShadow.get(); }
  /// Whether the editor is following its link widget.
  bool isFollowingLinkWidget() const;

  /// The task of the context; null without a session or such a task.
  kv::asset::Container* getContainer() const;
  /// The object group of the context; null without a task or when the
  /// content of that id is gone or no object group.
  ObjectGroupModel* getObjectGroupModel() const;
  /// The edited filter anywhere in the object group's tree, for change;
  /// null without a model, a solver, a root set or such a filter.
  Filter* getFilter() const;

public slots:
  /// Places the editor under its link widget (see the source for the rule).
  void computeEditorPosition();
  /// The editor's own valid button: changes are applied already, so it
  /// only hides and emits `editingFinished()`. An editor that applies on
  /// validation overrides it outside its slots: the slot is found by name
  /// once, here, and a second slot of that name would run the override
  /// twice for one click.
  virtual void on_validButton_clicked();

protected slots:
  void onLinkWidgetDestroyed();
  /// A filter left the object group's tree: when it is the edited one, the
  /// context is emptied (`initializeEditor` then finds nothing) and the
  /// editor hides, without `editingFinished()`.
  void onFilterRemoved(Filter::FilterId id);
  /// Some set of the tree was read anew: when the edited filter went with
  /// it, the editor closes as on its removal.
  void onFilterTreeReloaded();

protected:
  /// Records `data` (for the loaded build) and `inverted` (when given;
  /// else the filter's own) as one "Update filter" step of the edited
  /// filter, through the action manager's "UpdateFilterAction", then has
  /// the filter evaluate again at once. False, and nothing recorded,
  /// without the filter, the common services or that action.
  bool commitFilterUpdate(const QVariant& data, std::optional<bool> inverted = std::nullopt);
  /// The same step putting back `data` and `inverted` seen at opening: the
  /// data keeps the build the filter names, and the step's own evaluation
  /// is left to the update command.
  bool restoreFilterUpdate(const QVariant& data, bool inverted);
  /// Keeps the edited filter's data and inverted flag as the object
  /// group's read-only solver holds them, for a later cancel; false, and
  /// nothing kept, without such a filter.
  bool saveOpenedFilter();
  /// For an edited filter of type `type` only (else false, the editor
  /// staying open): puts back what `saveOpenedFilter` kept, as one step,
  /// hides and emits `editingFinished()`.
  bool cancelToOpenedFilter(std::uint32_t type);
  /// The edited filter as the object group's read-only solver holds it;
  /// null without a model or such a filter.
  const Filter* getStoredFilter() const;
  /// Ends a concrete editor's construction once its form is built: the
  /// form's title, resizable by the edges `areas`, the pop-up background,
  /// hidden, and hidden again by each change of the active object group.
  void finishPopupSetup(Qt::DockWidgetAreas areas);
  /// Reads the edited filter into the controls and connects to it; runs
  /// with a context that may find nothing.
  virtual void initializeEditor() = 0;
  /// Stops following the link widget.
  void hideEvent(QHideEvent* event) override;

private:
  LUMERISPLUGIN_NO_EXPORT bool sendFilterUpdate(const QVariant& data, std::optional<bool> inverted, bool keepDataBuild,
                                                bool reevaluate);
  /// Empties the context and hides, without `editingFinished()`.
  void closeForLostFilter();

  FilterEditorEnvironment mEnvironment;
  QPointer<kv::asset::Session> mSession;
  QByteArray mContainerId;
  QByteArray mObjectGroupId;
  Filter::FilterId mFilterId;
  Filter::FilterId mParentFilterId;
  int mIsLayer = 0;
  QVariant mSavedFilterData;
  bool mSavedInverted = false;
  std::unique_ptr<ShadowWidget> mShadow;
  std::unique_ptr<QTimer> mPositionTimer;
  QPointer<QWidget> mLinkWidget;
  QMetaObject::Connection mLinkWatch;
  /// The root set's removals, for the context that set it up.
  QMetaObject::Connection mRemovalWatch;
  /// The root set's bulk changes, for the same context.
  QMetaObject::Connection mReloadWatch;
};

} // namespace kv::client
