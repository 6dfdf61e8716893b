// The revision history dialog over tasks with a change log, and its sort
// model's order of raw keys.

#include <LumerisPlugin/RevisionHistoryDialog.h>
#include <LumerisPlugin/SortRevisionHistoryProxyModel.h>

#include <TaskCore/Container.h>
#include <qzGlView/qzQtUtils.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Item = kv::asset::ContainerInterface::ContainerRevisionHistoryItem;

// The local moment the dialog's readable dates are relative to.
const QDateTime kNow(QDate(2024, 3, 14), QTime(9, 26), Qt::LocalTime);

// Noon keeps the date clear of midnight. The result is in seconds, the unit of mSaveDate.
std::uint64_t at(int year, int month, int day) {
  return std::uint64_t(QDateTime(QDate(year, month, day), QTime(12, 0), Qt::LocalTime).toSecsSinceEpoch());
}

// The computer is named after the user, so "Carl" saves from "host-Carl" and a row's host tells
// whose it is.
Item save(std::uint64_t date, const char* user, std::uint32_t flags, const char* comment) {
  Item item;
  item.mSaveDate = date;
  item.mSaveUserName = QString::fromUtf8(user);
  item.mComputerName = QByteArray("host-") + user;
  item.mCommitTypeFlags = flags;
  item.mComment = comment;
  return item;
}

// A stored task with that history; `pending` marks changes not committed,
// made by Ann on ws-7.
std::unique_ptr<kv::asset::Container> task(const std::vector<Item>& history, bool pending = false) {
  // The history gets in by way of updateAfterCommitOrExport, keyed by the container's own id. That
  // call is checked with EXPECT, as ASSERT cannot be used in a function that returns a value.
  auto container = std::make_unique<kv::asset::Container>();
  kv::asset::ContainerInterface::ContainerRevisionInformation info = container->getRevisionInfo();
  info.mRevision = "3-stored";
  info.mHistory = history;
  info.mUncommitedModifications = pending;
  info.mLastSave.mSaveUserName = QStringLiteral("Ann");
  info.mLastSave.mComputerName = "ws-7";
  kv::asset::ContainerInterface::tRevisionInformations revisions;
  revisions[container->getContainerId()] = {info, {}};
  EXPECT_TRUE(container->updateAfterCommitOrExport(revisions));
  return container;
}

// Opens the dialog with a clock fixed at kNow, so that texts such as "Today" do not depend on the
// day of the run.
struct HistoryDialog {
  HistoryDialog() : dialog(nullptr, nullptr, Qt::WindowFlags(), [] { return kNow; }) {}
  QTableView* table() const { return dialog.findChild<QTableView*>("mTableWidget"); }
  // The model as the view shows it, so row numbers follow the current sort order.
  QAbstractItemModel* rows() const { return table()->model(); }
  // The raw keys of one column, top to bottom.
  QVariantList keys(int column) const {
    QVariantList list;
    for (int row = 0; row < rows()->rowCount(); ++row)
      list << rows()->index(row, column).data(Qt::UserRole);
    return list;
  }
  // The texts a user sees, where `keys` gives the values the sorting works on.
  QStringList shown(int column) const {
    QStringList list;
    for (int row = 0; row < rows()->rowCount(); ++row)
      list << rows()->index(row, column).data().toString();
    return list;
  }
  kv::client::RevisionHistoryDialog dialog;
};

// Oldest first, while the dialog shows the newest first. The lower-case "alice" tells a
// case-sensitive order from an alphabetical one, and the second comment has line breaks, runs of
// blanks and a tab for the one-line cell to fold.
const std::vector<Item> kHistory = {
    save(at(2019, 12, 31), "alice", 32, "first"),
    save(at(2020, 1, 1), "Bob", 2, "Moved the pump\n\n  and   the valve\t"),
    save(at(2023, 6, 1), "Carl", 4, "rights"),
};

