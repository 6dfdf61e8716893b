/*
 * Checks the name and description a content carries, with their signals and map form, and the
 * helpers that turn a container's save history into texts, export rows and a sorted log. The
 * history tests build single saves with SaveAt and hand them to Load, which puts them in a record
 * and has a Container read it. The tooltip test also swaps the shared clock behind the history
 * texts for as long as a DrivenClock lives, so wording such as "Today" does not depend on the day
 * of the run.
 */
#include <TaskCore/Container.h>
#include <TaskCore/Notable.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/RevisionHistoryUtils.h>

#include "DocumentTestSupport.h"
#include "QzLogCapture.h"
#include "RevisionHistoryClock.h"
#include "TestContents.h"

#include <qzGlView/qzQtUtils.h>
#include <qzSystem/qzSystemUtils.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QMetaMethod>

#include <string>
#include <vector>

using kv::asset::Container;
using kv::asset::ContainerInterface;
using kv::asset::RevisionHistoryUtils;
using tasktest::Access;
using tasktest::CameraContent;
using Save = ContainerInterface::ContainerRevisionHistoryItem;

namespace {

// The default type 2 is the bit shown as "Content change". The user goes into the user name only,
// the user id keeps its default.
Save SaveAt(std::uint64_t date, const char* user, std::uint32_t type = 2, const char* comment = "") {
  Save save;
  save.mSaveDate = date;
  save.mSaveUserName = user;
  save.mComputerName = "host";
  save.mCommitTypeFlags = type;
  save.mComment = comment;
  return save;
}

/// A container read from a record with the given history and last save.
void Load(Container& container, const std::vector<Save>& history, bool uncommitted,
          const Save& lastSave = Save()) {
  kv::asset::PrivateContainer record;
  // The history and the last save are separate fields: a save given as lastSave does not show up
  // in the list, and the other way round.
  Access::revision(record).mHistory = history;
  Access::revision(record).mLastSave = lastSave;
  Access::revision(record).mUncommitedModifications = uncommitted;
  // ASSERT_TRUE returns from the function it stands in, so this helper has to be void, and a
  // failure here ends Load but not the test that called it.
  ASSERT_TRUE(container.fromPrivateContainer(record));
}

// 2024-03-05T12:00:00Z, the tests' "now".
constexpr std::int64_t kNow = 1709640000;
// A function and not just the constant, because the clock is replaced by the address of a
// function.
std::int64_t FixedNow() { return kNow; }

/// Drives the history texts' clock for its lifetime.
struct DrivenClock {
  DrivenClock() { kv::asset::RevisionHistoryClock() = &FixedNow; }
  // Puts back the system clock and not whatever was set before, so two of these must not be
  // nested: the end of the inner one would also end the outer one's fixed time.
  ~DrivenClock() { kv::asset::RevisionHistoryClock() = &qz::qzSystemUtils::GetSecElapsedSinceEpoch; }
};

// The expected date text is computed against kNow instead of being written out, so the tests pin
// the layout around a date and leave its wording to the helper.
QString Shown(std::uint64_t date) {
  return qz::qzQtUtils::HumanizeDateTime(date, true, QDateTime::fromSecsSinceEpoch(kNow));
}

} // namespace

// A text that really changes announces the content as modified first and then the text itself;
// setting the same text again announces nothing.
TEST(Notable, TextsAndTheirSignals) {
  CameraContent camera;
  std::vector<std::string> emitted;
  QObject::connect(&camera, &kv::asset::Notable::nameChanged,
                   [&emitted](const QString& name) { emitted.push_back("name " + name.toStdString()); });
  QObject::connect(&camera, &kv::asset::Notable::descriptionChanged,
                   [&emitted] { emitted.push_back("description"); });
  QObject::connect(&camera, &kv::asset::Content::contentModified,
                   [&emitted] { emitted.push_back("modified"); });
  camera.setName("n");
  camera.setName("n");
  camera.setDescription("d");
  camera.setDescription("d");
  // Four setter calls give two pairs of signals, since the second call of each pair brings no new
  // text.
  EXPECT_EQ(emitted, (std::vector<std::string>{"modified", "name n", "modified", "description"}));
  emitted.clear();
  // Repeats the signals of both texts without any change to them, and does not mark the content as
  // modified.
  camera.emitNotificationSignals();
  EXPECT_EQ(emitted, (std::vector<std::string>{"name n", "description"}));
  // The properties are those of the meta-object, with their signals.
  EXPECT_TRUE(camera.setProperty("name", "p"));
  // For a name that is not declared, Qt would store a dynamic property and return false, so the
  // new value seen through the getter shows that the declared property writes the same text.
  EXPECT_EQ(camera.getName(), "p");
  const QMetaObject& meta = kv::asset::Notable::staticMetaObject;
  // methodOffset skips what is inherited, so the count covers Notable's own signals, slots and
  // invokable methods. Adding one, or changing their order, fails the checks here.
  ASSERT_EQ(meta.methodCount() - meta.methodOffset(), 2);
  EXPECT_EQ(meta.method(meta.methodOffset()).methodSignature(), "nameChanged(QString)");
  EXPECT_EQ(meta.method(meta.methodOffset() + 1).methodSignature(), "descriptionChanged()");
}

