#pragma once

#include <TaskCore/Content.h>
#include <TaskCore/TaskCoreExport.h>

#include <QMetaType>

#include <string>
#include <vector>

namespace kv::client {

/// The product configurations a review task or slide applies to: groups of
/// configuration item identifiers (UTF-8), each group describing one
/// configuration, in insertion order. Groups compare element by element,
/// order included (callers sort a group before adding it). GUI thread only.
class TASKCORE_EXPORT ApplicableConf : public kv::asset::Content {
  Q_OBJECT

public:
  using tApplicableConf = std::vector<std::vector<std::string>>;
  Q_PROPERTY(tApplicableConf applicableConf READ getApplicableConf WRITE setApplicableConf NOTIFY
                 applicableConfChanged)

  static const QByteArray sApplicableConfTypeName;
  /// The version of the stored form that toVariantMap writes.
  static constexpr int cApplicableVersion = 1;

  /// A content of type "applicableConf" with no groups.
  explicit ApplicableConf(QObject* parent = nullptr);
  ~ApplicableConf() override;

  /// A new content without parent, owned by the caller.
  static kv::asset::Content* CreateInstance();

  const tApplicableConf& getApplicableConf() const { return mGroups; }
  /// Another list replaces the groups, marks modified and signals.
  void setApplicableConf(const tApplicableConf& groups);
  /// Appends a group that no held group equals, marks modified, signals.
  void appendGroup(const std::vector<std::string>& group);
  /// Erases the first held group equal to it (marks, signals); false when
  /// none is.
  bool removeGroup(const std::vector<std::string>& group);

  /// Emits applicableConfChanged().
  void emitNotificationSignals() override;
  /// Kept for the plug-in's tools; not used by the content itself.
  void initializeWithServices(ServicesInterface* services) override;
  void remapContentId(const tContentIdMap&) override {}
  /// "applicableVersion" and "configurationList".
  void toVariantMap(QVariantMap& map) const override;
  /// False without "applicableVersion" (silently), for a newer version or
  /// without "configurationList" (WARNING lines). The groups read are
  /// appended after those held; no mark, no signal.
  bool fromVariantMap(const QVariantMap& map) override;

signals:
  void applicableConfChanged();

private:
  /// Marks the content modified, then signals.
  void announceChange();

  tApplicableConf mGroups;
  ServicesInterface* mServices = nullptr;
};

} // namespace kv::client

Q_DECLARE_METATYPE(kv::client::ApplicableConf::tApplicableConf)
