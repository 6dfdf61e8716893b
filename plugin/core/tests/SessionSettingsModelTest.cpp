#include <LumerisPlugin/ConfigurationList.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include <TaskCore/Container.h>

#include <QzLogCapture.h>

#include <QJsonDocument>
#include <QSignalSpy>
#include <QVariantList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kv::client::ConfigurationList;
using kv::client::SessionSettingsModel;

const char* const kWarning = "Fail to load session settings, incompatible version";

QVariantMap fullMap() {
  return QVariantMap{
      {"sessionSettingVersion", 1},
      {"idCardFilters", QStringList{"..Geometric Information", "partnumber"}},
      {"displayAutoAnnot", true},
      {"annotTypeBlackList", QStringList{"note"}},
      {"searchHistory", QStringList{"bolt", "nut"}},
      {"taskSearchHistory", QStringList{"review"}},
      {"exportProfiles", QVariantMap{{"geo", QVariantMap{{"format", "glb"}}}}},
      {"activeconfs", QVariantList{QVariantMap{{"id", "c1"}, {"name", "One"}, {"desc", "first"}},
                                   QVariantMap{{"id", QString::fromUtf8("c\xc3\xa9")}, {"name", "Two"}, {"desc", ""}}}},
      {"activetaskid", "task-7"},
  };
}

std::vector<std::string> confIds(const ConfigurationList& list) {
  std::vector<std::string> ids;
  for (const ConfigurationList::Entry& entry : list) ids.push_back(entry.id);
  return ids;
}

QVariantMap stored(const SessionSettingsModel& model) {
  QVariantMap map;
  model.toVariantMap(map);
  return map;
}

// Compared as the JSON a session file holds, where string lists and lists
// of strings are one thing.
std::string asJson(const QVariantMap& map) {
  return QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact).toStdString();
}

struct LoadCase {
  const char* name;
  QVariantMap map;
  bool loaded;
  bool warned;
  /// What the stored form is afterwards, starting from `fullMap()`.
  QVariantMap expected;
};

TEST(LumerisPluginSessionSettingsModel, LoadsVersionsUpToOneAndReadsWhatIsPresent) {
  QVariantMap keptButTask = fullMap();
  keptButTask["activetaskid"] = "";
  QVariantMap confsAdded = fullMap();
  confsAdded["activeconfs"] = QVariantList{fullMap()["activeconfs"].toList()[0], fullMap()["activeconfs"].toList()[1],
                                           QVariantMap{{"id", "c3"}, {"name", ""}, {"desc", ""}}};
  confsAdded["activetaskid"] = "";
  QVariantMap emptied = fullMap();
  emptied["idCardFilters"] = QStringList();
  emptied["searchHistory"] = QStringList{"", "kept"};
  emptied["exportProfiles"] = QVariantMap();
  emptied["activetaskid"] = "";
  const LoadCase cases[] = {
      {"version 1 alone: everything kept, the task id emptied", {{"sessionSettingVersion", 1}}, true, false,
       keptButTask},
      {"version 0 loads as 1", {{"sessionSettingVersion", 0}}, true, false, keptButTask},
      {"version given as text", {{"sessionSettingVersion", "1"}}, true, false, keptButTask},
      {"version 2 refused with the warning", {{"sessionSettingVersion", 2}, {"activetaskid", "x"}}, false, true,
       fullMap()},
      {"a real version read as its integer part", {{"sessionSettingVersion", 1.5}}, true, false, keptButTask},
      {"a real version 2 refused", {{"sessionSettingVersion", 2.0}}, false, true, fullMap()},
      {"a huge version refused", {{"sessionSettingVersion", 1e300}}, false, true, fullMap()},
      {"no version refused silently", {{"activetaskid", "x"}, {"idCardFilters", QStringList()}}, false, false,
       fullMap()},
      {"items without id skipped, a known id keeps its first entry",
       {{"sessionSettingVersion", 1},
        {"activeconfs", QVariantList{QVariantMap{{"name", "no id"}}, QVariantMap{{"id", "c1"}, {"name", "again"}},
                                     QVariantMap{{"id", "c3"}}, "not a map"}}},
       true, false, confsAdded},
      {"values of the wrong type read as empty",
       {{"sessionSettingVersion", 1},
        {"idCardFilters", "not a list"},
        {"searchHistory", QVariantList{QVariantMap(), "kept"}},
        {"exportProfiles", QVariantList{1, 2}},
        {"activeconfs", "not a list"},
        {"activetaskid", QVariantList{"x"}}},
       true, false, emptied},
  };
  for (const LoadCase& c : cases) {
    SessionSettingsModel model;
    ASSERT_TRUE(model.fromVariantMap(fullMap()));
    qztest::LogCapture log;
    EXPECT_EQ(model.fromVariantMap(c.map), c.loaded) << c.name;
    EXPECT_EQ(log.count(kWarning), c.warned ? 1 : 0) << c.name;
    if (!c.warned) {
      EXPECT_TRUE(log.lines().empty()) << c.name;
    }
    EXPECT_EQ(asJson(stored(model)), asJson(c.expected)) << c.name;
  }
}

