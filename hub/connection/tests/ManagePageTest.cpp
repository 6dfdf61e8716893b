// The manage page, its row actions, the expiry date dialog and the
// pass-phrase dialog inside a real controller under Xvfb, the handler
// signed in at an unreachable directory (state 3) as in the frame's tests.
// Rows kept on this computer come from the local VAZ manager's cluster,
// which does not run here (nor do its servers, so they stay stopped): the
// table gets them, beside the directory's rows that the handler gives,
// through the page's test access.
#include "HubWindowsFixture.h"

#include "ParcelaTestPacker.h"
#include "QzLogCapture.h"

#include <LumerisHubTray/ConnectionHandler.h>
#include <LumerisHubTray/DateTableWidgetItem.h>
#include <LumerisHubTray/GetExpirationDate.h>
#include <LumerisHubTray/HubController.h>
#include <LumerisHubTray/HubGeneral.h>
#include <LumerisHubTray/HubWidget.h>
#include <LumerisHubTray/ManageActionsWidget.h>
#include <LumerisHubTray/ManageInstallParc.h>
#include <LumerisHubTray/ManageView.h>
#include <LumerisHubTray/WaitWidget.h>

#include <qzGlView/qzCalendarWidget.h>
#include <qzGlView/qzComboBox.h>
#include <qzSystem/qzSystemUtils.h>

#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kv {

/// Fills the page's table with rows as a project's refill would, thinned
/// first, with the main window's expiry date dialog.
struct ManageViewTestAccess {
  // Rows go through ThinRows before they reach the table, so a test that adds a downloaded b1 to
  // the directory's b1 gets one row for it. The dialog passed along is the window's own, the same
  // one that dialog() returns to the tests.
  static void fill(ManageView& page, HubWidget& window, const std::vector<BuildEntry>& rows) {
    page.showRows(ManageView::ThinRows(rows), window.datePicker());
  }
};

} // namespace kv