TEST(LumerisPluginRevisionHistory, RowsNewestFirstThenSortedByRawKeys) {
  HistoryDialog v;
  auto plan = task(kHistory);
  v.dialog.setContainer(plan.get());
  ASSERT_NE(v.rows(), nullptr);
  ASSERT_EQ(v.rows()->rowCount(), 3);
  EXPECT_EQ(v.shown(1), QStringList({"Carl", "Bob", "alice"}));
  EXPECT_EQ(v.shown(0).front(), qz::qzQtUtils::HumanizeDateTime(at(2023, 6, 1), true, kNow));
  EXPECT_EQ(v.shown(2).front(), "host-Carl");
  // The flags of the rows are 4, 2 and 32, from top to bottom.
  EXPECT_EQ(v.shown(3), QStringList({"Access right change", "Content change", "Build change"}));
  // Each run of white space becomes one blank, and the tab at the end is dropped.
  EXPECT_EQ(v.shown(4).at(1), "Moved the pump and the valve");
  for (int column = 0; column < 5; ++column) EXPECT_GE(v.table()->columnWidth(column), 80) << column;
  EXPECT_EQ(v.table()->rowHeight(0), 32);

  // `authors` is the expected order of the rows, since each row has a different author.
  struct Case {
    int column;
    Qt::SortOrder order;
    QStringList authors;
  } cases[] = {
      // The shown texts would order these otherwise: "01 Jan 2020" before
      // "31 Dec 2019", "Access right change" before "Build change".
      {0, Qt::AscendingOrder, {"alice", "Bob", "Carl"}},
      {0, Qt::DescendingOrder, {"Carl", "Bob", "alice"}},
      {3, Qt::AscendingOrder, {"Bob", "Carl", "alice"}},
      {1, Qt::AscendingOrder, {"Bob", "Carl", "alice"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    // Column 3 ascending goes by the flags 2, 4, 32 and so gives Bob, Carl, alice. Column 1 gives
    // the same order for another reason: capitals sort before small letters.
    v.table()->sortByColumn(c.column, c.order);
    EXPECT_EQ(v.shown(1), c.authors);
  }
  // The rows still stand as the last case left them, sorted by author.
  EXPECT_EQ(v.keys(3), QVariantList({2u, 4u, 32u}));

  // Another task replaces every row; one without saves keeps the headers.
  auto single = task({save(at(2022, 2, 2), "Dora", 1, "made")});
  v.dialog.setContainer(single.get());
  EXPECT_EQ(v.shown(1), QStringList{"Dora"});
  auto empty = task({});
  v.dialog.setContainer(empty.get());
  EXPECT_EQ(v.rows()->rowCount(), 0);
  QStringList headers;
  // Read from the model, so the headers must outlive the rows.
  for (int column = 0; column < v.rows()->columnCount(); ++column)
    headers << v.rows()->headerData(column, Qt::Horizontal).toString();
  EXPECT_EQ(headers, QStringList({"Date", "Author", "Host", "Change Type", "Comment"}));
}

TEST(LumerisPluginRevisionHistory, AClickedRowShowsItsWholeComment) {
  HistoryDialog v;
  auto plan = task(kHistory);
  v.dialog.setContainer(plan.get());
  v.dialog.showChangelog();
  EXPECT_TRUE(v.dialog.isVisible());
  EXPECT_EQ(v.dialog.height(), 512);
  EXPECT_EQ(v.table()->toolTip(), "Changelog");
  // A child counts as visible only while its window is shown, so this says something only after
  // showChangelog.
  EXPECT_FALSE(v.dialog.findChild<QWidget*>("mFrameButtons")->isVisible());
  auto* comment = v.dialog.findChild<QPlainTextEdit*>("mPlainTextEditComment");
  EXPECT_TRUE(comment->isReadOnly());
  // Lets the layout settle, since the click below is aimed at a cell's place on screen.
  QCoreApplication::processEvents();

  // Row 1 is Bob's, newest first. Column 2 is the host: a click beside the comment column has to
  // show the comment too.
  const QModelIndex bob = v.rows()->index(1, 2);
  // visualRect is in the viewport's coordinates, so the click goes to the viewport and not to the
  // table.
  QTest::mouseClick(v.table()->viewport(), Qt::LeftButton, {}, v.table()->visualRect(bob).center());
  // The comment as it was saved, with the white space that the table's cell folds.
  EXPECT_EQ(comment->toPlainText(), "Moved the pump\n\n  and   the valve\t");
  v.dialog.findChild<QPushButton*>("closeButton")->click();
  EXPECT_FALSE(v.dialog.isVisible());
  EXPECT_EQ(v.rows()->rowCount(), 3) << "hiding keeps the log";
}

TEST(LumerisPluginRevisionHistory, PendingChangesAreNamedWithTheClocksTime) {
  HistoryDialog v;
  auto* line = v.dialog.findChild<QLabel*>("mLabelTaskDesc");
  auto committed = task(kHistory);
  v.dialog.setContainer(committed.get());
  // Without pending changes the line shows this text and no date.
  EXPECT_EQ(line->text(), "kvServer");
  auto pending = task(kHistory, true);
  v.dialog.setContainer(pending.get());
  // 09:26 is the time of kNow: `task` gives the last save a name and a host but no date.
  EXPECT_EQ(line->text(), "Pending modification: Today, 09:26 by Ann from ws-7");
}

// The sort model's order, seen through its comparison.
struct ExposedSort : kv::client::SortRevisionHistoryProxyModel {
  using kv::client::SortRevisionHistoryProxyModel::lessThan;
};

// Keys compare by value: 9 comes before 10, though as text "10" comes first. 1 << 40 would be 0 if
// cut to 32 bits and wrongly sort below 5. Bytes count as unsigned, so 0x7f precedes 0x80, and a
// zero byte does not end the comparison. Doubles are not ordered at all: 1.5 and 2.5 give false
// both ways.
TEST(LumerisPluginRevisionHistory, RawKeysCompareByTheirType) {
  // `less` is the answer for left before right, `greater` for right before left. Both false means
  // the sort treats the keys as equal.
  struct Case {
    QVariant left;
    QVariant right;
    bool less;
    bool greater;
  } cases[] = {
      {QVariant::fromValue<qulonglong>(9), QVariant::fromValue<qulonglong>(10), true, false},
      {QVariant::fromValue<qulonglong>(1ull << 40), QVariant::fromValue<qulonglong>(5), false, true},
      {QVariant::fromValue<uint>(3), QVariant::fromValue<uint>(20), true, false},
      {QVariant(-1), QVariant(2), true, false},
      {QVariant(QStringLiteral("Zed")), QVariant(QStringLiteral("alpha")), true, false},
      {QVariant(QByteArray("\x7f")), QVariant(QByteArray("\x80")), true, false},
      {QVariant(QByteArray("ab")), QVariant(QByteArray("abc")), true, false},
      {QVariant(QByteArray("ab\0c", 4)), QVariant(QByteArray("ab\0d", 4)), true, false},
      {QVariant(1.5), QVariant(2.5), false, false},
      {QVariant(QStringLiteral("same")), QVariant(QStringLiteral("same")), false, false},
  };
  QStandardItemModel model(0, 1);
  ExposedSort sort;
  sort.setSourceModel(&model);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left.toString().toStdString() + " " + c.right.toString().toStdString());
    model.clear();
    for (const QVariant& key : {c.left, c.right}) {
      // Both items show the same text, so only the raw key can decide. The model takes ownership
      // of the item.
      auto* item = new QStandardItem(QStringLiteral("shown"));
      item->setData(key, Qt::UserRole);
      model.appendRow(item);
    }
    // lessThan takes indexes of the source model, not of the proxy.
    EXPECT_EQ(sort.lessThan(model.index(0, 0), model.index(1, 0)), c.less);
    EXPECT_EQ(sort.lessThan(model.index(1, 0), model.index(0, 0)), c.greater);
  }
}

} // namespace
