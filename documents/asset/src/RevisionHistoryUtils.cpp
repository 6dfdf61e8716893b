/*
 * Turns the save history of a container into rows for export and into a readable, tab-separated
 * text. The text is built from a date-sorted copy of the history, while the rows keep the stored
 * order; both name the kinds of a save through the same flag table. The current time comes from a
 * replaceable clock function, which the text reads once per call.
 */
#include <TaskCore/RevisionHistoryUtils.h>

#include <TaskCore/Container.h>

#include "AssetText.h"
#include "RevisionHistoryClock.h"

#include <qzGlView/qzQtUtils.h>
#include <qzSystem/qzSystemUtils.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <iterator>

namespace kv::asset {

namespace {

// The context must equal the one in the QT_TRANSLATE_NOOP marks below, or the lookup finds no
// translation and returns the source text.
QString Tr(const char* text) { return QCoreApplication::translate("RevisionHistoryUtils", text); }

struct CommitType {
  std::uint32_t mBit;
  const char* mText;
};

// The table holds untranslated source texts, and Tr runs at each use, so the names follow the
// translators installed at that moment. Table order is also the order of the names in the output.
constexpr CommitType kCommitTypes[] = {
    {1, QT_TRANSLATE_NOOP("RevisionHistoryUtils", "Creation")},
    {2, QT_TRANSLATE_NOOP("RevisionHistoryUtils", "Content change")},
    {4, QT_TRANSLATE_NOOP("RevisionHistoryUtils", "Access right change")},
    {8, QT_TRANSLATE_NOOP("RevisionHistoryUtils", "Freeze")},
    {16, QT_TRANSLATE_NOOP("RevisionHistoryUtils", "Unfreeze")},
    {32, QT_TRANSLATE_NOOP("RevisionHistoryUtils", "Build change")},
};

} // namespace

// Returns a reference to the one stored function pointer, so assigning through it swaps the clock
// for the whole process until it is assigned again.
tEpochSecondsClock& RevisionHistoryClock() {
  static tEpochSecondsClock clock = &qz::qzSystemUtils::GetSecElapsedSinceEpoch;
  return clock;
}

// Joins the names of the set bits: 5 is 1 + 4 and gives "Creation,Access right change" when
// untranslated. Bits outside the table add nothing, so 64 alone gives an empty text, unlike 0.
QString RevisionHistoryUtils::CommitTypeFlagToString(std::uint32_t flags) {
  if (flags == 0) return Tr("n/a");
  QStringList texts;
  for (const CommitType& type : kCommitTypes)
    if (flags & type.mBit) texts.append(Tr(type.mText));
  return texts.join(QLatin1Char(','));
}

QVariantList RevisionHistoryUtils::ConvertHistoryToExportData(const Container& container) {
  const ContainerInterface::ContainerRevisionInformation revision = container.getRevisionInfo();
  QVariantList rows;
  rows.reserve(static_cast<int>(revision.mHistory.size()));
  for (const ContainerInterface::ContainerRevisionHistoryItem& save : revision.mHistory) {
    // The date is in the machine's local time zone, and ISODate writes no offset for local time,
    // so the same save can export differently on two machines.
    const QDateTime date = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(save.mSaveDate));
    rows.append(QVariantMap{
        {QStringLiteral("date"), date.toString(Qt::ISODate)},
        {QStringLiteral("user"), save.mSaveUserName},
        {QStringLiteral("computer"), Utf8Text(save.mComputerName)},
        {QStringLiteral("type"), CommitTypeFlagToString(save.mCommitTypeFlags)},
        {QStringLiteral("comment"), Utf8Text(save.mComment)},
    });
  }
  return rows;
}

// Replaces whatever the entries held before. A count of -1 takes the whole history and returns
// false.
bool RevisionHistoryUtils::SortChangeLog(
    const std::vector<ContainerInterface::ContainerRevisionHistoryItem>& history,
    tChangeLog& entries, int count) {
  entries.clear();
  bool stoppedEarly = false;
  for (std::size_t i = 0; i < history.size(); ++i) {
    entries.emplace_back(history[i].mSaveDate, history[i]);
    if (count != -1 && static_cast<long long>(i) >= count) {
      stoppedEarly = true;
      break;
    }
  }
  // Newest first. Only the dates are compared, and the stable sort leaves saves with equal dates
  // in their history order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const tChangeLogEntry& a, const tChangeLogEntry& b) { return a.first > b.first; });
  return stoppedEarly;
}

QString RevisionHistoryUtils::ToString(const Container& container, int count) {
  const ContainerInterface::ContainerRevisionInformation revision = container.getRevisionInfo();
  // One "now" for every date of the text, so that they agree on what today is.
  const std::int64_t now = RevisionHistoryClock()();
  const QDateTime localNow = QDateTime::fromSecsSinceEpoch(now);
  const auto shown = [&localNow](std::uint64_t seconds) {
    return qz::qzQtUtils::HumanizeDateTime(seconds, true, localNow);
  };

  QStringList lines;
  // The pending line carries the current time, since uncommitted changes have no save date yet;
  // the user and computer are those of the last save.
  if (container.hasUncommitedModifications()) {
    const ContainerInterface::ContainerRevisionHistoryItem& lastSave = revision.mLastSave;
    lines.append(QStringList{Tr("Pending modification: "), shown(static_cast<std::uint64_t>(now)),
                             Tr(" by ") + lastSave.mSaveUserName,
                             Tr(" from ") + Utf8Text(lastSave.mComputerName)}
                     .join(QLatin1Char(' ')));
    // This element is itself a line break and the final join adds one on each side, which leaves
    // two empty lines before the changelog.
    lines.append(QStringLiteral("\n"));
  }
  tChangeLog entries;
  const bool more = SortChangeLog(revision.mHistory, entries, count);
  if (!entries.empty()) lines.append(Tr("Changelog:"));
  for (const auto& [date, save] : entries) {
    // The type field starts with a tab of its own, so after the join two tabs stand before it.
    QStringList fields{QStringLiteral(" -") + shown(date), Tr("by ") + save.mSaveUserName,
                       Tr("from ") + Utf8Text(save.mComputerName),
                       QLatin1Char('\t') + CommitTypeFlagToString(save.mCommitTypeFlags)};
    // simplified() turns line breaks and tabs within the comment into single spaces, so each save
    // stays on one line and its tabs only separate fields.
    if (!save.mComment.isEmpty())
      fields.append(QLatin1Char('"') + Utf8Text(save.mComment).simplified() + QLatin1Char('"'));
    lines.append(fields.join(QLatin1Char('\t')));
  }
  // These texts belong to a different translation context than the one Tr uses, hence the direct
  // calls.
  if (more)
    lines.append(QCoreApplication::translate("RevisionHistoryDialog", "  ...  (") +
                 QString::number(entries.size()) +
                 QCoreApplication::translate("RevisionHistoryDialog", " entries)"));
  // With no pending changes and an empty history no line was added, and the result is an empty
  // text.
  return lines.join(QLatin1Char('\n'));
}

} // namespace kv::asset