namespace {

using kv::BuildEntry;
using kv::ManageActionsWidget;
using kv::ManageView;

// Comparing std::string with a literal compares contents, and gtest prints it readably on failure,
// which two QStrings or two char pointers would not give.
std::string text(const QString& value) { return value.toStdString(); }

// The dates stay unset: a test that needs a creation or an expiry cell fills them in afterwards.
// The comment is built from the id ("b3" gives "Build b3") and is what the name column shows.
BuildEntry row(const char* id, std::int32_t kind, std::int32_t status = BuildEntry::kStatusPublished,
               bool mayDownload = false) {
  BuildEntry entry;
  entry.mBuildId = QString::fromLatin1(id);
  entry.mProjectId = QStringLiteral("p1");
  entry.mComment = QStringLiteral("Build ") + entry.mBuildId;
  entry.mKind = kind;
  entry.mStatus = status;
  entry.mMayDownload = mayDownload;
  return entry;
}

/// Kind, build id and comment of each row, as "kind:id:comment".
std::vector<std::string> describe(const std::vector<BuildEntry>& rows) {
  std::vector<std::string> described;
  // The kind comes first so that a distant and a local row of one build differ: row("a", 2) reads
  // "2:a:Build a".
  for (const BuildEntry& entry : rows)
    described.push_back(std::to_string(entry.mKind) + ":" + text(entry.mBuildId) + ":" + text(entry.mComment));
  return described;
}

TEST(ManageRows, ThinningKeepsTheLocalRowsOfABuildElseItsLastDistantOne) {
  // Works on its own copy of the entry. Two distant rows of build "a" would otherwise be equal,
  // and the test could not tell which one was kept.
  auto withComment = [](BuildEntry entry, const char* comment) {
    entry.mComment = QString::fromLatin1(comment);
    return entry;
  };
  using Rows = std::vector<BuildEntry>;
  using Described = std::vector<std::string>;
  // In the mixed case, "a" has local rows of kinds 2 and 1, so both its distant rows go and the
  // local ones stay where they stood. "b" has distant rows alone, at the first and the last place;
  // the last one is kept at its own place, so b comes out after c.
  const struct {
    const char* what;
    Rows rows;
    Described kept;
  } cases[] = {
      {"distant then downloaded", {row("a", 0), row("a", 1)}, {"1:a:Build a"}},
      {"downloaded then distant", {row("a", 1), row("a", 0)}, {"1:a:Build a"}},
      {"two local kinds", {row("a", 1), row("a", 2)}, {"1:a:Build a", "2:a:Build a"}},
      {"two distant rows", {withComment(row("a", 0), "first"), withComment(row("a", 0), "second")}, {"0:a:second"}},
      {"mixed ids keep their order",
       {row("b", 0), row("a", 0), row("a", 2), row("c", 1), row("a", 0), row("a", 1), row("b", 0)},
       {"2:a:Build a", "1:c:Build c", "1:a:Build a", "0:b:Build b"}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(ManageView::ThinRows(c.rows)), c.kept) << c.what;
}

TEST(ManageDates, TheLastDayOfARentalInEnglishAndItsExpiration) {
  // An expiry at any time of Mar 6 means that Mar 5 is the last rental day: 00:00 and 23:59 give
  // the same answer, so the time of day plays no part. The year 812 checks that years are padded
  // to four digits.
  const struct {
    QDateTime expiry;
    const char* shown;
  } cases[] = {
      {QDateTime(QDate(2026, 3, 6), QTime(0, 0), Qt::LocalTime), "Mar 5, 2026"},
      {QDateTime(QDate(2026, 3, 6), QTime(23, 59), Qt::LocalTime), "Mar 5, 2026"},
      {QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::LocalTime), "Dec 31, 2025"},
      {QDateTime(QDate(812, 7, 2), QTime(0, 0), Qt::LocalTime), "Jul 1, 0812"},
  };
  // The month's name stays English whatever the user's locale.
  const QLocale saved;
  // The default locale belongs to the whole process. The checks below are EXPECTs, which do not
  // leave the test, so the line that restores it is reached and later tests keep the user's
  // locale.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  for (const auto& c : cases)
    EXPECT_EQ(text(ManageView::DayText(ManageView::LastRentalDay(c.expiry))), c.shown) << text(c.expiry.toString());
  QLocale::setDefault(saved);

  // A chosen last day stands for 00:00 of the next day, and shows again as
  // itself, across the year's end and the usual clock changes too.
  for (const QDate& day : {QDate::currentDate(), QDate(2026, 3, 28), QDate(2026, 3, 29), QDate(2026, 10, 25),
                           QDate(2026, 12, 31)}) {
    // Dec 31, 2026 becomes Jan 1, 2027 at 00:00 local time, in milliseconds since the epoch. The
    // step must be made on the calendar: where clocks change on Mar 29 or Oct 25, that day lasts
    // 23 or 25 hours, and adding 24 hours to its start would miss midnight.
    const std::int64_t expiration = ManageActionsWidget::ExpirationOfLastDay(day);
    const QDateTime stored = QDateTime::fromMSecsSinceEpoch(expiration);
    EXPECT_EQ(stored, QDateTime(day.addDays(1), QTime(0, 0), Qt::LocalTime)) << text(day.toString());
    // The way back takes one day off the stored date, Jan 1, 2027 giving Dec 31, 2026, so the user
    // sees the day that was picked and not the day after it.
    EXPECT_EQ(ManageView::LastRentalDay(stored), day) << text(day.toString());
  }
}

TEST(DateTableWidgetItem, OrdersByTheUnsignedKeyWithKeylessCellsLast) {
  hubtest::PrepareEnvironment();
  // A QTableWidget cannot exist without a QApplication. Declared before the table, the pointer is
  // also destroyed after it.
  const std::unique_ptr<QApplication> application(hubtest::NewWidgetApplicationIfNone());
  // An invalid QVariant leaves the Qt::UserRole data unset, which makes the cell keyless. The keys
  // come in as qulonglong, qint64 and unsigned int, so the comparison has to cope with mixed
  // integer types.
  auto cell = [](const QVariant& key, const char* shown) {
    auto* item = new kv::DateTableWidgetItem;
    item->setText(QString::fromLatin1(shown));
    if (key.isValid()) item->setData(Qt::UserRole, key);
    return item;
  };
  // Texts that sort the other way round, and keys past 32 bits.
  kv::DateTableWidgetItem* items[] = {cell(QVariant(), "A"), cell(qulonglong(1) << 40, "B"),
                                      cell(qint64(1) << 33, "C"), cell(QVariant(), "D"), cell(7u, "E")};
  // The table takes ownership of the items given to setItem, so nothing here deletes them. Sorting
  // moves the same objects to other rows, and the pointers in items stay valid for the comparisons
  // at the end.
  QTableWidget table(5, 1);
  for (int i = 0; i < 5; ++i) table.setItem(i, 0, items[i]);
  table.sortItems(0, Qt::AscendingOrder);
  std::string order;
  for (int i = 0; i < 5; ++i) order += text(table.item(i, 0)->text());
  // E has key 7, C has 2^33 and B has 2^40; A and D have no key and keep their first order. Keys
  // cut to 32 bits would turn 2^33 and 2^40 into 0 and put B and C ahead of E.
  EXPECT_EQ(order, "ECBAD");
  // Two keyless cells must count as equal, with neither less than the other. Sorting needs such a
  // strict ordering, and an operator that answered true both ways would break it.
  EXPECT_FALSE(*items[0] < *items[3]);
  EXPECT_FALSE(*items[3] < *items[0]);
}

TEST(ManageActionsButtons, ByRowAccountAndLocalManager) {
  // The order of the fields matters, since the cases fill them by position. Visibility and
  // enabling are separate answers: a distant build without rights has its delete button hidden and
  // yet enabled.
  struct Shown {
    bool widget, download, renew, remove;           // visible (widget: enabled)
    bool downloadOn, renewOn, removeOn;             // enabled
    const char* downloadTip;
  };
  // Shared by the distant and the downloaded case, where the missing right disables download and
  // renew alike but leaves delete enabled.
  const char* const noRights = "You do not have sufficient rights to download this build.";
  // After the entry come the local account flag, the installed flag, the number of servers and
  // whether the version is current. Statuses 1 to 4 disable the whole widget and hide download and
  // renew; 0 and 6 hide those two but leave the widget enabled. Renew shows for kind 1 at status 5
  // under a directory account, and delete shows for the local kinds, whatever the status.
  const struct {
    const char* what;
    BuildEntry entry;
    bool localAccount, installed;
    int servers;
    bool current;
    Shown shown;
  } cases[] = {
      {"distant without rights", row("a", 0, 5, false), false, true, 3, true,
       {true, true, false, false, false, false, true, noRights}},
      {"distant with rights", row("a", 0, 5, true), false, true, 3, true,
       {true, true, false, false, true, true, true, "Download build."}},
      {"downloaded, directory account", row("a", 1, 5, true), false, true, 3, true,
       {true, false, true, true, true, true, true, "Download build."}},
      {"downloaded without rights", row("a", 1, 5, false), false, true, 3, true,
       {true, false, true, true, false, false, true, noRights}},
      {"downloaded, local account", row("a", 1, 5, true), true, true, 3, true,
       {true, false, false, true, true, true, true, "Download build."}},
      {"from a packed file", row("a", 2, 5, true), false, true, 3, true,
       {true, false, false, true, true, true, true, "Download build."}},
      {"being replicated", row("a", 0, 1, true), false, true, 3, true,
       {false, false, false, false, true, true, true, "Download build."}},
      {"being restored", row("a", 1, 2, true), false, true, 3, true,
       {false, false, false, true, true, true, true, "Download build."}},
      {"synchronising metadata", row("a", 2, 3, true), false, true, 3, true,
       {false, false, false, true, true, true, true, "Download build."}},
      {"being published", row("a", 3, 4, true), false, true, 3, true,
       {false, false, false, true, true, true, true, "Download build."}},
      {"distant in error", row("a", 0, 0, true), false, true, 3, true,
       {true, false, false, false, true, true, true, "Download build."}},
      {"local in error", row("a", 3, 6, true), false, true, 3, true,
       {true, false, false, true, true, true, true, "Download build."}},
      {"manager not installed", row("a", 0, 5, true), false, false, 3, true,
       {true, true, false, false, false, false, false, "The Local VAZ manager is not installed"}},
      {"servers stopped", row("a", 0, 5, true), false, true, 1, true,
       {true, true, false, false, false, false, false, "The Local VAZ manager is not started."}},
      {"manager out of date", row("a", 0, 5, true), false, true, 3, false,
       {true, true, false, false, false, false, false, "The Local VAZ manager is out of date"}},
  };
  for (const auto& c : cases) {
    // ButtonsFor is a static function of its arguments, so these cases need neither a widget nor
    // an application, and can combine states that would be hard to set up with a real manager.
    const ManageActionsWidget::Buttons b =
        ManageActionsWidget::ButtonsFor(c.entry, c.localAccount, c.installed, c.servers, c.current);
    EXPECT_EQ(b.mWidgetEnabled, c.shown.widget) << c.what;
    EXPECT_EQ(b.mDownloadVisible, c.shown.download) << c.what;
    EXPECT_EQ(b.mRenewVisible, c.shown.renew) << c.what;
    EXPECT_EQ(b.mDeleteVisible, c.shown.remove) << c.what;
    EXPECT_EQ(b.mDownloadEnabled, c.shown.downloadOn) << c.what;
    EXPECT_EQ(b.mRenewEnabled, c.shown.renewOn) << c.what;
    EXPECT_EQ(b.mDeleteEnabled, c.shown.removeOn) << c.what;
    EXPECT_EQ(text(b.mDownloadTooltip), c.shown.downloadTip) << c.what;
    // Delete is disabled just in the three cases where the local manager is missing, stopped or
    // out of date. There the three buttons share one tooltip giving the reason; elsewhere renew
    // and delete keep their own texts, even when a missing right changes the download tooltip.
    if (c.shown.removeOn) {
      EXPECT_EQ(text(b.mRenewTooltip), "Renew expiration time of the downloaded build.") << c.what;
      EXPECT_EQ(text(b.mDeleteTooltip), "Delete build.") << c.what;
    } else {
      EXPECT_EQ(b.mRenewTooltip, b.mDownloadTooltip) << c.what;
      EXPECT_EQ(b.mDeleteTooltip, b.mDownloadTooltip) << c.what;
    }
  }
}

TEST(ManageInstallButton, ByLocalManagerState) {
  // The button is enabled with 3 servers and a current version. One or two servers count as not
  // started, and 3 servers with an old version give the version message instead.
  const struct {
    bool installed;
    int servers;
    bool current;
    bool visible, enabled;
    const char* icon;
    const char* tooltip;
  } cases[] = {
      {true, 3, true, true, true, ":/icons/icons/installParc.png", "Install parcela."},
      {true, 1, true, true, false, ":/icons/icons/installParcDisabled.png",
       "Unable to install parcela file, local VAZ manager are not started."},
      {true, 2, true, true, false, ":/icons/icons/installParcDisabled.png",
       "Unable to install parcela file, local VAZ manager are not started."},
      {true, 3, false, true, false, ":/icons/icons/installParcDisabled.png",
       "Unable to install parcela file, local VAZ manager are not in correct version."},
      {false, 3, true, false, true, ":/icons/icons/installParc.png", "Install parcela."},
  };
  for (const auto& c : cases) {
    const ManageView::InstallButton button = ManageView::InstallButtonFor(c.installed, c.servers, c.current);
    EXPECT_EQ(button.mVisible, c.visible) << c.servers << c.current;
    // A hidden button has no icon, tooltip or enabled state worth checking, so those values in the
    // last case are not compared.
    if (!c.visible) continue;
    EXPECT_EQ(button.mEnabled, c.enabled) << c.servers << c.current;
    EXPECT_EQ(text(button.mIconPath), c.icon) << c.servers << c.current;
    EXPECT_EQ(text(button.mTooltip), c.tooltip) << c.servers << c.current;
  }
}

// The controller, the handler and the temporary folder come from the base fixture. gtest builds a
// new fixture object for each test, so no test sees the rows or the state left by another.
class ManagePageTest : public HubWindowsTest {
protected:
  // gtest calls just this override, so the base's SetUp has to be called by hand. The viewer
  // folder is set through a static function and is in place before signedIn() starts a controller.
  void SetUp() override {
    HubWindowsTest::SetUp();
    QDir().mkpath(mFolder.filePath(QStringLiteral("bin")));
    kv::ConnectionHandler::SetViewerFolder(mFolder.filePath(QStringLiteral("bin")));
  }