TEST(Notable, VariantForm) {
  CameraContent camera;
  camera.setName("name");
  camera.setDescription("description");
  QVariantMap map{{"other", 3}, {"name", "replaced"}};
  // The map is added to and not emptied first: the texts replace what stood under their keys, and
  // the foreign key "other" stays.
  camera.toVariantMap(map);
  EXPECT_EQ(map.value("notableVersion"), QVariant(1));
  EXPECT_EQ(map.value("name"), QVariant("name"));
  EXPECT_EQ(map.value("other"), QVariant(3));

  // The label is called name, so the expected name is name_. Where a case expects "kept", the text
  // set before reading must have survived it.
  struct Case {
    const char* name;
    QVariantMap map;
    bool read;
    QString name_, description;
    bool warned;
  } cases[] = {
      {"current", {{"notableVersion", 1}, {"name", "a"}, {"description", "b"}}, true, "a", "b", false},
      {"as JSON gives it", {{"notableVersion", 1.0}, {"name", "a"}}, true, "a", "kept", false},
      {"older", {{"notableVersion", 0}, {"description", "b"}}, true, "kept", "b", false},
      {"newer", {{"notableVersion", 2}, {"name", "a"}}, false, "kept", "kept", true},
      {"no version", {{"name", "a"}}, false, "kept", "kept", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CameraContent read;
    read.setName("kept");
    read.setDescription("kept");
    int signalled = 0;
    // Connected only after the two setters above, so that their own signal is not counted.
    QObject::connect(&read, &kv::asset::Notable::nameChanged, [&signalled] { ++signalled; });
    qztest::LogCapture capture;
    // The qualified call runs Notable's own reading, even where a class below it has another.
    EXPECT_EQ(read.Notable::fromVariantMap(c.map), c.read);
    EXPECT_EQ(read.getName(), c.name_);
    EXPECT_EQ(read.getDescription(), c.description);
    // Reading is silent even when it changes the name, as in the first case, where "kept" becomes
    // "a".
    EXPECT_EQ(signalled, 0);
    // A newer version is refused with a warning, a missing one is refused without any line. In
    // both cases the texts stay as they were.
    EXPECT_EQ(capture.has(qz::WARNING, "", "Fail to load Notable model, incompatible version"),
              c.warned);
    EXPECT_EQ(capture.lines().size(), c.warned ? 1u : 0u);
  }
}

// Each known bit from 1 to 32 adds one text, in rising order: 6 is 2 + 4 and gives two. Higher
// bits add nothing, so 64 alone gives an empty text, while no bit at all gives "n/a".
TEST(RevisionHistory, CommitTypeTexts) {
  struct Case {
    std::uint32_t flags;
    const char* text;
  } cases[] = {
      {0, "n/a"},
      {1, "Creation"},
      {6, "Content change,Access right change"},
      {63, "Creation,Content change,Access right change,Freeze,Unfreeze,Build change"},
      {64, ""},
      {64 | 8, "Freeze"},
      {0xFFFFFFFF, "Creation,Content change,Access right change,Freeze,Unfreeze,Build change"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RevisionHistoryUtils::CommitTypeFlagToString(c.flags), c.text) << c.flags;
}

// The log holds the oldest count + 1 saves: with three saves, a count of 1 gives 100 and 300. The
// count -1 stands for the whole history, and -5 acts like 0. The result tells whether the history
// is longer than the count, so a count of 2 gives true although all three saves are listed.
TEST(RevisionHistory, SortChangeLogTakesTheOldestSaves) {
  const std::vector<Save> history{SaveAt(100, "a"), SaveAt(300, "b"), SaveAt(200, "c")};
  struct Case {
    int count;
    std::vector<std::uint64_t> dates; // as sorted
    bool more;
  } cases[] = {
      {-1, {300, 200, 100}, false}, {0, {100}, true},           {1, {300, 100}, true},
      {2, {300, 200, 100}, true},   {3, {300, 200, 100}, false}, {-5, {100}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // The old entry must be gone afterwards, which shows that the log is emptied before it is
    // filled.
    RevisionHistoryUtils::tChangeLog entries{{7, SaveAt(7, "stale")}};
    EXPECT_EQ(RevisionHistoryUtils::SortChangeLog(history, entries, c.count), c.more);
    std::vector<std::uint64_t> dates;
    // Walking through the log gives the newest save first, whatever the order in the history.
    for (const auto& [date, save] : entries) {
      dates.push_back(date);
      EXPECT_EQ(save.mSaveDate, date);
    }
    EXPECT_EQ(dates, c.dates);
  }
  RevisionHistoryUtils::tChangeLog entries;
  EXPECT_FALSE(RevisionHistoryUtils::SortChangeLog({}, entries, 5));
  EXPECT_TRUE(entries.empty());
}

TEST(RevisionHistory, ExportRows) {
  Container container;
  Load(container, {SaveAt(1709640000, "first", 1, "made"), SaveAt(1709726400, "second", 6)}, false);
  const QVariantList rows = RevisionHistoryUtils::ConvertHistoryToExportData(container);
  // The rows keep the order of the history, so the first save is also the first row.
  ASSERT_EQ(rows.size(), 2);
  const QVariantMap first = rows[0].toMap();
  // The exported date is local time, so the expected text is converted as well and the test holds
  // in any time zone.
  EXPECT_EQ(first.value("date").toString(),
            QDateTime::fromSecsSinceEpoch(1709640000, Qt::UTC).toLocalTime().toString(Qt::ISODate));
  EXPECT_EQ(first.value("user"), QVariant("first"));
  EXPECT_EQ(first.value("computer"), QVariant("host"));
  EXPECT_EQ(first.value("type"), QVariant("Creation"));
  EXPECT_EQ(first.value("comment"), QVariant("made"));
  EXPECT_EQ(rows[1].toMap().value("type"), QVariant("Content change,Access right change"));
  EXPECT_TRUE(RevisionHistoryUtils::ConvertHistoryToExportData(Container()).isEmpty());
}

TEST(RevisionHistory, TooltipText) {
  // Has to live until the last ToString below, as the texts ask the clock when they are made.
  const DrivenClock clock;
  Container empty;
  EXPECT_EQ(RevisionHistoryUtils::ToString(empty, 5), "");

  std::vector<Save> history;
  // Oldest first: save 0 lies seven days before kNow and save 6 one day before it.
  for (int i = 0; i < 7; ++i) history.push_back(SaveAt(kNow - 86400 * (7 - i), "user", 2));
  // Blanks at both ends are cut and each run of blanks, tabs and line breaks inside becomes one
  // blank, so that the comment fits on its line.
  history[0].mComment = "  first   save\t of\nall  ";
  history[0].mCommitTypeFlags = 1;
  Container container;
  Load(container, history, true, SaveAt(kNow, "last user"));
  const QString text = RevisionHistoryUtils::ToString(container, 5);

  // The list is joined with line breaks, so the element that is itself a line break leaves two
  // empty lines before the heading.
  QStringList expected{"Pending modification:  " + Shown(kNow) + "  by last user  from host", "\n",
                       "Changelog:"};
  // The six oldest saves, newest first.
  for (int i = 5; i >= 0; --i) {
    QString line = " -" + Shown(history[i].mSaveDate) + "\tby user\tfrom host\t\t" +
                   (i == 0 ? "Creation" : "Content change");
    // The comment stands in quotes at the end of the line; a save without one ends after its type.
    if (i == 0) line += "\t\"first save of all\"";
    expected.append(line);
  }
  // The seven saves are more than the count of 5, which brings the closing line. It names the six
  // saves listed, not the seven there are.
  expected.append("  ...  (6 entries)");
  EXPECT_EQ(text, expected.join('\n'));
  EXPECT_TRUE(text.startsWith("Pending modification:  Today, "));

  // Without pending changes and with every save shown: no first and last line.
  Container committed;
  // One save is not more than the count of 5, so no closing line follows.
  Load(committed, {SaveAt(kNow - 60, "u")}, false);
  EXPECT_EQ(RevisionHistoryUtils::ToString(committed, 5),
            "Changelog:\n -" + Shown(kNow - 60) + "\tby u\tfrom host\t\tContent change");
}
