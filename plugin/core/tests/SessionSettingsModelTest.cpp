/*
 * Checks the session settings model and the configuration list it holds. The model is loaded from
 * a QVariantMap, written back to one and compared as compact JSON, so a test sees what a session
 * file would keep and not the model's inner state. The list is compared by the ids it yields in
 * iteration order, which shows both its contents and its sorting. Its name order is judged against
 * the UTF-8 natural comparison, which serves as the reference. That order depends on the
 * process-wide LC_COLLATE setting, so the ordering tests switch the locale and put the saved one
 * back when they finish.
 */
#include <LumerisPlugin/ConfigurationList.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include <qzSystem/qzStringUtils.h>

#include <TaskCore/Container.h>

#include <QzLogCapture.h>

#include <QJsonDocument>
#include <QSignalSpy>
#include <QVariantList>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using kv::client::ConfigurationList;
using kv::client::SessionSettingsModel;

// The load table counts this exact text in the captured log, so the wording has to match what the
// model logs.
const char* const kWarning = "Fail to load session settings, incompatible version";

// Fills each key with a value that differs from a new model's. A load that leaves a key alone can
// then be told from one that empties it. The second configuration id holds a two-byte UTF-8
// character, so an id converted through a narrower encoding would not compare equal.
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

// Keeps the iteration order, so comparing two results checks order as well as membership.
std::vector<std::string> confIds(const ConfigurationList& list) {
  std::vector<std::string> ids;
  for (const ConfigurationList::Entry& entry : list) ids.push_back(entry.id);
  return ids;
}

// Starts from an empty map, so what comes back was all written by toVariantMap and nothing is left
// over from the caller.
QVariantMap stored(const SessionSettingsModel& model) {
  QVariantMap map;
  model.toVariantMap(map);
  return map;
}

// Compared as the JSON a session file holds, where string lists and lists
// of strings are one thing.
std::string asJson(const QVariantMap& map) {
  // QVariantMap keeps its keys sorted, so equal contents give equal text whatever the order of
  // insertion.
  return QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact).toStdString();
}

// One load on top of a filled model. `loaded` is the result of fromVariantMap and `warned` tells
// whether the version warning is logged. The two are separate because a refusal can be silent: a
// map without a version gives false for both.
struct LoadCase {
  const char* name;
  QVariantMap map;
  bool loaded;
  bool warned;
  /// What the stored form is afterwards, starting from `fullMap()`.
  QVariantMap expected;
};

// Loading merges into what the model already holds: a key missing from the map keeps its old
// value. The task id is the exception, since a load without one empties it. A refused map changes
// nothing, not even the keys it does contain.
TEST(LumerisPluginSessionSettingsModel, LoadsVersionsUpToOneAndReadsWhatIsPresent) {
  // The result of an accepted map that holds nothing but a version: the old values stay and
  // "task-7" is gone.
  QVariantMap keptButTask = fullMap();
  keptButTask["activetaskid"] = "";
  QVariantMap confsAdded = fullMap();
  // Configurations are added to the old ones and do not replace them. Of the four items in that
  // case, the one without an id and the plain string are skipped, "c1" is already known and keeps
  // the name "One", and "c3" goes to the end with an empty name and description.
  confsAdded["activeconfs"] = QVariantList{fullMap()["activeconfs"].toList()[0], fullMap()["activeconfs"].toList()[1],
                                           QVariantMap{{"id", "c3"}, {"name", ""}, {"desc", ""}}};
  confsAdded["activetaskid"] = "";
  // The keys given with a wrong type are emptied, while those absent from that case keep their old
  // values. "activeconfs" given as text adds no entry, so the two old configurations stay.
  QVariantMap emptied = fullMap();
  emptied["idCardFilters"] = QStringList();
  // An element that is no string becomes an empty string and keeps its place: the list of a map
  // and "kept" is read as "" and "kept".
  emptied["searchHistory"] = QStringList{"", "kept"};
  emptied["exportProfiles"] = QVariantMap();
  emptied["activetaskid"] = "";
  // The version is read as a whole number: 1.5 counts as 1 and loads, 2.0 counts as 2 and is
  // refused. 1e300 fits no integer type, so it has to be refused by its range and not by the
  // result of a cast.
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
    // A fresh model for each case, filled first, so no case depends on the one before and kept
    // values can be told from defaults.
    ASSERT_TRUE(model.fromVariantMap(fullMap()));
    // Created after the preparing load, so the counts below concern the load under test.
    qztest::LogCapture log;
    EXPECT_EQ(model.fromVariantMap(c.map), c.loaded) << c.name;
    EXPECT_EQ(log.count(kWarning), c.warned ? 1 : 0) << c.name;
    // Without the warning nothing at all may be logged, which is what makes the refusal for a
    // missing version a silent one.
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
  // JSON brings string lists back as lists of variants and the version back as a number type other
  // than int, so this load passes through other types than the first one did.
  ASSERT_TRUE(second.fromVariantMap(QJsonDocument::fromJson(json).toVariant().toMap()));
  EXPECT_EQ(asJson(stored(second)), asJson(stored(first)));
  // Comparing the two models alone would miss a key that both lost, so the result is also held
  // against the map it all began with.
  EXPECT_EQ(asJson(stored(second)), asJson(fullMap()));
  EXPECT_EQ(stored(SessionSettingsModel()).value("sessionSettingVersion"), QVariant(1));
}