  /// Started and signed in with b1 (may be downloaded), b2 and b3 of p1.
  void signedIn() {
    // The windows have to exist before the sign-in hands over the list, because it is the page's
    // table that the tests look at afterwards. After mController.reset() this may be called again
    // for a new set of windows.
    startWindows(mBlockId);
    signIn(mList);
  }

  // This and the accessors below start from the controller on each call instead of keeping
  // pointers, so they still hold after a test has replaced the controller. They need signedIn() to
  // have run.
  kv::HubWidget* window() const { return mController->hubWidget(); }
  ManageView* page() const { return window()->generalFrame()->managePage(); }
  QTableWidget* table() const { return page()->findChild<QTableWidget*>(QStringLiteral("tableWidget")); }
  kv::GetExpirationDate* dialog() const { return window()->datePicker(); }
  kv::ManageInstallParc* passPhraseDialog() const { return page()->installDialog(); }
  // The name is the Qt object name, searched through the whole tree below the parent, and the
  // result is null when nothing matches. The parent matters: "errorLabel" is looked up both in the
  // page and in the pass-phrase dialog.
  template <typename T> T* child(QWidget* parent, const char* name) const {
    return parent->findChild<T*>(QString::fromLatin1(name));
  }
  /// The table's row of a build id and kind, -1 when none.
  int rowOf(const char* id, int kind) const {
    // Sorting and refilling move the rows, so a row is found by the build its actions widget
    // carries and not by a fixed index. The kind is part of the search because b2 can have two
    // local rows at once.
    for (int j = 0; j < table()->rowCount(); ++j) {
      const auto* widget = qobject_cast<ManageActionsWidget*>(table()->cellWidget(j, ManageView::kActionsColumn));
      if (widget && widget->build().mBuildId == QLatin1String(id) && widget->build().mKind == kind) return j;
    }
    return -1;
  }
  // The pointer is good until the next refill, which replaces the widgets of the rows. Tests
  // therefore ask again after a refresh, and check for null where the row might be missing.
  ManageActionsWidget* actions(const char* id, int kind) const {
    const int j = rowOf(id, kind);
    return j < 0 ? nullptr : qobject_cast<ManageActionsWidget*>(table()->cellWidget(j, ManageView::kActionsColumn));
  }
  /// The column's texts from the top row down.
  std::vector<std::string> column(int c) const {
    std::vector<std::string> texts;
    // A missing item reads as an empty string, so the result has one entry per row and its indexes
    // match the table's.
    for (int j = 0; j < table()->rowCount(); ++j) texts.push_back(table()->item(j, c) ? text(table()->item(j, c)->text()) : "");
    return texts;
  }
  /// The handler's rows of p1 and the local ones, as a refill would show.
  void fill(std::vector<BuildEntry> local) {
    // The directory's rows come first and the local ones after them. Thinning keeps the order of
    // what stays, so a local b1 takes its place among the local rows and not where the distant b1
    // stood.
    std::vector<BuildEntry> rows = mHandler->getProjectBuilds(QStringLiteral("p1"), false);
    rows.insert(rows.end(), local.begin(), local.end());
    kv::ManageViewTestAccess::fill(*page(), *window(), rows);
  }
  /// The local manager's end of a request, which fails here (no cluster),
  /// then the store's clean-up and the build list it asks again: state 3.
  void finishLocalRequest() {
    // The spy has to be connected before the signal is emitted, so this is called right after the
    // request with no event processing in between. The wait runs the event loop for up to 20
    // seconds, and the ASSERTs require a function that returns void.
    QSignalSpy cleared(mHandler, &kv::ConnectionHandler::buildsCleared);
    ASSERT_TRUE(cleared.wait(20000));
    // The test answers in the directory's place, which cannot be reached. Without this answer the
    // handler would stay busy and not return to state 3.
    mHandler->onbuildListRetrieved(mList, QString());
    ASSERT_EQ(mHandler->currentState(), 3);
    hubtest::Settle();
  }

