/*
 * Holds the settings saved inside a session, such as filters, search histories, export profiles,
 * configurations and the active task, and converts them to and from a variant map. toVariantMap
 * writes a version beside the values; fromVariantMap checks that version before it touches a field
 * and reads lists, texts and maps strictly, so that an entry of the wrong type becomes empty.
 * Several setters compare first and mark the content modified only on a real change. The values
 * live in a private structure owned by the model.
 */
#include <LumerisPlugin/SessionSettingsModel.h>

#include "PluginLog.h"

#include <QVariantList>

#include <cmath>

namespace kv::client {

namespace {

// These keys are the stored format: with a renamed key, fromVariantMap would miss the value in
// existing files.
const QString kVersion = QStringLiteral("sessionSettingVersion");
const QString kIdCardFilters = QStringLiteral("idCardFilters");
const QString kDisplayAutoAnnot = QStringLiteral("displayAutoAnnot");
const QString kAnnotTypeBlackList = QStringLiteral("annotTypeBlackList");
const QString kSearchHistory = QStringLiteral("searchHistory");
const QString kTaskSearchHistory = QStringLiteral("taskSearchHistory");
const QString kExportProfiles = QStringLiteral("exportProfiles");
const QString kActiveConfs = QStringLiteral("activeconfs");
const QString kActiveTaskId = QStringLiteral("activetaskid");

bool isText(const QVariant& value) { return value.userType() == QMetaType::QString; }

// Stored values come from other users' files: what is not of the expected
// shape reads as empty instead of as whatever Qt would convert it to.
QStringList readStringList(const QVariant& value) {
  const int type = value.userType();
  if (type == QMetaType::QStringList) return value.toStringList();
  if (type != QMetaType::QVariantList) return {};
  QStringList items;
  // An item that is no text keeps its place as an empty string: "a", 5, "b" reads as "a", "", "b".
  for (const QVariant& item : value.toList()) items.append(isText(item) ? item.toString() : QString());
  return items;
}

QString readString(const QVariant& value) { return isText(value) ? value.toString() : QString(); }

QVariantMap readMap(const QVariant& value) {
  return value.userType() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

// Above the version this code writes; a number given as a real is compared
// as a real, so that a huge or non-finite one is never converted to an
// integer.
bool isNewerVersion(const QVariant& version) {
  const int type = version.userType();
  if (type == QMetaType::Double || type == QMetaType::Float) {
    const double value = version.toDouble();
    // The negated comparison makes NaN count as newer, since NaN compares false with everything.
    // The fraction is cut off first, so cVersion + 0.5 is still accepted.
    return !(std::trunc(value) <= SessionSettingsModel::cVersion);
  }
  return version.toLongLong() > SessionSettingsModel::cVersion;
}

} // namespace

// A new model starts with empty values and a false flag. fromVariantMap keeps the current value of
// a field whose key is absent, except for the active task id.
struct SessionSettingsModel::Fields {
  QStringList filteredIdCardKeys;
  QStringList annotationTypeBlackList;
  bool displayAutomaticAnnotation = false;
  QStringList searchHistory;
  QStringList taskSearchHistory;
  QVariantMap exportProfiles;
  ConfigurationList activeConfigurations;
  QByteArray activeTaskId;
};

const QByteArray SessionSettingsModel::cTypeName = QByteArrayLiteral("sessionSettingsModel");

SessionSettingsModel::SessionSettingsModel(QObject* parent)
    : Content(cTypeName, parent), mFields(std::make_unique<Fields>()) {}

SessionSettingsModel::~SessionSettingsModel() = default;

// The new model has no parent, so it belongs to the caller.
kv::asset::Content* SessionSettingsModel::CreateInstance() { return new SessionSettingsModel(); }

const QStringList& SessionSettingsModel::getFilteredIdCardKeys() const { return mFields->filteredIdCardKeys; }
const QStringList& SessionSettingsModel::getAnnotationTypeBlackList() const {
  return mFields->annotationTypeBlackList;
}
bool SessionSettingsModel::getDisplayAutomaticAnnotation() const { return mFields->displayAutomaticAnnotation; }
const QStringList& SessionSettingsModel::getSearchHistory() const { return mFields->searchHistory; }
const QStringList& SessionSettingsModel::getTaskSearchHistory() const { return mFields->taskSearchHistory; }
// Writes through this pointer reach the field directly, with no setModified call and no signal.
// The pointer is good only as long as the model exists.
QStringList* SessionSettingsModel::editSearchHistory() { return &mFields->searchHistory; }
QStringList* SessionSettingsModel::editTaskSearchHistory() { return &mFields->taskSearchHistory; }
const QVariantMap& SessionSettingsModel::getExportProfiles() const { return mFields->exportProfiles; }
const ConfigurationList& SessionSettingsModel::getActiveConfigurations() const {
  return mFields->activeConfigurations;
}
const QByteArray& SessionSettingsModel::getActiveTaskId() const { return mFields->activeTaskId; }

void SessionSettingsModel::setFilteredIdCardKeys(const QStringList& keys) {
  // Setting an equal list must neither mark the content modified nor wake listeners.
  if (keys == mFields->filteredIdCardKeys) return;
  mFields->filteredIdCardKeys = keys;
  setModified();
  emit filteredIdCardKeysChanged();
}

void SessionSettingsModel::setAnnotationTypeBlackList(const QStringList& types) {
  if (types == mFields->annotationTypeBlackList) return;
  mFields->annotationTypeBlackList = types;
  setModified();
  emit annotationTypeBlackListChanged();
}

void SessionSettingsModel::setDisplayAutomaticAnnotation(bool display) {
  if (display == mFields->displayAutomaticAnnotation) return;
  mFields->displayAutomaticAnnotation = display;
  setModified();
}

void SessionSettingsModel::setActiveConfigurations(const ConfigurationList& configurations) {
  // Clearing would also empty the source if a caller passed the list from getActiveConfigurations
  // back in.
  if (&configurations == &mFields->activeConfigurations) return;
  mFields->activeConfigurations.clear();
  for (const ConfigurationList::Entry& entry : configurations) mFields->activeConfigurations.insert(entry);
}

// Makes no setModified call, so Session can store the id at each switch of task without marking
// the settings as changed.
void SessionSettingsModel::setActiveTaskId(const QByteArray& id) {
  mFields->activeTaskId = id;
}

void SessionSettingsModel::toVariantMap(QVariantMap& map) const {
  map.insert(kVersion, cVersion);
  map.insert(kIdCardFilters, mFields->filteredIdCardKeys);
  map.insert(kDisplayAutoAnnot, mFields->displayAutomaticAnnotation);
  map.insert(kAnnotTypeBlackList, mFields->annotationTypeBlackList);
  map.insert(kSearchHistory, mFields->searchHistory);
  map.insert(kTaskSearchHistory, mFields->taskSearchHistory);
  map.insert(kExportProfiles, mFields->exportProfiles);
  QVariantList configurations;
  configurations.reserve(static_cast<int>(mFields->activeConfigurations.size()));
  // Entries are written as maps of id, name and desc, the same three names that fromVariantMap
  // looks up.
  for (const ConfigurationList::Entry& entry : mFields->activeConfigurations)
    configurations.append(QVariantMap{{QStringLiteral("id"), QString::fromStdString(entry.id)},
                                      {QStringLiteral("name"), entry.name},
                                      {QStringLiteral("desc"), entry.description}});
  map.insert(kActiveConfs, configurations);
  map.insert(kActiveTaskId, QString::fromUtf8(mFields->activeTaskId));
}

// Returns false with the fields untouched when the version is missing or newer than cVersion.
// Other absent keys are no failure, so a map without some of the entries still loads.
bool SessionSettingsModel::fromVariantMap(const QVariantMap& map) {
  const auto version = map.constFind(kVersion);
  if (version == map.constEnd()) return false;
  if (isNewerVersion(*version)) {
    pluginlog::Line(qz::WARNING) << "Fail to load session settings, incompatible version";
    return false;
  }
  Fields& fields = *mFields;
  if (map.contains(kIdCardFilters)) fields.filteredIdCardKeys = readStringList(map.value(kIdCardFilters));
  if (map.contains(kAnnotTypeBlackList))
    fields.annotationTypeBlackList = readStringList(map.value(kAnnotTypeBlackList));
  if (map.contains(kSearchHistory)) fields.searchHistory = readStringList(map.value(kSearchHistory));
  if (map.contains(kTaskSearchHistory)) fields.taskSearchHistory = readStringList(map.value(kTaskSearchHistory));
  // The flag goes through Qt's own conversion, so a stored number works too: 1 reads as true, 0 as
  // false.
  if (map.contains(kDisplayAutoAnnot)) fields.displayAutomaticAnnotation = map.value(kDisplayAutoAnnot).toBool();
  if (map.contains(kExportProfiles)) fields.exportProfiles = readMap(map.value(kExportProfiles));
  if (map.contains(kActiveConfs)) {
    const QVariant stored = map.value(kActiveConfs);
    if (stored.userType() == QMetaType::QVariantList) {
      for (const QVariant& item : stored.toList()) {
        const QVariantMap configuration = readMap(item);
        // The id is kept as UTF-8 bytes, matching the fromStdString call that wrote it. An item
        // that is no map, or whose id is no text, ends up with an empty id and is dropped below.
        ConfigurationList::Entry entry{readString(configuration.value(QStringLiteral("id"))).toUtf8().toStdString(),
                                       readString(configuration.value(QStringLiteral("name"))),
                                       readString(configuration.value(QStringLiteral("desc")))};
        if (!entry.id.empty()) fields.activeConfigurations.insert(entry);
      }
    }
  }
  // Read without a contains test: a map with no active task resets the id to empty, which
  // Session::newSession answers with the consultation task.
  fields.activeTaskId = readString(map.value(kActiveTaskId)).toUtf8();
  return true;
}

} // namespace kv::client
