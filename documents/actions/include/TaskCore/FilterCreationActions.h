#pragma once

#include <TaskCore/Container.h>
#include <TaskCore/Filter.h>
#include <TaskCore/IdVectors.h>
#include <TaskCore/TaskCoreExport.h>

#include <KalKernel/kalAction.h>

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <vector>

namespace kv::client {

class ObjectGroupModel;
struct ServicesInterface;

/// The actions that add one filter to the filter tree of an object group (a
/// layer, colour or export bucket of a task). Each is named after its class;
/// callers give it its target and data through setData, then trigger it.
/// One trigger pushes one create command on the action manager's undo stack
/// (which runs it at once), or, for the two actions that extend a matching
/// filter, one update through the "UpdateFilterAction". The data stays for
/// the next trigger.
///
/// The container is not owned and is held guarded: a trigger after it is
/// gone pushes a command that does nothing. Owned by whoever made them (the
/// plug-in, or the filters menu); GUI thread only.
class TASKCORE_EXPORT FilterCreationAction : public kal::kalAction {
  Q_OBJECT
  Q_PROPERTY(QByteArray buildId READ getBuildId WRITE setBuildId)

public:
  ~FilterCreationAction() override;

  kv::asset::Container* getContainer() const { return mContainer.data(); }
  const QByteArray& getGroupId() const { return mGroupId; }
  /// The build the filter data was made for.
  const QByteArray& getBuildId() const { return mBuildId; }
  void setBuildId(const QByteArray& buildId) { mBuildId = buildId; }
  Filter::FilterOperator getOperator() const { return mOperator; }
  bool isInverted() const { return mInverted; }
  /// The set that receives the filter; null for the group's root set.
  const Filter::FilterId& getParentId() const { return mParentId; }

protected:
  /// `text` is already translated; "triggered()" reaches onTriggered().
  FilterCreationAction(const char* name, const QString& text, kal::kalActionManager* manager);

  void setTarget(kv::asset::Container* container, const QByteArray& groupId,
                 Filter::FilterOperator filterOperator, const QByteArray& buildId, bool inverted,
                 const Filter::FilterId& parentId);
  /// The object group the target names; null when the container holds none.
  ObjectGroupModel* findObjectGroup() const;
  /// Pushes one create command (appending to the parent set) with the undo
  /// text translated in the context of `context`.
  void pushCreate(const char* context, const char* undoText, Filter::FilterType type,
                  const QVariant& data, bool inverted, const Filter::FilterId& parentId);
  /// Replaces the settings of an existing filter by `descriptor` as one
  /// undo step, through the registered "UpdateFilterAction".
  void extendFilter(const Filter::FilterDescriptor& descriptor);
  /// The build id as the filter data stores it: its bytes up to the first
  /// zero.
  std::string dataBuild() const;

protected slots:
  virtual void onTriggered() = 0;

private:
  QPointer<kv::asset::Container> mContainer;
  QByteArray mGroupId;
  QByteArray mBuildId;
  Filter::FilterOperator mOperator = Filter::Union;
  bool mInverted = false;
  Filter::FilterId mParentId;
};

/// "CreateLiteralFilterAction": a literal (query text) filter on one
/// attribute, in the root set.
class TASKCORE_EXPORT CreateLiteralFilterAction : public FilterCreationAction {
  Q_OBJECT
  Q_PROPERTY(QString attributedbname READ getAttributeDbName)
  Q_PROPERTY(QVariant defaultValue READ getDefaultValue WRITE setDefaultValue)

public:
  CreateLiteralFilterAction(kal::kalActionManager* manager, const QString& attributeDbName);
  ~CreateLiteralFilterAction() override;

  void setData(kv::asset::Container* container, const QByteArray& groupId,
               Filter::FilterOperator filterOperator, const QVariant& value,
               const QByteArray& buildId, bool inverted);

  const QString& getAttributeDbName() const { return mAttributeDbName; }
  const QVariant& getDefaultValue() const { return mDefaultValue; }
  void setDefaultValue(const QVariant& value) { mDefaultValue = value; }

protected slots:
  void onTriggered() override;

private:
  QString mAttributeDbName;
  QVariant mDefaultValue;
};

/// "CreateAttributeValuesFilterAction": an attribute-values set; when the
/// root set already holds an attribute-values filter on the same attribute
/// with the same inversion, the values are appended to the first such
/// filter instead.
class TASKCORE_EXPORT CreateAttributeValuesFilterAction : public FilterCreationAction {
  Q_OBJECT
  Q_PROPERTY(QString attributedbname READ getAttributeDbName)
  Q_PROPERTY(QVariantList defaultValue READ getDefaultValue WRITE setDefaultValue)

public:
  CreateAttributeValuesFilterAction(kal::kalActionManager* manager,
                                    const QString& attributeDbName);
  ~CreateAttributeValuesFilterAction() override;

  /// `values` starts with the attribute's database name.
  void setData(kv::asset::Container* container, const QByteArray& groupId,
               const Filter::FilterId& parentId, Filter::FilterOperator filterOperator,
               const QVariantList& values, const QByteArray& buildId, bool inverted);

  const QString& getAttributeDbName() const { return mAttributeDbName; }
  const QVariantList& getDefaultValue() const { return mDefaultValue; }
  void setDefaultValue(const QVariantList& value) { mDefaultValue = value; }

protected slots:
  void onTriggered() override;

private:
  /// True when a matching filter was extended.
  bool extendMatchingFilter();

