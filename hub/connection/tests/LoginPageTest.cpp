// The login page and its entry tiles on a real handler, users handler and
// directories file.

#include "HubWindowsFixture.h"

#include <LumerisHubTray/DirectoryDatabase.h>
#include <LumerisHubTray/DirectoryItemWidget.h>
#include <LumerisHubTray/Login.h>
#include <LumerisHubTray/LoginRegisterAccount.h>
#include <LumerisHubTray/UsersHandler.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

namespace {

using kv::DirectoryItem;
using kv::DirectoryItemWidget;
using kv::Login;

// The local entry is reported as "local" whatever its name is, so that expected rows can be
// written as plain lists.
QString title(const DirectoryItemWidget* tile) {
  return tile->directoryItem().isLocal() ? QStringLiteral("local") : tile->directoryItem().name();
}

QStringList titles(const std::vector<DirectoryItemWidget*>& tiles) {
  QStringList names;
  for (const DirectoryItemWidget* tile : tiles) names << title(tile);
  return names;
}

// Builds a login page on the base fixture's controller. A test writes its files first and calls
// makePage afterwards, since the controller reads them when it is made. The page works on that
// controller and its handler, so it has to be destroyed before them.
class LoginPage : public HubWindowsTest {
protected:
  /// The directories file with the named entries in order ("local": the
  /// local entry), and the local account allowed or not.
  void writeDirectories(const QStringList& names, bool localAllowed) {
    // The temporary QSettings is destroyed at the end of this statement, which writes the value to
    // disk before makePage creates a controller that reads it.
    QSettings(kv::UsersHandler::accountsSettingsPath(false), QSettings::IniFormat)
        .setValue(QStringLiteral("HUB/allowLocalAccount"), localAllowed);
    QJsonArray list;
    // Raised for registered entries only, so that each gets an address of its own: for "local",
    // "A", "B" the local entry is written as an empty object, A gets port 1001 and B port 1002.
    int port = 1000;
    for (const QString& name : names) {
      QVariantMap map;
      if (name != QLatin1String("local")) directory(name, ++port).toVariantMap(map);
      list.append(QJsonObject::fromVariantMap(map));
    }
    QDir().mkpath(kv::HubSettings::HubFolder());
    hubtest::WriteFile(kv::DirectoryDatabase::FilePath().toStdString(),
                       QJsonDocument(list).toJson().toStdString());
  }