TEST(LumerisPluginSessionSettingsModel, SettersSignalAndMarkOnlyOnAChange) {
  kv::asset::Container container;
  auto* model = new SessionSettingsModel();
  ASSERT_TRUE(container.addContent(model, nullptr, true));
  // Joining the container may itself count as a change. Clearing the flag here leaves the later
  // checks with what the setters do.
  container.clearModifiedFlag();
  QSignalSpy keys(model, &SessionSettingsModel::filteredIdCardKeysChanged);
  QSignalSpy types(model, &SessionSettingsModel::annotationTypeBlackListChanged);
  QSignalSpy modified(model, &kv::asset::Content::contentModified);

  // The first three calls pass what a new model already holds, so they must do nothing. The task
  // id and the configurations that follow do change, yet they are not to count as modifications.
  model->setFilteredIdCardKeys({});
  model->setAnnotationTypeBlackList({});
  model->setDisplayAutomaticAnnotation(false);
  model->setActiveTaskId("t");
  ConfigurationList confs;
  confs.insert({"c", "C", "d"});
  model->setActiveConfigurations(confs);
  // Passes the model its own list. If the getter hands out a reference, a setter that cleared its
  // list before reading the argument would end up empty here.
  model->setActiveConfigurations(model->getActiveConfigurations());
  EXPECT_EQ(confIds(model->getActiveConfigurations()), std::vector<std::string>{"c"}) << "its own list kept";
  // Counts are not negative, so a sum of zero means that each of the three is zero.
  EXPECT_EQ(keys.count() + types.count() + modified.count(), 0);
  EXPECT_FALSE(container.hasUnsavedModifications()) << "equal values, the task id and configurations do not mark";

  // Four calls make three changes, as the second {"a"} equals the first. The keys and the black
  // list each signal once on their own signal, and contentModified fires once per change: 1 + 1 +
  // 1 = 3.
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
  // Stops one byte before the full length, so the complete document is not among the cuts; it is
  // loaded separately at the end.
  for (int length = 0; length < json.size(); ++length) {
    const QJsonDocument document = QJsonDocument::fromJson(json.left(length));
    // fromJson gives a null document when parsing fails. The checks below therefore concern a cut
    // text that the parser accepted.
    if (document.isNull()) continue;
    ++parsed;
    SessionSettingsModel model;
    model.fromVariantMap(document.toVariant().toMap());
    QVariantMap map;
    model.toVariantMap(map);
    EXPECT_EQ(map.value("sessionSettingVersion"), QVariant(1)) << length;
  }
  // In compact form the closing brace of the outer object is the last byte, so each shorter text
  // leaves that object open.
  EXPECT_EQ(parsed, 0) << "a cut object is never valid JSON";
  // Shows that the same text loads when whole, so the prefixes failed because of the cut and not
  // because of their content.
  SessionSettingsModel whole;
  EXPECT_TRUE(whole.fromVariantMap(QJsonDocument::fromJson(json).toVariant().toMap()));
}