  QString mBlockId = QString::fromStdString(qz::qzSystemUtils::CreateUuid(true));
  // Only b1 has the last argument true, which is the right to download. The creation dates rise
  // from b1 to b3, so an order by newest first shows b3, b2, b1.
  QString mList = hubtest::BuildListJson({hubtest::BuildJson("b1", "p1", "One", "2026-01-02T00:00:00", true),
                                          hubtest::BuildJson("b2", "p1", "One", "2026-01-03T00:00:00"),
                                          hubtest::BuildJson("b3", "p1", "One", "2026-02-01T00:00:00")});
};

TEST_F(ManagePageTest, TableCellsAndSortKeys) {
  // Written before the sign-in, so that the page finds the manager when it starts. Version 6.0.0
  // counts as current, while the next test uses 5.9.0 as one that is out of date.
  writeLocalManager(true, QStringLiteral("6.0.0"));
  signedIn();
  auto* projects = child<qz::qzComboBox>(page(), "projectComboBox");
  ASSERT_EQ(projects->count(), 1);
  EXPECT_EQ(text(projects->itemText(0)), "One");
  EXPECT_EQ(text(projects->currentData().toString()), "p1");
  ASSERT_EQ(table()->rowCount(), 3) << "the directory's three builds";
  EXPECT_EQ(column(ManageView::kNameColumn), (std::vector<std::string>{"Build b3", "Build b2", "Build b1"}))
      << "the handler's order, newest first";

  // b1 downloaded (last day Feb 10, 2027) replaces its distant row; b2 is
  // kept twice on this computer (last day Mar 5, 2026, and from a packed
  // file); b4 is being restored.
  BuildEntry downloaded = row("b1", 1, 5, true);
  downloaded.mGenerationDate = QDateTime(QDate(2026, 1, 2), QTime(0, 0), Qt::UTC);
  // The stored moment is the midnight that ends the rental, in local time: Feb 11, 2027 at 00:00
  // shows as Feb 10, 2027. The creation dates are in UTC instead.
  downloaded.mExpiryDate = QDateTime(QDate(2027, 2, 11), QTime(0, 0), Qt::LocalTime);
  BuildEntry both = row("b2", 3);
  both.mGenerationDate = QDateTime(QDate(2026, 1, 3), QTime(0, 0), Qt::UTC);
  both.mExpiryDate = QDateTime(QDate(2026, 3, 6), QTime(0, 0), Qt::LocalTime);
  BuildEntry packed = row("b2", 2);
  packed.mGenerationDate = both.mGenerationDate;
  BuildEntry restoring = row("b4", 1, 2);
  restoring.mGenerationDate = QDateTime(QDate(2025, 6, 1), QTime(0, 0), Qt::UTC);
  // The row being restored gets a real expiry date on purpose: its expiry cell is still expected
  // to be empty, so the status decides and not a missing date.
  restoring.mExpiryDate = downloaded.mExpiryDate;
  BuildEntry undated = row("b5", 1);
  undated.mGenerationDate = QDateTime(QDate(2026, 1, 4), QTime(0, 0), Qt::UTC);
  fill({downloaded, both, packed, restoring, undated});
  // Three directory rows and five local ones make eight; the distant b1 and b2 give way to local
  // rows, which leaves six.
  ASSERT_EQ(table()->rowCount(), 6);
  EXPECT_EQ(rowOf("b1", 0), -1);
  EXPECT_EQ(rowOf("b2", 0), -1);

  // b2 appears twice with the same id, so id and kind together name a row. Status 2 of b4 turns
  // into the "Error 2" tooltip, a dimmed name and a disabled actions widget.
  const struct {
    const char* id;
    int kind;
    const char* icon;
    const char* tooltip;
    const char* expiry;
    bool dimmed, widgetEnabled;
  } cells[] = {
      {"b1", 1, ":/icons/icons/cloudDownload.png", "Build downloaded on this computer", "Feb 10, 2027", false, true},
      {"b2", 3, ":/icons/icons/cloudDownload.png", "Build downloaded on this computer", "Mar 5, 2026", false, true},
      {"b2", 2, ":/icons/icons/file.png", "Installed Parcela build", "", false, true},
      {"b3", 0, ":/icons/icons/distant.png", "Build on distant server", "", false, true},
      {"b4", 1, ":/icons/icons/application_error.png", "Error 2", "", true, false},
      {"b5", 1, ":/icons/icons/cloudDownload.png", "Build downloaded on this computer", "", false, true},
  };
  for (const auto& c : cells) {
    const int j = rowOf(c.id, c.kind);
    ASSERT_GE(j, 0) << c.id << c.kind;
    QTableWidgetItem* kind = table()->item(j, ManageView::kKindColumn);
    EXPECT_EQ(text(kind->toolTip()), c.tooltip) << c.id;
    EXPECT_EQ(kind->icon().cacheKey() != 0, true) << c.id;
    EXPECT_EQ(kind->flags(), Qt::NoItemFlags) << c.id;
    QTableWidgetItem* expiry = table()->item(j, ManageView::kExpirationColumn);
    ASSERT_NE(expiry, nullptr) << c.id;
    EXPECT_EQ(text(expiry->text()), c.expiry) << c.id;
    // A cell without text must also be without a key. A key left behind an empty text would sort
    // that row among the dated ones.
    EXPECT_EQ(expiry->data(Qt::UserRole).isValid(), *c.expiry != '\0') << c.id;
    EXPECT_EQ(expiry->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter)) << c.id;
    const QTableWidgetItem* name = table()->item(j, ManageView::kNameColumn);
    // Dimming lowers the opacity of the text to 77 of 255, about 30 per cent. The dimmed name also
    // repeats the error tooltip of the kind cell, while other names have no tooltip.
    EXPECT_EQ(name->foreground().color().alpha(), c.dimmed ? 77 : 255) << c.id;
    EXPECT_EQ(text(name->toolTip()), c.dimmed ? c.tooltip : "") << c.id;
    EXPECT_EQ(table()->cellWidget(j, ManageView::kActionsColumn)->isEnabled(), c.widgetEnabled) << c.id;
  }
  const int b2 = rowOf("b2", 3);
  // The key is the Julian day of the last rental day, Mar 5, and not of the stored expiry, Mar 6,
  // so it agrees with the text in the cell.
  EXPECT_EQ(table()->item(b2, ManageView::kExpirationColumn)->data(Qt::UserRole).toULongLong(),
            static_cast<qulonglong>(QDate(2026, 3, 5).toJulianDay()));
  // The creation key is finer than a day: it holds seconds since the epoch, so builds made on the
  // same day can still be put in order.
  EXPECT_EQ(table()->item(b2, ManageView::kCreationColumn)->data(Qt::UserRole).toLongLong(),
            both.mGenerationDate.toSecsSinceEpoch());

  // The stored keys order the rows, not the texts ("Feb" before "Mar",
  // "Jun 01" after "Jan"); undated rows come after the dated ones.
  table()->sortByColumn(ManageView::kExpirationColumn, Qt::AscendingOrder);
  const std::vector<std::string> byExpiry = column(ManageView::kExpirationColumn);
  // b2 ends on Mar 5, 2026 and b1 on Feb 10, 2027. Sorted as text, "Feb" would come before "Mar"
  // and the two would change places.
  EXPECT_EQ(std::vector<std::string>(byExpiry.begin(), byExpiry.begin() + 2),
            (std::vector<std::string>{"Mar 5, 2026", "Feb 10, 2027"}));
  // The four empty cells are the packed b2, the distant b3, b4, which is being restored, and b5,
  // which has no expiry date.
  EXPECT_EQ(std::vector<std::string>(byExpiry.begin() + 2, byExpiry.end()),
            (std::vector<std::string>{"", "", "", ""}));
  table()->sortByColumn(ManageView::kCreationColumn, Qt::AscendingOrder);
  const std::vector<std::string> names = column(ManageView::kNameColumn);
  // By creation the order is b4 (June 2025), b1 (Jan 2), both rows of b2 (Jan 3), b5 (Jan 4) and
  // b3 (Feb 1). The two b2 rows share one date, so the checks stay with the places that are
  // certain.
  EXPECT_EQ(names.front(), "Build b4");
  EXPECT_EQ(names.back(), "Build b3");
  EXPECT_EQ(names[1], "Build b1");
}