  // A test that calls this in a loop resets mPage and then mController after each round, because
  // makeController replaces the controller that the former page still points at. The page is shown
  // since isVisible is false for the children of a hidden window.
  Login& makePage() {
    kv::ConnectionHandler* handler = makeController();
    mPage = std::make_unique<Login>(handler, mController.get(), nullptr);
    mPage->resize(900, 600);
    mPage->show();
    return *mPage;
  }
  // Finds a child at any depth by its object name and type. A widget of that name but another type
  // counts as not found, which is recorded as a failure with the name.
  template <class T = QWidget> T* part(const char* name) {
    T* found = mPage->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // Searches the page's current tiles on each call, so the tests ask again after a deletion
  // instead of keeping a pointer to a tile that may be gone.
  DirectoryItemWidget* tileNamed(const QString& name) {
    for (DirectoryItemWidget* tile : mPage->itemWidgets())
      if (title(tile) == name) return tile;
    ADD_FAILURE() << "no tile " << name.toStdString();
    return nullptr;
  }
  // The page goes before the base class destroys the controller and handler it was built on.
  void TearDown() override {
    mPage.reset();
    HubWindowsTest::TearDown();
  }

  std::unique_ptr<Login> mPage;
};

} // namespace

TEST_F(LoginPage, RowPutsTheLocalEntryLastAndRegisteredOnesBeforeTheLast) {
  struct Case {
    QStringList file;
    bool localAllowed;
    QStringList row;
  };
  // Each registered entry goes in just before the one that is last so far: A, then B A, then B C
  // A. With the local entry first in the file, the same steps keep it at the end: A local, A B
  // local, A B C local. In the third case the appended local entry goes behind B A.
  const std::vector<Case> cases = {
      {{"A", "B", "C"}, false, {"B", "C", "A"}},
      {{"local", "A", "B", "C"}, true, {"A", "B", "C", "local"}},
      // A list without its local entry gets one appended, which goes last.
      {{"A", "B"}, true, {"B", "A", "local"}},
  };
  for (const Case& c : cases) {
    writeDirectories(c.file, c.localAllowed);
    Login& page = makePage();
    EXPECT_EQ(titles(page.rowOrder()), c.row) << c.file.join(',').toStdString();
    EXPECT_FALSE(part("backButton")->isVisible());
    EXPECT_TRUE(part("deleteAccountButtton")->isVisible());
    mPage.reset();
    mController.reset();
  }
}

TEST_F(LoginPage, EmptyStateFollowsTheLocalAccountRuleAndTheManager) {
  struct Case {
    bool localAllowed;
    bool managerInstalled;
    bool empty;
    const char* text;
  };
  // The hint names the local choice when the local account is allowed, with or without a manager.
  const char* both = "Select local for standalone projects\nor\nRegister directory address here !";
  for (const Case& c : {Case{true, false, true, both}, Case{true, true, false, both},
                        Case{false, false, true, "Register directory address here !"}}) {
    // The file holds no entries, so a local tile can come only from the account rule.
    writeDirectories({}, c.localAllowed);
    writeLocalManager(c.managerInstalled, QStringLiteral("6.0.0"));
    makePage();
    EXPECT_EQ(part("emptyFrame")->isVisible(), c.empty) << c.localAllowed << c.managerInstalled;
    EXPECT_EQ(part("statusFrame")->isVisible(), !c.empty);
    EXPECT_EQ(part("deleteAccountButtton")->isVisible(), !c.empty);
    // Also checked in the second case, where the frame is hidden: a label's text can be read
    // without being shown.
    EXPECT_EQ(part<QLabel>("emptyLabel")->text(), QString::fromLatin1(c.text));
    // The empty state does not mean that there are no tiles. In the first case the local tile
    // exists, yet the page counts as empty because no manager is installed.
    EXPECT_EQ(mPage->itemWidgets().size(), c.localAllowed ? 1u : 0u);
    mPage.reset();
    mController.reset();
  }
}

TEST_F(LoginPage, DeleteModeRemovesRegisteredEntriesAndEndsAtOne) {
  writeDirectories({"local", "A", "B"}, true);
  Login& page = makePage();
  auto* deleteButton = part<QPushButton>("deleteAccountButtton");
  // The click checks the button and so starts delete mode. Adding an account and the local tile,
  // which cannot be deleted, are disabled until the mode ends.
  deleteButton->click();
  EXPECT_FALSE(part("addAccountButton")->isEnabled());
  EXPECT_FALSE(tileNamed("local")->isEnabled());
  EXPECT_TRUE(tileNamed("A")->isInDeleteMode());

  // Counts attempts to connect. A left click on a tile normally starts one; in delete mode it must
  // remove the entry instead, so the count stays 0 to the end.
  QSignalSpy waits(&page, &Login::startWait);
  QTest::mouseClick(tileNamed("A"), Qt::LeftButton);
  // The row was A, B, local. One registered entry is left, so delete mode goes on.
  EXPECT_EQ(titles(page.rowOrder()), QStringList({"B", "local"}));
  EXPECT_TRUE(deleteButton->isChecked());
  EXPECT_TRUE(deleteButton->isVisible());
  // The disabled local tile takes no click.
  QTest::mouseClick(tileNamed("local"), Qt::LeftButton);
  EXPECT_EQ(page.itemWidgets().size(), 2u);

  QTest::mouseClick(tileNamed("B"), Qt::LeftButton);
  EXPECT_EQ(titles(page.rowOrder()), QStringList({"local"}));
  // With the last registered entry gone the page leaves delete mode by itself: the button is
  // unchecked and hidden, and the parts disabled at the start work again.
  EXPECT_FALSE(deleteButton->isChecked());
  EXPECT_FALSE(deleteButton->isVisible());
  EXPECT_TRUE(part("addAccountButton")->isEnabled());
  EXPECT_TRUE(tileNamed("local")->isEnabled());
  EXPECT_EQ(waits.count(), 0);
  // Both entries were written with this address, so one left in the file would be found. This
  // shows that the deletions reached the disk and not just the page.
  EXPECT_FALSE(
      hubtest::ReadFile(kv::DirectoryDatabase::FilePath().toStdString()).find("127.0.0.1") !=
      std::string::npos);
}

TEST_F(LoginPage, ErrorTextStaysAfterAFailedConnectionAndClearsAfterALogOff) {
  writeDirectories({"A"}, false);
  Login& page = makePage();
  struct Case {
    int oldState;
    bool kept;
  };
  // The slot is called directly with an old state and the new state 1, so no connection is needed.
  // Coming from 11 or 22 the text is kept, since it tells why the attempt failed; coming from 3,
  // the signed-in state, it is cleared.
  for (const Case& c : {Case{11, true}, Case{22, true}, Case{3, false}}) {
    // Set again in each round, so that every case starts with a visible text.
    page.showErrorMessage(QStringLiteral("Directory unreachable"));
    page.onStateChanged(c.oldState, 1);
    EXPECT_EQ(page.errorMessage().isEmpty(), !c.kept) << c.oldState;
    EXPECT_EQ(part("errorLabel")->isVisible(), c.kept) << c.oldState;
  }
}

TEST_F(LoginPage, ClickConnectsAndShowsTheWaitUnlessRefused) {
  writeDirectories({"A", "B"}, false);
  Login& page = makePage();
  QSignalSpy waits(&page, &Login::startWait);
  // Neither the right nor the middle button may connect, so the count must still be 0 before the
  // left click.
  QTest::mouseClick(tileNamed("A"), Qt::RightButton);
  QTest::mouseClick(tileNamed("A"), Qt::MiddleButton);
  EXPECT_EQ(waits.count(), 0);
  QTest::mouseClick(tileNamed("A"), Qt::LeftButton);
  ASSERT_EQ(waits.count(), 1);
  // The first value is the state being waited in, the same 11 that the handler reports on the next
  // line.
  EXPECT_EQ(waits.front(), QVariantList({11, QStringLiteral("Connecting"), false, true}));
  EXPECT_EQ(mController->connectionHandler()->currentState(), 11);
  // While connecting the handler refuses another: no second wait.
  QTest::mouseClick(tileNamed("B"), Qt::LeftButton);
  EXPECT_EQ(waits.count(), 1);
  // "Logout" while not connected starts nothing.
  page.handleAction(QStringLiteral("Logout"));
  EXPECT_EQ(waits.count(), 1);
}

TEST_F(LoginPage, TilesShowNameAndAddressOrTheAddressAlone) {
  writeDirectories({"A"}, false);
  makePage();
  // A tile outside the page, so its entry can be changed freely. As a local variable it is
  // destroyed before TearDown destroys the handler it was given.
  DirectoryItemWidget tile(mController->connectionHandler(), nullptr);
  EXPECT_EQ(tile.directoryItem().directoryPort(), -1);
  for (const QString& name : {QStringLiteral("Corp"), QString()}) {
    tile.setDirectoryItem(directory(name, 8443));
    tile.show();
    const auto* large = tile.findChild<QLabel*>(QStringLiteral("loginLabel"));
    const auto* small = tile.findChild<QLabel*>(QStringLiteral("directoryLabel"));
    EXPECT_EQ(large->text(), name.isEmpty() ? QStringLiteral("127.0.0.1:8443") : name);
    EXPECT_EQ(small->isVisible(), !name.isEmpty());
    EXPECT_EQ(large->property("class").toString(), QStringLiteral("textMedium"));
  }
}

// The pictures of the page's buttons, the local tile and the frame's local
// servers button come from the compiled-in resources; a missing one would
// leave an empty button.
TEST_F(LoginPage, ButtonAndTilePicturesAreCompiledIn) {
  struct Case {
    const char* name;
    QSize size;
  };
  for (const Case& c : {Case{"local_off", {128, 128}}, Case{"delete_account", {20, 20}},
                        Case{"chevron_left", {24, 24}}, Case{"chevron_left_disabled", {24, 24}},
                        Case{"chevron_right", {24, 24}}, Case{"chevron_right_disabled", {24, 24}},
                        Case{"extension", {24, 24}}, Case{"plus", {24, 24}}, Case{"delete", {24, 24}},
                        Case{"back", {24, 24}}, Case{"up-arrow", {32, 32}},
                        Case{"localServer", {24, 24}}, Case{"localServer_Stoped", {24, 24}},
                        Case{"localServer_disabled", {24, 24}}}) {
    const QImage image(QStringLiteral(":/icons/icons/%1.png").arg(QLatin1String(c.name)));
    // A picture that is not in the resources loads as a null image of size 0 by 0, so this fails
    // with its name.
    EXPECT_EQ(image.size(), c.size) << c.name;
    // Drawn, not blank.
    bool drawn = false;
    // Stops at the first pixel that is not fully transparent. A picture without an alpha channel
    // reads as opaque and passes at once; a missing one has no rows, so drawn stays false.
    for (int y = 0; y < image.height() && !drawn; ++y)
      for (int x = 0; x < image.width() && !drawn; ++x) drawn = qAlpha(image.pixel(x, y)) > 0;
    EXPECT_TRUE(drawn) << c.name;
  }
}

TEST_F(LoginPage, LocalTileExplainsAMissingOrOutdatedExtension) {
  writeDirectories({"local"}, true);
  struct Case {
    bool installed;
    const char* version;
    bool emits;
    QString message;
  };
  // Without a manager, or with version 5.0.0, the click opens a box with the matching text and the
  // signal is not sent. Version 6.0.0 is accepted, so the signal is sent and no box opens.
  for (const Case& c : {Case{false, "", false, DirectoryItemWidget::MissingExtensionMessage()},
                        Case{true, "5.0.0", false, DirectoryItemWidget::OutdatedExtensionMessage()},
                        Case{true, "6.0.0", true, QString()}}) {
    // Written before makePage, so that the new controller finds the manager in this round's
    // condition.
    writeLocalManager(c.installed, QString::fromLatin1(c.version));
    makePage();
    DirectoryItemWidget* local = tileNamed("local");
    EXPECT_EQ(local->findChild<QLabel*>(QStringLiteral("loginLabel"))->property("class").toString(),
              QStringLiteral("textMedium textItalic"));
    const QImage icon =
        local->findChild<QLabel*>(QStringLiteral("picture"))->pixmap(Qt::ReturnByValue).toImage();
    // The local account's picture, brought down to the tile's 64 pixels.
    const QImage localPicture = QPixmap(QStringLiteral(":/icons/icons/local.png"))
                                    .scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                    .toImage();
    EXPECT_EQ(icon.size(), QSize(64, 64));
    // The expected picture is scaled the same way as the tile's, so the pixels can be compared.
    // Equality is wanted for the usable manager alone; in the other two cases the tile must show
    // something else.
    EXPECT_EQ(icon == localPicture, c.emits);

    // The page's own reaction is not wanted here: only the tile's.
    QObject::disconnect(local, &DirectoryItemWidget::clicked, mPage.get(), nullptr);
    QSignalSpy clicks(local, &DirectoryItemWidget::clicked);
    QString shown;
    // Has to be set up before the click, because the box runs its own event loop and the click
    // does not return until it is closed. Without a box the timer would find no modal widget and
    // fail, hence the condition.
    if (!c.emits) closeNextModal(shown);
    QTest::mouseClick(local, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), c.emits ? 1 : 0) << c.version;
    EXPECT_EQ(shown, c.message) << c.version;
    mPage.reset();
    mController.reset();
  }
  EXPECT_TRUE(DirectoryItemWidget::MissingExtensionMessage().startsWith(QStringLiteral(
      "\nThe local VAZ manager extension, necessary to manage standalone VAZ, has not been")));
  EXPECT_TRUE(DirectoryItemWidget::OutdatedExtensionMessage().endsWith(
      QStringLiteral("\n\t(3) restart the Hub,\n\t(4) select the local user again.")));
}