  QString mAttributeDbName;
  QVariantList mDefaultValue;
};

/// "CreateDynamicAttributeValuesFilterAction": a dynamic attribute-values
/// filter; with the merge flag, the values are merged into the first
/// matching filter of the root set instead.
class TASKCORE_EXPORT CreateDynamicAttributeValuesFilterAction : public FilterCreationAction {
  Q_OBJECT
  Q_PROPERTY(QVariant defaultValue READ getDefaultValue WRITE setDefaultValue)

public:
  explicit CreateDynamicAttributeValuesFilterAction(kal::kalActionManager* manager);
  ~CreateDynamicAttributeValuesFilterAction() override;

  /// `value` is the map of a dynamic attribute filter.
  void setData(kv::asset::Container* container, const QByteArray& groupId,
               const Filter::FilterId& parentId, Filter::FilterOperator filterOperator,
               const QVariant& value, const QByteArray& buildId, bool inverted, bool merge);

  const QVariant& getDefaultValue() const { return mDefaultValue; }
  void setDefaultValue(const QVariant& value) { mDefaultValue = value; }

protected slots:
  void onTriggered() override;

private:
  bool mergeIntoMatchingFilter();

  QVariant mDefaultValue;
  bool mMerge = false;
};

/// The three actions whose data is a list of values given as is: range,
/// boolean and has-field filters, under a chosen parent set.
class TASKCORE_EXPORT ValuesFilterCreationAction : public FilterCreationAction {
  Q_OBJECT

public:
  ~ValuesFilterCreationAction() override;

  void setData(kv::asset::Container* container, const QByteArray& groupId,
               const Filter::FilterId& parentId, Filter::FilterOperator filterOperator,
               const QVariantList& values, const QByteArray& buildId, bool inverted);
  /// The stored values, as one variant holding the list.
  const QVariant& getFilterData() const { return mFilterData; }

protected:
  ValuesFilterCreationAction(const char* name, const QString& text,
                             kal::kalActionManager* manager);
  void pushValuesFilter(const char* context, const char* undoText, Filter::FilterTypeValue type);

private:
  QVariant mFilterData;
};

/// "CreateRangeFilterAction".
class TASKCORE_EXPORT CreateRangeFilterAction : public ValuesFilterCreationAction {
  Q_OBJECT

public:
  explicit CreateRangeFilterAction(kal::kalActionManager* manager);
  ~CreateRangeFilterAction() override;

protected slots:
  void onTriggered() override;
};

/// "CreateBooleanFilterAction".
class TASKCORE_EXPORT CreateBooleanFilterAction : public ValuesFilterCreationAction {
  Q_OBJECT

public:
  explicit CreateBooleanFilterAction(kal::kalActionManager* manager);
  ~CreateBooleanFilterAction() override;

protected slots:
  void onTriggered() override;
};

/// "CreateHasFieldFilterAction".
class TASKCORE_EXPORT CreateHasFieldFilterAction : public ValuesFilterCreationAction {
  Q_OBJECT

public:
  explicit CreateHasFieldFilterAction(kal::kalActionManager* manager);
  ~CreateHasFieldFilterAction() override;

protected slots:
  void onTriggered() override;
};

/// The two actions whose filter goes into the root set and carries no data
/// of the caller's: all part instances and an empty meta-block.
class TASKCORE_EXPORT RootFilterCreationAction : public FilterCreationAction {
  Q_OBJECT

public:
  ~RootFilterCreationAction() override;

  void setData(kv::asset::Container* container, const QByteArray& groupId,
               Filter::FilterOperator filterOperator, const QByteArray& buildId, bool inverted);

protected:
  using FilterCreationAction::FilterCreationAction;
};

/// "CreateAllPartInstancesFilterAction": every part instance.
class TASKCORE_EXPORT CreateAllPartInstancesFilterAction : public RootFilterCreationAction {
  Q_OBJECT

public:
  explicit CreateAllPartInstancesFilterAction(kal::kalActionManager* manager);
  ~CreateAllPartInstancesFilterAction() override;

protected slots:
  void onTriggered() override;
};

/// "CreateMetaBlockFilterAction": an empty meta-block.
class TASKCORE_EXPORT CreateMetaBlockFilterAction : public RootFilterCreationAction {
  Q_OBJECT

public:
  explicit CreateMetaBlockFilterAction(kal::kalActionManager* manager);
  ~CreateMetaBlockFilterAction() override;

protected slots:
  void onTriggered() override;
};

/// "CreateBoxFilterAction": a 3D box around geometry instances, as the
/// common services compute it; no instances give a filter without data.
class TASKCORE_EXPORT CreateBoxFilterAction : public FilterCreationAction {
  Q_OBJECT

public:
  /// The bundle is not owned and must outlive the action.
  CreateBoxFilterAction(const ServicesInterface* services, kal::kalActionManager* manager);
  ~CreateBoxFilterAction() override;

  void setData(kv::asset::Container* container, const QByteArray& groupId,
               Filter::FilterOperator filterOperator, const std::vector<std::uint32_t>& ids,
               const QByteArray& buildId, bool inverted);
  const std::vector<std::uint32_t>& getGeometryInstanceIds() const { return mIds; }

protected slots:
  void onTriggered() override;

private:
  const ServicesInterface* mServices;
  std::vector<std::uint32_t> mIds;
};

/// "CreatePartInstancesListFilterAction": a list of part instances (those
/// of the build source), never inverted.
class TASKCORE_EXPORT CreatePartInstancesListFilterAction : public FilterCreationAction {
  Q_OBJECT

public:
  explicit CreatePartInstancesListFilterAction(kal::kalActionManager* manager);
  ~CreatePartInstancesListFilterAction() override;

  void setData(kv::asset::Container* container, const QByteArray& groupId,
               Filter::FilterOperator filterOperator, const kv::tPIIDVector& ids,
               const QByteArray& buildId);

protected slots:
  void onTriggered() override;

private:
  kv::tPIIDVector mIds;
};

} // namespace kv::client