TEST_F(ManagePageTest, FramesAndInstallButtonFollowTheLocalManager) {
  // The servers are stopped in the last two cases, so the 5.9.0 case also fixes which reason wins:
  // an old version is reported ahead of stopped servers.
  const struct {
    bool installed;
    const char* version;
    const char* installTooltip;
    const char* rowTooltip;
  } cases[] = {
      {false, "", "", "The Local VAZ manager is not installed"},
      {true, "6.0.0", "Unable to install parcela file, local VAZ manager are not started.",
       "The Local VAZ manager is not started."},
      {true, "5.9.0", "Unable to install parcela file, local VAZ manager are not in correct version.",
       "The Local VAZ manager is out of date"},
  };
  for (const auto& c : cases) {
    // The old controller goes before the manager's state is rewritten, so the next one starts from
    // the new state and nothing of the previous windows is left to react to the change.
    mController.reset();
    writeLocalManager(c.installed, QString::fromLatin1(c.version));
    signedIn();
    // isVisibleTo(page) tells whether the frame would show if the page did. isVisible() would be
    // false for any frame while the page itself is not on screen.
    EXPECT_EQ(child<QWidget>(page(), "noDMUMgrFrame")->isVisibleTo(page()), !c.installed) << c.version;
    EXPECT_EQ(child<QWidget>(page(), "projectFrame")->isVisibleTo(page()), c.installed) << c.version;
    EXPECT_EQ(child<QWidget>(page(), "tableFrame")->isVisibleTo(page()), c.installed) << c.version;
    auto* install = child<QPushButton>(page(), "installParcButton");
    EXPECT_EQ(install->isVisibleTo(page()), c.installed) << c.version;
    if (c.installed) {
      EXPECT_FALSE(install->isEnabled()) << c.version;
      EXPECT_EQ(text(install->toolTip()), c.installTooltip) << c.version;
    }
    // b1 may be downloaded, so a disabled button here can be blamed on the manager and not on
    // missing rights. The row exists even in the first case, where the frame around the table is
    // hidden.
    ManageActionsWidget* b1 = actions("b1", 0);
    ASSERT_NE(b1, nullptr) << c.version;
    auto* download = child<QPushButton>(b1, "downloadButton");
    EXPECT_FALSE(download->isEnabled()) << c.version;
    EXPECT_EQ(text(download->toolTip()), c.rowTooltip) << c.version;
  }
}

TEST_F(ManagePageTest, WideTableFollowsOneStatusChange) {
  // Ten thousand builds of this computer: the rows take the local
  // manager's state from the page, which reads it once for the table and
  // once again for each status change, and hands it to every row.
  writeLocalManager(true, QStringLiteral("6.0.0"));
  signedIn();
  std::vector<BuildEntry> local;
  constexpr int kRows = 10000;
  local.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    // The string from std::to_string lives until the end of this statement, which is long enough
    // because row() copies the id.
    BuildEntry entry = row(("w" + std::to_string(i)).c_str(), BuildEntry::kDownloaded);
    // Each row gets an expiry of its own, one day after the previous one, starting in 1970, so the
    // table has ten thousand different dates to show.
    entry.mExpiryDate = QDateTime::fromSecsSinceEpoch(0, Qt::UTC).addDays(i);
    local.push_back(entry);
  }
  fill(local);
  hubtest::Settle();
  // The ids w0 to w9999 do not meet b1, b2 and b3, so thinning drops nothing and the three distant
  // rows come on top of the local ones.
  ASSERT_EQ(table()->rowCount(), kRows + 3);
  const auto deleteTooltips = [this] {
    // Equal texts fall together in the set, so a result of one element proves that the local rows
    // agree. A single row left with the old state would add a second element. Distant rows are
    // left out because they show no delete button.
    std::set<std::string> tips;
    for (int j = 0; j < table()->rowCount(); ++j) {
      auto* widget = qobject_cast<ManageActionsWidget*>(table()->cellWidget(j, ManageView::kActionsColumn));
      if (widget && widget->build().mKind != BuildEntry::kDistant)
        tips.insert(text(child<QPushButton>(widget, "deleteButton")->toolTip()));
    }
    return tips;
  };
  EXPECT_EQ(deleteTooltips(), std::set<std::string>{"The Local VAZ manager is not started."});

  // The new state is written before the signal is sent, since the signal is what makes the page
  // read it again. The check follows without running the event loop, so the rows have to be
  // updated by the time the emit returns.
  writeLocalManager(false, QString());
  Q_EMIT mHandler->localServersStatusChanged();
  EXPECT_EQ(deleteTooltips(), std::set<std::string>{"The Local VAZ manager is not installed"});
  EXPECT_FALSE(child<QPushButton>(page(), "installParcButton")->isVisibleTo(page()));
}

TEST_F(ManagePageTest, ErrorLineKeepsOnlyAFailedDownloadsText) {
  signedIn();
  page()->onShowManageError(QStringLiteral("Refused"), QStringLiteral("b1"));
  EXPECT_EQ(text(page()->errorMessage()), "Refused");
  auto* errorLine = child<QLabel>(page(), "errorLabel");
  EXPECT_TRUE(errorLine->isVisibleTo(page()));

  QString error;
  // A download that the handler refuses returns false and puts the reason in error, which the
  // failure message then prints.
  ASSERT_TRUE(mHandler->downloadBuild(QStringLiteral("p1"), QStringLiteral("b1"), 0, error)) << text(error);
  // The failure is played to the handler by hand: the processing ends with an error text, then the
  // data session closes, then finishLocalRequest() brings the handler back to state 3. The text
  // must outlive the new build list that arrives on the way.
  mHandler->proxyEndProcessing(4, false, QStringLiteral("disk full"));
  mHandler->onDataSessionDisconnected();
  finishLocalRequest();
  // Searching backwards from position 0 can match at the very start and nowhere else, so this
  // tests the beginning of the text. Whatever follows the handler's reason is left open.
  EXPECT_EQ(text(page()->errorMessage()).rfind("Failed to download build : disk full", 0), 0u)
      << text(page()->errorMessage());
  EXPECT_TRUE(errorLine->isVisibleTo(page()));

  // Any other return to state 3 starts with an empty line.
  ASSERT_TRUE(mHandler->refreshBuildList(error));
  // The same return to state 3, this time after a plain refresh with no failed download behind it,
  // so the text of the earlier failure has to go.
  mHandler->onbuildListRetrieved(mList, QString());
  EXPECT_TRUE(page()->errorMessage().isEmpty());
  EXPECT_FALSE(errorLine->isVisibleTo(page()));
}