TEST_F(LoginPage, WheelTurnScrollsTheRowSideways) {
  QStringList many;
  for (int i = 0; i < 8; ++i) many << QStringLiteral("D%1").arg(i);
  writeDirectories(many, false);
  Login& page = makePage();
  auto* area = part<QScrollArea>("scrollArea");
  QScrollBar* bar = area->horizontalScrollBar();
  // The scroll range is known only after the layout has run, so events are processed until the
  // eight tiles need more than the page's width of 900.
  ASSERT_TRUE(hubtest::WaitFor([&] { return bar->maximum() > 0; }, 2000));
  EXPECT_TRUE(part("scrollLeftButton")->isVisible());
  EXPECT_FALSE(part("scrollLeftButton")->isEnabled());
  EXPECT_TRUE(part("scrollRightButton")->isEnabled());

  const QPointF at(area->viewport()->rect().center());
  // One notch of an ordinary wheel, turned down: the angle delta is vertical, and the page has to
  // turn it into a sideways move.
  QWheelEvent turn(at, QPointF(area->viewport()->mapToGlobal(at.toPoint())), QPoint(),
                   QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  EXPECT_TRUE(QCoreApplication::sendEvent(area->viewport(), &turn));
  EXPECT_GT(bar->value(), 0);
  EXPECT_TRUE(part("scrollLeftButton")->isEnabled());
  const int afterTurn = bar->value();
  part<QPushButton>("scrollLeftButton")->click();
  // The scroll bar stops at its minimum, so if the turn moved it by less than one step, the click
  // ends at 0 and not below.
  EXPECT_EQ(bar->value(), std::max(0, afterTurn - Login::kScrollStep));

  // With every entry in view both chevrons hide.
  page.resize(8000, 600);
  EXPECT_TRUE(hubtest::WaitFor([&] { return !part("scrollLeftButton")->isVisible(); }, 2000));
  EXPECT_FALSE(part("scrollRightButton")->isVisible());
}

TEST_F(LoginPage, OutdatedClientBoxAndTheCloseButtonQuits) {
  writeDirectories({"A"}, false);
  Login& page = makePage();
  QString shown;
  // Set up first, because the call below shows a modal box and returns once the timer has closed
  // it.
  closeNextModal(shown);
  page.onUpdateClientSignal(QStringLiteral("https://downloads.example/hub"));
  EXPECT_TRUE(shown.contains(
      QStringLiteral("<a href=\"https://downloads.example/hub\" style=\"color:white\">")))
      << shown.toStdString();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("\nThe version of your software is outdated.")));

  part<QPushButton>("closeButton")->click();
  // The same state 23 that a hub reaches through the Exit action.
  EXPECT_EQ(mController->connectionHandler()->currentState(), 23);
}