// Names built from pieces that the natural order treats apart: digit runs
// with leading zeros and longer than any integer, case, accents (composed
// and not), dotted and dotless i, digits of other scripts, a pair of
// surrogates, lone surrogates, NULs, punctuation; the empty name too.
std::vector<QString> NamesToOrder() {
  const std::vector<std::u16string> pieces = {
      u"a", u"A", u"b", u"Z", u"e", u"E", u"\u00e9", u"\u00c9", u"e\u0301", u"\u00df", u"ss", u"\u0131", u"\u0130",
      u"i", u"\u00e4", u"\u00c4", u"\u03a9", u"0", u"00", u"007", u"1", u"2", u"9", u"10", u"99",
      u"123456789012345678901234567890", u"\uff11", u"\u0663", u" ", u"-", u"_", u".", u"/", u":",
      u"\U0001F600", u"\U00010000", std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDFFF)),
      std::u16string(1, u'\0'), u"Option "};
  std::vector<QString> names{QString()};
  const auto add = [&names](const std::u16string& units) {
    // The length is passed because the QString constructor without one stops at the first NUL. The
    // cast works as QChar is one 16-bit unit, like char16_t.
    names.push_back(QString(reinterpret_cast<const QChar*>(units.data()), int(units.size())));
  };
  for (const std::u16string& piece : pieces) add(piece);
  // A fixed seed with a plain remainder: the standard fixes the engine's sequence but not that of
  // its distributions, so each run gets the same names. The empty name and the 40 pieces make 41,
  // which leaves 319 names of one to five pieces to draw.
  std::mt19937 random(210);
  while (names.size() < 360) {
    std::u16string units;
    for (std::size_t count = random() % 5 + 1; count > 0; --count) units += pieces[random() % pieces.size()];
    add(units);
  }
  return names;
}

// The comparison and the sort read the names' UTF-16 units and keys: they
// must order exactly as the UTF-8 comparison of the names' UTF-8 copies does,
// equal names included, in the code-point order and in collating locales.
TEST(LumerisPluginConfigurationList, OrdersExactlyAsTheUtf8Comparison) {
  const std::vector<QString> names = NamesToOrder();
  std::vector<std::string> utf8;
  ConfigurationList::Entry probeA, probeB;
  // A lone surrogate has no valid UTF-8 form, so the copy cannot carry it unchanged. The UTF-16
  // comparison has to place such a name where its converted copy would go.
  for (const QString& name : names) utf8.push_back(name.toUtf8().toStdString());
  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
  const std::string saved = std::setlocale(LC_COLLATE, nullptr);
  for (const char* locale : {"C", "fr_FR.UTF-8", "de_DE.UTF-8"}) {
    // setlocale gives null and changes nothing when the locale is not installed. The test then
    // fails instead of repeating the previous locale's order under another name.
    ASSERT_NE(std::setlocale(LC_COLLATE, locale), nullptr) << locale;
    for (std::size_t i = 0; i < names.size(); ++i) {
      probeA.name = names[i];
      // Runs over the full range and not just j > i, so both directions of a pair and each name
      // against itself are compared with the reference: 360 × 360 = 129,600 pairs per locale.
      for (std::size_t j = 0; j < names.size(); ++j) {
        probeB.name = names[j];
        ASSERT_EQ(ConfigurationList::lessByName(probeA, probeB),
                  qz::qzStringUtils::UTF8NaturalSortFunction(utf8[i], utf8[j]))
            << locale << ": " << testing::PrintToString(utf8[i]) << " vs " << testing::PrintToString(utf8[j]);
      }
    }
    // Sorts indices instead of names, so names that compare equal can still be told apart and the
    // check covers their relative order too.
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&utf8](std::size_t a, std::size_t b) {
      return qz::qzStringUtils::UTF8NaturalSortFunction(utf8[a], utf8[b]);
    });
    ConfigurationList list;
    // The index serves as the id: the drawn names may repeat, and the list refuses a repeated id
    // but not a repeated name.
    for (std::size_t i = 0; i < names.size(); ++i) list.insert({std::to_string(i), names[i], ""});
    list.sortByName();
    std::vector<std::string> expected;
    for (std::size_t i : order) expected.push_back(std::to_string(i));
    EXPECT_EQ(confIds(list), expected) << locale;
  }
  std::setlocale(LC_COLLATE, saved.c_str());
}

