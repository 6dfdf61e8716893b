/*
 * Keeps a list of identifier groups and announces changes to it. The editing methods compare first
 * and end in one shared announcement, so a call without effect neither marks the content modified
 * nor emits a signal. Reading a stored form stays silent, and emitNotificationSignals() can
 * announce it afterwards.
 */
#include <TaskCore/ApplicableConf.h>

#include "QueryLog.h"
#include "TaskCoreMetaTypes.h"

#include <qzGlView/qzQtUtils.h>

#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <algorithm>

namespace kv::client {

const QByteArray ApplicableConf::sApplicableConfTypeName = QByteArrayLiteral("applicableConf");

ApplicableConf::ApplicableConf(QObject* parent) : Content(sApplicableConfTypeName, parent) {
  // The property is read and written by name only once the short type name
  // it is declared with is known.
  kv::asset::RegisterTaskCoreMetaTypes();
}
ApplicableConf::~ApplicableConf() = default;

kv::asset::Content* ApplicableConf::CreateInstance() { return new ApplicableConf(); }

// Takes the list as it is, including any repeated groups; only appendGroup() looks for duplicates.
void ApplicableConf::setApplicableConf(const tApplicableConf& groups) {
  if (groups == mGroups) return;
  mGroups = groups;
  announceChange();
}

void ApplicableConf::appendGroup(const std::vector<std::string>& group) {
  // Groups are equal only with the same identifiers in the same order, so a, b and b, a can both
  // be present.
  if (std::find(mGroups.begin(), mGroups.end(), group) != mGroups.end()) return;
  mGroups.push_back(group);
  announceChange();
}

// Removes the first equal group and returns false, with no announcement, when there is none.
bool ApplicableConf::removeGroup(const std::vector<std::string>& group) {
  const auto found = std::find(mGroups.begin(), mGroups.end(), group);
  if (found == mGroups.end()) return false;
  mGroups.erase(found);
  announceChange();
  return true;
}

void ApplicableConf::announceChange() {
  // Code that reacts to setModified() may delete this object. The guarded pointer turns null then,
  // and the signal is not emitted from a dead object.
  const QPointer<ApplicableConf> alive(this);
  setModified();
  if (alive) emit applicableConfChanged();
}

void ApplicableConf::emitNotificationSignals() { emit applicableConfChanged(); }

void ApplicableConf::initializeWithServices(ServicesInterface* services) { mServices = services; }

void ApplicableConf::toVariantMap(QVariantMap& map) const {
  map.insert(QStringLiteral("applicableVersion"), cApplicableVersion);
  QVariantList groups;
  groups.reserve(static_cast<int>(mGroups.size()));
  for (const std::vector<std::string>& group : mGroups) {
    // Identifiers are stored as Qt strings, in order, since the order counts when groups are
    // compared.
    QStringList identifiers;
    identifiers.reserve(static_cast<int>(group.size()));
    for (const std::string& identifier : group)
      identifiers.push_back(QString::fromStdString(identifier));
    groups.push_back(identifiers);
  }
  map.insert(QStringLiteral("configurationList"), groups);
}

bool ApplicableConf::fromVariantMap(const QVariantMap& map) {
  const auto version = map.constFind(QStringLiteral("applicableVersion"));
  if (version == map.constEnd()) return false;
  if (qz::qzQtUtils::StoredVersion(*version) > cApplicableVersion) {
    LogQueryWarning("Fail to load ApplicableConf, incompatible version");
    return false;
  }
  const auto stored = map.constFind(QStringLiteral("configurationList"));
  // The list is mandatory, while an empty one is accepted: toVariantMap() writes the key even
  // without groups.
  if (stored == map.constEnd()) {
    LogQueryWarning("Fail to load ApplicableConf, missing configuration list");
    return false;
  }
  for (const QVariant& storedGroup : stored->toList()) {
    std::vector<std::string> group;
    // toList() accepts the QStringList that toVariantMap() writes as well as a plain variant list.
    // A value that is no list gives an empty group.
    for (const QVariant& identifier : storedGroup.toList())
      group.push_back(identifier.toString().toStdString());
    mGroups.push_back(std::move(group));
  }
  return true;
}

} // namespace kv::client