TEST_F(LoginPage, ConnectionResultGoesToTheRegistrationDialogWhileItShows) {
  writeDirectories({"A"}, false);
  Login& page = makePage();
  // Tells where a result went: a text for the page ends the wait, while one for the dialog leaves
  // this count alone.
  QSignalSpy stops(&page, &Login::stopWait);
  page.onErrorMessageAdded(QStringLiteral("Unreachable"));
  EXPECT_EQ(page.errorMessage(), QStringLiteral("Unreachable"));
  EXPECT_EQ(stops.count(), 1);

  // The dialog opens without blocking, so the test can go on and hand in results while it shows.
  part<QPushButton>("addAccountButton")->click();
  kv::LoginRegisterAccount* dialog = page.registerDialog();
  ASSERT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->size(), page.size());
  page.onErrorMessageAdded(QStringLiteral("Refused"));
  EXPECT_EQ(dialog->errorMessage(), QStringLiteral("Refused"));
  // The page keeps its older text, which shows that the new one went to the dialog alone.
  EXPECT_EQ(page.errorMessage(), QStringLiteral("Unreachable"));
  EXPECT_EQ(stops.count(), 1);
  // A successful result only ends the wait.
  page.onErrorMessageAdded(QString());
  // An empty text stands for success: the wait ends even with the dialog open, and the dialog's
  // earlier error is not cleared.
  EXPECT_EQ(stops.count(), 2);
  EXPECT_EQ(dialog->errorMessage(), QStringLiteral("Refused"));
}