TEST_F(ManagePageTest, DateDialogServesTheRowThatOpenedItLast) {
  signedIn();
  // b1 may be downloaded, b2 may not: whichever row's request starts shows.
  ManageActionsWidget* b1 = actions("b1", 0);
  ManageActionsWidget* b2 = actions("b2", 0);
  ASSERT_TRUE(b1 && b2);
  // One pair of spies per row shows who reacted and also who stayed silent. No refill happens in
  // this test, so b1 and b2 remain valid to the end.
  QSignalSpy waits1(b1, &ManageActionsWidget::startWait), waits2(b2, &ManageActionsWidget::startWait);
  QSignalSpy errors1(b1, &ManageActionsWidget::showManageError), errors2(b2, &ManageActionsWidget::showManageError);

  // The slots are called directly. The rights rule disables b2's download button, and a simulated
  // click on a disabled button would not reach its slot.
  b1->on_downloadButton_clicked();
  ASSERT_TRUE(dialog()->isVisible());
  EXPECT_EQ(dialog()->size(), window()->size());
  EXPECT_EQ(dialog()->selectedDate(), QDate::currentDate());
  dialog()->on_closeButton_clicked();
  EXPECT_FALSE(dialog()->isVisible());
  b2->on_downloadButton_clicked();
  dialog()->on_validButton_clicked();
  EXPECT_FALSE(dialog()->isVisible());
  // b1 opened the dialog first and was closed without a choice. If its pairing had outlived the
  // close, the choice made for b2 would also start b1's download and show up in this sum.
  EXPECT_EQ(waits1.count() + waits2.count() + errors1.count(), 0);
  ASSERT_EQ(errors2.count(), 1);
  // The signal carries the text first and the build id second. The refusal comes from the handler,
  // which stays in state 3, and the page shows the same text on its error line.
  EXPECT_EQ(text(errors2.front().at(0).toString()), "The given build b2 cannot be downloaded");
  EXPECT_EQ(text(errors2.front().at(1).toString()), "b2");
  EXPECT_EQ(text(page()->errorMessage()), "The given build b2 cannot be downloaded");
  EXPECT_EQ(mHandler->currentState(), 3);

  // Now the other way round: b2 opens and closes, then b1 makes the choice, so that neither the
  // order of the rows nor the first opening can explain the result.
  errors2.clear();
  b2->on_downloadButton_clicked();
  dialog()->on_closeButton_clicked();
  b1->on_downloadButton_clicked();
  dialog()->setSelectedDate(QDate::currentDate());
  dialog()->on_validButton_clicked();
  EXPECT_EQ(waits2.count() + errors1.count() + errors2.count(), 0);
  ASSERT_EQ(waits1.count(), 1);
  // The first argument is the wait id. It equals the handler's new state, 14, and the wait widget
  // takes it over, as the two checks below show.
  EXPECT_EQ(waits1.front(), (QVariantList{14, QStringLiteral("Downloading build"), true, true}));
  EXPECT_EQ(mHandler->currentState(), 14);
  EXPECT_EQ(window()->waitWidget()->waitId(), 14);
  // The pairing ended with the choice: a second OK reaches nobody.
  dialog()->on_validButton_clicked();
  EXPECT_EQ(waits1.count(), 1);
}

TEST_F(ManagePageTest, OpenDateDialogFollowsItsBuildThroughARefill) {
  signedIn();
  // The handler's lists changed (the local manager's builds, say): every
  // row's widget is replaced while the dialog is open for b2, and the
  // choice reaches b2's new row rather than nobody.
  actions("b2", 0)->on_downloadButton_clicked();
  ASSERT_TRUE(dialog()->isVisible());
  // Sent by the test in the handler's place. The rows are rebuilt from lists that have not
  // changed, so b2 exists before and after, but with another widget.
  Q_EMIT mHandler->buildsRefreshed();
  hubtest::Settle();
  ASSERT_TRUE(dialog()->isVisible());
  // The widget has to be looked up again, because the one that opened the dialog was replaced by
  // the refill.
  ManageActionsWidget* b2 = actions("b2", 0);
  ASSERT_NE(b2, nullptr);
  EXPECT_TRUE(b2->isPairedWithDialog());
  QSignalSpy errors(b2, &ManageActionsWidget::showManageError);
  dialog()->on_validButton_clicked();
  ASSERT_EQ(errors.count(), 1);
  EXPECT_EQ(text(errors.front().at(0).toString()), "The given build b2 cannot be downloaded");

  // A refresh drops the rows first, in the order the handler's signals
  // arrive: the dialog closes with them and no row takes the choice.
  actions("b2", 0)->on_downloadButton_clicked();
  QString error;
  ASSERT_TRUE(mHandler->refreshBuildList(error)) << text(error);
  hubtest::Settle();
  EXPECT_FALSE(dialog()->isVisible());
  // The answer brings back b1 alone. Since b2 has no row any more, this shows that its pairing
  // does not pass to a build that happens to be in the table.
  mHandler->onbuildListRetrieved(
      hubtest::BuildListJson({hubtest::BuildJson("b1", "p1", "One", "2026-01-02T00:00:00", true)}), QString());
  ASSERT_EQ(mHandler->currentState(), 3);
  hubtest::Settle();
  ManageActionsWidget* b1 = actions("b1", 0);
  ASSERT_NE(b1, nullptr);
  EXPECT_FALSE(b1->isPairedWithDialog());
  QSignalSpy waits(b1, &ManageActionsWidget::startWait);
  // The slot is called on the closed dialog with no row paired. Nothing may start: no wait, and
  // the handler stays in state 3.
  dialog()->on_validButton_clicked();
  EXPECT_EQ(waits.count(), 0);
  EXPECT_EQ(mHandler->currentState(), 3);
}

TEST_F(ManagePageTest, RentalBoundsTheCalendar) {
  signedIn();
  auto* calendar = child<qz::qzCalendarWidget>(dialog(), "calendarWidget");
  ASSERT_NE(calendar, nullptr);
  // The calendar's buttons include the ones that change the month. The "date" property picks out
  // the day cells, and cells with an empty text are skipped as blanks.
  auto enabledDays = [calendar] {
    std::vector<QDate> days;
    for (const QPushButton* day : calendar->findChildren<QPushButton*>())
      if (day->property("date").isValid() && !day->text().isEmpty() && day->isEnabled())
        days.push_back(day->property("date").toDate());
    // The cells are laid out by weekday column, so the children come column
    // by column: put them in calendar order.
    std::sort(days.begin(), days.end());
    return days;
  };
  auto* nextMonth = child<QPushButton>(calendar, "nextMonthButton");
  auto* previousMonth = child<QPushButton>(calendar, "prevMonthButton");
  ASSERT_TRUE(nextMonth && previousMonth);
  const QDate today = QDate::currentDate();
  // The largest signed 32-bit number, 2147483647 seconds, is about 68 years. It is held in 64 bits
  // so that adding 1 in the cases below does not overflow.
  constexpr std::int64_t kLongest = std::numeric_limits<std::int32_t>::max();
  const struct {
    std::int64_t seconds;
    std::int64_t kept;
  } cases[] = {{0, 0}, {-5, 0}, {kLongest, kLongest}, {kLongest + 1, kLongest},
               {std::int64_t(std::numeric_limits<std::uint32_t>::max()), kLongest}};
  for (const auto& c : cases) {
    // Negative durations become 0 and larger ones are cut to the longest: 2147483648 and
    // 4294967295 both give 2147483647. Stored unchecked in 32 bits, the last one would turn into
    // -1.
    dialog()->setMaxRentDuration(c.seconds);
    EXPECT_EQ(dialog()->maxRentDuration(), c.kept) << c.seconds;
    const std::vector<QDate> thisMonth = enabledDays();
    // The calendar goes one month forward to count the days there, then back, so that each case
    // starts from the current month.
    QTest::mouseClick(nextMonth, Qt::LeftButton);
    const std::size_t nextMonthDays = enabledDays().size();
    QTest::mouseClick(previousMonth, Qt::LeftButton);
    // A duration of 0 still leaves today to choose, which gives a rental that ends at midnight,
    // and no day at all in the next month.
    if (c.kept == 0) {
      EXPECT_EQ(thisMonth, std::vector<QDate>{today}) << c.seconds;
      EXPECT_EQ(nextMonthDays, 0u) << c.seconds;
    } else {
      ASSERT_FALSE(thisMonth.empty()) << c.seconds;
      EXPECT_EQ(thisMonth.front(), today) << c.seconds;
      // addMonths() stays inside the shorter month: from Jan 31 it gives the last day of February,
      // so daysInMonth() is that of the month the calendar shows.
      EXPECT_EQ(nextMonthDays, static_cast<std::size_t>(today.addMonths(1).daysInMonth())) << c.seconds;
    }
  }
}