// A NUL or a surrogate at any place of a name, among the units the
// comparison looks at four at a time or one by one, is handled as the
// UTF-8 comparison of the name's UTF-8 copy handles it.
TEST(LumerisPluginConfigurationList, ANulOrASurrogateAnywhereOrdersAsTheUtf8Comparison) {
  // Names shorter than eight units, between eight and sixteen, sixteen, and
  // longer: names are scanned eight units at a time, the last eight
  // overlapping those before.
  const std::u16string bases[] = {u"Opt 1", u"Option 12 r", u"Option 12 rev 3x", u"Option 12 rev 3x Zz 45"};
  // A NUL, the first half of a pair alone, the second half alone, and the pair that these same two
  // halves form.
  const std::u16string specials[] = {std::u16string(1, u'\0'), std::u16string(1, char16_t(0xD83D)),
                                     std::u16string(1, char16_t(0xDE00)), u"\U0001F600"};
  std::vector<QString> names;
  const auto add = [&names](const std::u16string& units) {
    names.push_back(QString(reinterpret_cast<const QChar*>(units.data()), int(units.size())));
  };
  for (const std::u16string& base : bases)
    for (const std::u16string& special : specials)
      for (std::size_t at = 0; at <= base.size(); ++at) {
        // Inserting shifts the units behind the special one, while replacing in the next step
        // keeps the name's length, so the special unit meets different block boundaries. "Opt 1"
        // has 6 places to insert 4 specials and 5 units to replace by the 3 single ones: 24 + 15 =
        // 39 names.
        add(base.substr(0, at) + special + base.substr(at));
        if (at < base.size() && special.size() == 1)
          add(base.substr(0, at) + special + base.substr(at + 1));
      }
  // The comparison gets as far as the special unit only when the names agree up to it, so most of
  // these share a beginning with the bases; the empty name covers the other extreme.
  const std::vector<QString> others = {
      QString(), QStringLiteral("Option 12"), QStringLiteral("Option 12 rev 3x"),
      QStringLiteral("option 12 rev 30"), QStringLiteral("Option 1")};
  const std::string saved = std::setlocale(LC_COLLATE, nullptr);
  ConfigurationList::Entry probeA, probeB;
  for (const char* locale : {"C", "fr_FR.UTF-8"}) {
    ASSERT_NE(std::setlocale(LC_COLLATE, locale), nullptr) << locale;
    for (const QString& name : names)
      for (const QString& other : others) {
        probeA.name = name;
        probeB.name = other;
        const std::string a = name.toUtf8().toStdString();
        const std::string b = other.toUtf8().toStdString();
        EXPECT_EQ(ConfigurationList::lessByName(probeA, probeB),
                  qz::qzStringUtils::UTF8NaturalSortFunction(a, b))
            << locale << ": " << testing::PrintToString(a) << " vs " << testing::PrintToString(b);
        // The reverse direction is needed too: two names are equal in this order when neither is
        // less, which a single call cannot show.
        EXPECT_EQ(ConfigurationList::lessByName(probeB, probeA),
                  qz::qzStringUtils::UTF8NaturalSortFunction(b, a))
            << locale << ": " << testing::PrintToString(b) << " vs " << testing::PrintToString(a);
      }
  }
  std::setlocale(LC_COLLATE, saved.c_str());
}