TEST(LumerisPluginSessionSettingsModel, ARoundTripThroughJsonIsEqual) {
  SessionSettingsModel first;
  ASSERT_TRUE(first.fromVariantMap(fullMap()));
  EXPECT_EQ(first.getActiveTaskId(), QByteArray("task-7"));
  EXPECT_EQ(confIds(first.getActiveConfigurations()), (std::vector<std::string>{"c1", "c\xc3\xa9"}));
  // Through the JSON text a session file holds.
  const QByteArray json = QJsonDocument::fromVariant(stored(first)).toJson();
  SessionSettingsModel second;
  ASSERT_TRUE(second.fromVariantMap(QJsonDocument::fromJson(json).toVariant().toMap()));
  EXPECT_EQ(asJson(stored(second)), asJson(stored(first)));
  EXPECT_EQ(asJson(stored(second)), asJson(fullMap()));
  EXPECT_EQ(stored(SessionSettingsModel()).value("sessionSettingVersion"), QVariant(1));
}

TEST(LumerisPluginSessionSettingsModel, SettersSignalAndMarkOnlyOnAChange) {
  kv::asset::Container container;
  auto* model = new SessionSettingsModel();
  ASSERT_TRUE(container.addContent(model, nullptr, true));
  container.clearModifiedFlag();
  QSignalSpy keys(model, &SessionSettingsModel::filteredIdCardKeysChanged);
  QSignalSpy types(model, &SessionSettingsModel::annotationTypeBlackListChanged);
  QSignalSpy modified(model, &kv::asset::Content::contentModified);

  model->setFilteredIdCardKeys({});
  model->setAnnotationTypeBlackList({});
  model->setDisplayAutomaticAnnotation(false);
  model->setActiveTaskId("t");
  ConfigurationList confs;
  confs.insert({"c", "C", "d"});
  model->setActiveConfigurations(confs);
  model->setActiveConfigurations(model->getActiveConfigurations());
  EXPECT_EQ(confIds(model->getActiveConfigurations()), std::vector<std::string>{"c"}) << "its own list kept";
  EXPECT_EQ(keys.count() + types.count() + modified.count(), 0);
  EXPECT_FALSE(container.hasUnsavedModifications()) << "equal values, the task id and configurations do not mark";

  model->setFilteredIdCardKeys({"a"});
  model->setFilteredIdCardKeys({"a"});
  model->setAnnotationTypeBlackList({"b"});
  model->setDisplayAutomaticAnnotation(true);
  EXPECT_EQ(keys.count(), 1);
  EXPECT_EQ(types.count(), 1);
  EXPECT_EQ(modified.count(), 3);
  EXPECT_TRUE(container.hasUnsavedModifications());
}

// A stored document cut at every length: whatever still parses loads or is
// refused, never more.
TEST(LumerisPluginSessionSettingsModel, EveryTruncatedStoredDocumentIsReadSafely) {
  SessionSettingsModel source;
  ASSERT_TRUE(source.fromVariantMap(fullMap()));
  const QByteArray json = QJsonDocument::fromVariant(stored(source)).toJson(QJsonDocument::Compact);
  int parsed = 0;
  for (int length = 0; length < json.size(); ++length) {
    const QJsonDocument document = QJsonDocument::fromJson(json.left(length));
    if (document.isNull()) continue;
    ++parsed;
    SessionSettingsModel model;
    model.fromVariantMap(document.toVariant().toMap());
    QVariantMap map;
    model.toVariantMap(map);
    EXPECT_EQ(map.value("sessionSettingVersion"), QVariant(1)) << length;
  }
  EXPECT_EQ(parsed, 0) << "a cut object is never valid JSON";
  SessionSettingsModel whole;
  EXPECT_TRUE(whole.fromVariantMap(QJsonDocument::fromJson(json).toVariant().toMap()));
}

TEST(LumerisPluginConfigurationList, InsertsOncePerIdAndSortsNaturallyAndStably) {
  ConfigurationList list;
  ASSERT_NE(list.insert({"b", "Option 10", "ten"}), nullptr);
  const ConfigurationList::Entry* two = list.insert({"a", "Option 2", "two"});
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(list.insert({"a", "Other", "other"}), nullptr);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list.find("a"), two);
  EXPECT_EQ(two->name, QStringLiteral("Option 2"));
  EXPECT_EQ(two->description, QStringLiteral("two"));
  EXPECT_EQ(list.find("z"), nullptr);
  EXPECT_EQ(confIds(list), (std::vector<std::string>{"b", "a"})) << "insertion order";

  list.insert({"c", "option 2", "same name but the case"});
  list.insert({"d", "Option 1", ""});
  list.insert({"e", "Option 2", "same name"});
  list.sortByName();
  EXPECT_EQ(confIds(list), (std::vector<std::string>{"d", "a", "c", "e", "b"}))
      << "digit runs by value, case ignored, equal names in their order";
  EXPECT_TRUE(ConfigurationList::lessByName(list.at(0), list.at(4)));
  EXPECT_FALSE(ConfigurationList::lessByName(list.at(1), list.at(3)));
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.find("a"), nullptr);
  EXPECT_NE(list.insert({"a", "again", ""}), nullptr);
}

} // namespace