TEST_F(ManagePageTest, RenewAndDeleteRequests) {
  signedIn();
  BuildEntry renewable = row("b1", 1, 5, true);
  // The rental ends some weeks from today, whatever day the test runs.
  const QDate lastRentalDay = QDate::currentDate().addDays(40);
  // Stored as the midnight after the last rental day, the form the page expects, so the renewal
  // dialog should open on lastRentalDay itself.
  renewable.mExpiryDate = QDateTime(lastRentalDay.addDays(1), QTime(0, 0), Qt::LocalTime);
  // b9 is not in the directory's list, so the handler has no source for it and refuses the
  // renewal. The same row with b1's id is accepted further down.
  BuildEntry unknown = row("b9", 1, 5, true);
  unknown.mExpiryDate = renewable.mExpiryDate;
  const std::vector<BuildEntry> local = {renewable, unknown, row("b3", 2), row("", 2)};
  fill(local);
  QSignalSpy waits(page(), &ManageView::startWait);

  // No build id: nothing happens.
  actions("", 2)->on_deleteButton_clicked();
  EXPECT_EQ(waits.count(), 0);
  EXPECT_TRUE(page()->errorMessage().isEmpty());
  EXPECT_EQ(mHandler->currentState(), 3);

  // A refusal of the handler shows its text.
  actions("b9", 1)->on_renewBuildButton_clicked();
  // The date is left as the dialog proposes it. The refusal comes at once from the handler, so no
  // wait starts, which the count of one further down relies on.
  dialog()->on_validButton_clicked();
  EXPECT_EQ(text(page()->errorMessage()), "The given project / build (p1/b9) has no source (internal Error)");

  // A removal refused while the handler is busy says so, whatever the
  // handler's text.
  QString error;
  ASSERT_TRUE(mHandler->refreshBuildList(error));
  // The refresh has not been answered yet, so the handler is busy. The event loop must not run
  // before this line, since the refresh takes the rows away and the row is still needed for the
  // click.
  actions("b3", 2)->on_deleteButton_clicked();
  EXPECT_EQ(text(page()->errorMessage()), "Uninstalled failed, system is busy");
  mHandler->onbuildListRetrieved(mList, QString());
  hubtest::Settle();

  // The return to state 3 filled the table from the handler's lists, which do not know the local
  // rows of this test, so they are put in again.
  fill(local);
  QSignalSpy stops(page(), &ManageView::stopWait);
  actions("b3", 2)->on_deleteButton_clicked();
  // The spy has been counting since the start of the test. A count of one therefore also proves
  // that the empty id and the two refusals started no wait.
  ASSERT_EQ(waits.count(), 1);
  EXPECT_EQ(waits.front(), (QVariantList{16, QStringLiteral("Removing build"), true, true}));
  EXPECT_EQ(mHandler->currentState(), 16);
  // The request went to the local manager, which fails here. Returning to state 3 has to stop the
  // wait and leave the reason on the error line.
  finishLocalRequest();
  EXPECT_GE(stops.count(), 1);
  EXPECT_EQ(text(page()->errorMessage()).rfind("Failed to uninstall build : ", 0), 0u) << text(page()->errorMessage());

  // A renewal opens on the last day of the current rental.
  fill(local);
  waits.clear();
  actions("b1", 1)->on_renewBuildButton_clicked();
  EXPECT_EQ(dialog()->selectedDate(), lastRentalDay);
  // Today can be chosen under any rental limit, 0 included, so this choice does not depend on how
  // long b1 may be rented.
  dialog()->setSelectedDate(QDate::currentDate());
  dialog()->on_validButton_clicked();
  ASSERT_EQ(waits.count(), 1);
  EXPECT_EQ(waits.front(), (QVariantList{17, QStringLiteral("Renew expiration time"), true, true}));
  EXPECT_EQ(mHandler->currentState(), 17);
  finishLocalRequest();
  EXPECT_EQ(text(page()->errorMessage()).rfind("Failed to renew build : ", 0), 0u) << text(page()->errorMessage());
}