// Many names as builds declare them (a few words with case and accents,
// numbers, repeated prefixes): a sort by the comparison gives the order of
// the list's sort, which orders the names' collation keys instead.
TEST(LumerisPluginConfigurationList, ManyDeclaredNamesSortByTheComparisonAsByTheirKeys) {
  const char* const words[] = {"Option",       "option", "Variante",
                               "S\xC3\xA9rie", "Config", "\xC3\x89quipement",
                               "Pack",         "Level"};
  std::mt19937 random(7);
  std::vector<ConfigurationList::Entry> entries;
  // A third of the names on average get a suffix. The others come from 8 × 5000 = 40,000
  // combinations, so among so many draws repeats are to be expected and the order of equal names
  // is tested as well. The unique ids keep insert from dropping them.
  for (int i = 0; i < 20'000; ++i) {
    QString name = QString::fromUtf8(words[random() % 8]) + QLatin1Char(' ') +
                   QString::number(random() % 5000);
    if (random() % 3 == 0) name += QStringLiteral(" rev ") + QString::number(random() % 40);
    entries.push_back({std::to_string(i), name, QString()});
  }
  const std::string saved = std::setlocale(LC_COLLATE, nullptr);
  for (const char* locale : {"C", "fr_FR.UTF-8"}) {
    ASSERT_NE(std::setlocale(LC_COLLATE, locale), nullptr) << locale;
    std::vector<ConfigurationList::Entry> sorted = entries;
    // Has to be a stable sort: the list keeps equal names in insertion order, and std::sort could
    // arrange them otherwise and fail the comparison below.
    std::stable_sort(sorted.begin(), sorted.end(), &ConfigurationList::lessByName);
    std::vector<std::string> byComparison;
    for (const ConfigurationList::Entry& entry : sorted) byComparison.push_back(entry.id);
    ConfigurationList list;
    for (const ConfigurationList::Entry& entry : entries) list.insert(entry);
    list.sortByName();
    EXPECT_EQ(byComparison, confIds(list)) << locale;
  }
  std::setlocale(LC_COLLATE, saved.c_str());
}

TEST(LumerisPluginConfigurationList, InsertsOncePerIdAndSortsNaturallyAndStably) {
  ConfigurationList list;
  ASSERT_NE(list.insert({"b", "Option 10", "ten"}), nullptr);
  // The pointer is used until the next accepted insertion and not after it. The refused insertion
  // in between must leave the entry where it is and unchanged.
  const ConfigurationList::Entry* two = list.insert({"a", "Option 2", "two"});
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(list.insert({"a", "Other", "other"}), nullptr);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list.find("a"), two);
  EXPECT_EQ(two->name, QStringLiteral("Option 2"));
  EXPECT_EQ(two->description, QStringLiteral("two"));
  EXPECT_EQ(list.find("z"), nullptr);
  EXPECT_EQ(confIds(list), (std::vector<std::string>{"b", "a"})) << "insertion order";

  // Three names are now equal apart from case: "a", "c" and "e", inserted in that order. Sorting
  // puts "Option 1" before them and "Option 10" after them, as 1 < 2 < 10, and leaves the three as
  // they came.
  list.insert({"c", "option 2", "same name but the case"});
  list.insert({"d", "Option 1", ""});
  list.insert({"e", "Option 2", "same name"});
  list.sortByName();
  EXPECT_EQ(confIds(list), (std::vector<std::string>{"d", "a", "c", "e", "b"}))
      << "digit runs by value, case ignored, equal names in their order";
  EXPECT_TRUE(ConfigurationList::lessByName(list.at(0), list.at(4)));
  // Positions 1 and 3 hold "a" and "e", both named "Option 2": the comparison is strict, so equal
  // names are not less.
  EXPECT_FALSE(ConfigurationList::lessByName(list.at(1), list.at(3)));
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.find("a"), nullptr);
  // The id was taken before the clear. That it is accepted again shows that the record of known
  // ids is emptied along with the entries.
  EXPECT_NE(list.insert({"a", "again", ""}), nullptr);
}

} // namespace