TEST_F(ManagePageTest, PassPhraseDialogRoundTrips) {
  signedIn();
  const QString notParcela = mFolder.filePath(QStringLiteral("not.parcela"));
  hubtest::WriteFile(text(notParcela), "plain text, no packed build");
  const QString parcela = mFolder.filePath(QStringLiteral("build.parcela"));
  qz::qzVariant::qzVariantMapImpl properties;
  properties["buildid"] = std::string("b7");
  properties["projectid"] = std::string("p1");
  properties["buildversion"] = std::string("8.0");
  // A well-formed packed build with its own pass phrase. It gets past the file check that stops
  // the text file above, so the later steps reach the installation itself.
  ASSERT_TRUE(parcelatest::WriteParcela(text(parcela), "pass phrase", properties,
                                        {parcelatest::Entry::Bytes("data.pg", "rows")}));

  // Capturing starts before any phrase is typed, so that the search at the end covers everything
  // logged while the phrases were in use.
  const qztest::LogCapture log;
  kv::ManageInstallParc* dialog = passPhraseDialog();
  auto* phrase = child<QLineEdit>(dialog, "passphrase");
  auto* errorLine = child<QLabel>(dialog, "errorLabel");
  EXPECT_EQ(phrase->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(dialog->isVisible());

  // The command line's request opens the manage page and the dialog over
  // the general window.
  window()->installPackedBuild(notParcela);
  EXPECT_EQ(window()->generalFrame()->currentPage(), kv::HubGeneral::kManagePage);
  ASSERT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->size(), dialog->parentWidget()->size());
  EXPECT_EQ(dialog->filePath(), notParcela);
  // The phrase is typed at once: its field has the focus.
  EXPECT_EQ(dialog->focusWidget(), phrase);

  // A refusal: shown at once, the dialog stays, the phrase is gone (undo
  // included).
  QTest::keyClicks(phrase, QStringLiteral("secret phrase"));
  // A real click goes through the button, its connection and its enabled state, which calling the
  // slot would skip.
  QTest::mouseClick(child<QPushButton>(dialog, "installButton"), Qt::LeftButton);
  EXPECT_EQ(text(errorLine->text()), "Invalid parcela file");
  EXPECT_TRUE(errorLine->isVisible());
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(phrase->text().isEmpty());
  // Clearing the text of the field is not enough if undo can bring it back, so the undo history
  // has to be empty too.
  EXPECT_FALSE(phrase->isUndoAvailable());
  EXPECT_EQ(mHandler->currentState(), 3);

  // A command line naming a missing file, or a folder (nothing this test
  // run as any user cannot read), is refused the same way; Return in the
  // phrase's field is the button's click.
  for (const QString& path : {mFolder.filePath(QStringLiteral("gone.parcela")), mFolder.path()}) {
    // The new request arrives while the dialog is still open from the refusal before it, and has
    // to take over the path without a close in between.
    window()->installPackedBuild(path);
    ASSERT_TRUE(dialog->isVisible()) << text(path);
    QTest::keyClicks(phrase, QStringLiteral("secret phrase"));
    QTest::keyClick(phrase, Qt::Key_Return);
    EXPECT_EQ(text(errorLine->text()), "Invalid parcela file") << text(path);
    EXPECT_TRUE(phrase->text().isEmpty()) << text(path);
    EXPECT_EQ(mHandler->currentState(), 3) << text(path);
  }
  // Back to the first file, with an empty phrase, so that the dialog holds a known path and an
  // error text for the checks on closing.
  window()->installPackedBuild(notParcela);
  QTest::mouseClick(child<QPushButton>(dialog, "installButton"), Qt::LeftButton);

  // Closing keeps the file and the error; the next file clears the error.
  QTest::keyClicks(phrase, QStringLiteral("another"));
  // Closing drops the typed phrase at once and does not wait for the next opening. This also
  // leaves the field empty for the installation further down.
  dialog->on_closeButton_clicked();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(phrase->text().isEmpty());
  EXPECT_EQ(dialog->filePath(), notParcela);
  EXPECT_EQ(text(errorLine->text()), "Invalid parcela file");
  page()->showInstallDialog(parcela);
  EXPECT_TRUE(errorLine->text().isEmpty());
  EXPECT_FALSE(errorLine->isVisible());

  // An empty phrase is the handler's to judge: the installation starts.
  QSignalSpy waits(page(), &ManageView::startWait);
  QSignalSpy stops(page(), &ManageView::stopWait);
  // The dialog does not refuse an empty field by itself. It starts the request and closes, and the
  // wait for id 15 takes its place.
  dialog->on_installButton_clicked();
  ASSERT_EQ(waits.count(), 1);
  EXPECT_EQ(waits.front(), (QVariantList{15, QStringLiteral("Installing"), true, true}));
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(mHandler->currentState(), 15);

  // It fails in the local manager (no cluster here): the dialog comes back
  // with the handler's text, on the same file.
  finishLocalRequest();
  EXPECT_GE(stops.count(), 1);
  EXPECT_TRUE(dialog->isVisible());
  // The focus goes back to the phrase's field as on the first opening, so another phrase can be
  // typed without using the mouse.
  EXPECT_EQ(dialog->focusWidget(), phrase);
  EXPECT_EQ(text(errorLine->text()).rfind("Failed to install build : ", 0), 0u) << text(errorLine->text());
  EXPECT_EQ(dialog->filePath(), parcela);
  for (const qztest::CapturedLine& line : log.lines()) {
    // Parts of the two typed phrases are searched for in each captured line, so a message that
    // quotes a phrase within a longer text is found too.
    EXPECT_EQ(line.message.find("secret"), std::string::npos) << line.message;
    EXPECT_EQ(line.message.find("another"), std::string::npos) << line.message;
  }
}

TEST_F(ManagePageTest, InstallButtonRemembersTheChosenFolder) {
  writeLocalManager(true, QStringLiteral("6.0.0"));
  signedIn();
  const QString first = mFolder.filePath(QStringLiteral("first"));
  const QString second = mFolder.filePath(QStringLiteral("second"));
  QDir().mkpath(first);
  QDir().mkpath(second);
  const QString parcela = second + QStringLiteral("/chosen.parcela");
  hubtest::WriteFile(text(parcela), "packed");
  QSettings* settings = mController->settings();
  // The setting holds a folder, not a file. It is where the chooser must open, as the timer
  // checks.
  settings->setValue(QStringLiteral("LastInstalledParcela"), first);

  // The open-file dialog is modal: a timer answers it, cancelled first,
  // then with the file. Qt's own dialog, which a test can reach, stands for
  // the desktop's.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  // Has to be called before the button's slot, which does not return while the chooser is open.
  // The timer keeps running in the chooser's own event loop and works on it from there.
  auto answer = [first](const QString& file) {
    auto* poll = new QTimer;
    // Shared between the ticks, because a lambda's captured copies are const and a local variable
    // would start again at each tick.
    auto opened = std::make_shared<bool>(false);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, file, first, opened] {
      QFileDialog* chooser = nullptr;
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<QFileDialog*>(top); candidate && candidate->isVisible()) chooser = candidate;
      // The chooser is not on screen yet, so the next tick looks again.
      if (!chooser) return;
      if (!*opened) {
        *opened = true;
        // Checked at the first sighting alone: later ticks find the folder that this code has set
        // itself.
        EXPECT_EQ(chooser->directory().absolutePath(), first);
      }
      if (file.isEmpty()) {
        // deleteLater() waits for the event loop, so the timer is not destroyed while its own
        // lambda runs. It is stopped before the chooser closes, so no further tick can act on
        // another dialog.
        poll->deleteLater();
        poll->stop();
        chooser->reject();
        return;
      }
      // The file is clicked in the dialog's list once its folder's listing
      // has loaded.
      chooser->setDirectory(QFileInfo(file).absolutePath());
      // "listView" is the object name inside Qt's own dialog. The desktop's dialog has no such
      // children, hence the attribute set above.
      auto* list = chooser->findChild<QListView*>(QStringLiteral("listView"));
      auto* listing = chooser->findChild<QFileSystemModel*>();
      ASSERT_TRUE(list && listing);
      const QModelIndex index = listing->index(file);
      // QFileSystemModel reads folders in the background, so a file has no index until its folder
      // is loaded. Returning leaves the timer running for another try.
      if (!index.isValid()) return;
      list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      // The chooser must have taken over the selection before it is accepted. Otherwise the next
      // tick selects again.
      if (chooser->selectedFiles().value(0) != file) return;
      poll->deleteLater();
      poll->stop();
      // accept() is protected in QFileDialog, but as a slot it can be called by name through the
      // meta-object.
      QMetaObject::invokeMethod(chooser, "accept");
    });
    poll->start(50);
  };
  answer(QString());
  page()->on_installParcButton_clicked();
  // A cancelled choice changes nothing: the remembered folder stays and no pass-phrase dialog
  // opens.
  EXPECT_EQ(settings->value(QStringLiteral("LastInstalledParcela")).toString(), first);
  EXPECT_FALSE(passPhraseDialog()->isVisible());

  answer(parcela);
  page()->on_installParcButton_clicked();
  // What is remembered is the folder of the chosen file, so the next chooser would open in
  // "second", while the dialog receives the full path of the file.
  EXPECT_EQ(settings->value(QStringLiteral("LastInstalledParcela")).toString(), second);
  EXPECT_TRUE(passPhraseDialog()->isVisible());
  EXPECT_EQ(passPhraseDialog()->filePath(), parcela);
}

} // namespace
