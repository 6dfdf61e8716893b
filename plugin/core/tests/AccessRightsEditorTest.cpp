// The access-rights editor and its dialog: the rows' choices over a
// descriptor, the writer that is never lost, the dialog's buttons by mode
// and the elided team names.

#include <LumerisPlugin/SecurityEditor.h>
#include <LumerisPlugin/SecurityEditorDialog.h>
#include <LumerisPlugin/SecurityTeamRecord.h>

#include <TaskCore/Container.h>
#include <qzGlView/qzComboBox.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Descriptor = kv::asset::Container::SecurityDescriptor;

// The order matters: the tests take row 0 for team-a and row 1 for team-b.
const kv::client::SecurityEditor::tTeams kTeams = {{"team-a", "Alpha"}, {"team-b", "Beta"}};

// The search is recursive, so it finds the rows in a bare editor as well as in one nested inside
// the dialog.
std::vector<kv::client::SecurityTeamRecord*> rows(QWidget* editor) {
  std::vector<kv::client::SecurityTeamRecord*> found;
  for (auto* row : editor->findChildren<kv::client::SecurityTeamRecord*>()) found.push_back(row);
  return found;
}

qz::qzComboBox* choice(QWidget* row) { return row->findChild<qz::qzComboBox*>("comboBox"); }

QStringList entries(QWidget* row) {
  QStringList texts;
  for (int i = 0; i < choice(row)->count(); ++i) texts << choice(row)->itemText(i);
  return texts;
}

// A tool tip as it is shown: a text that looks like markup is rendered.
QString shownTip(const QString& tip) {
  // Tool tips guess by the same test whether a text is markup. Going through it lets a test
  // compare what the user reads, whether or not the tip was escaped.
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument rendered;
  rendered.setHtml(tip);
  return rendered.toPlainText();
}

// Runs the events queued so far (zero-delay timers included).
void settle() {
  // Handling one event can queue another, such as a layout pass after a resize, so one round may
  // not be enough.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Each case fills a descriptor, opens the dialog on it, compares what the rows offer and show,
// lets the user change them and reads the rights back from the result.
TEST(LumerisPluginAccessRights, RowsShowAndWriteTheTeamsRights) {
  const QStringList all = {"No rights", "Can view", "Can edit"};
  struct Case {
    const char* name;
    std::uint32_t mode;
    std::function<void(Descriptor&)> given;
    QStringList offered;
    QStringList shown; // per team
    std::function<void(std::vector<kv::client::SecurityTeamRecord*>&)> user;
    int alphaRights; // as the result answers them
    int betaRights;
    int userRights;
  } cases[] = {
      {"freezing offers no editing; a writer shows as viewer and stays writer", 1,
       [](Descriptor& d) {
         // The setter and the getter use different numbers: a team set to 3 is read back as 2, and
         // one set to 1 as 1. The expected rights in this table are the getter's numbers.
         d.setTeamAccessRights("team-a", 3);
         d.setTeamAccessRights("team-b", 1);
       },
       {"No rights", "Can view"}, {"Can view", "Can view"}, nullptr, 2, 1, 0},
      {"a writer holding no read bit ends as reader and writer", 0,
       [](Descriptor& d) { d.setTeamAccessRights("team-a", 3); }, all, {"Can edit", "No rights"},
       nullptr, 2, 0, 0},
      {"a team the descriptor does not name starts without rights", 0,
       [](Descriptor& d) { d.setUserAccessRights("owner", 3); }, all, {"No rights", "No rights"},
       nullptr, 0, 0, 0},
      {"choices write 1 and 3", 0, [](Descriptor& d) { d.setUserAccessRights("owner", 3); }, all,
       {"No rights", "No rights"},
       [](auto& r) {
         // Index 1 is "Can view" and is read back as 1; index 2 is "Can edit" and is read back as
         // 2.
         choice(r[0])->setCurrentIndex(1);
         choice(r[1])->setCurrentIndex(2);
       },
       1, 2, 0},
      {"every team without rights and no writer: the user writes", 0,
       [](Descriptor& d) {
         d.setTeamAccessRights("team-a", 3);
         d.setTeamAccessRights("team-b", 1);
       },
       all, {"Can edit", "Can view"},
       [](auto& r) {
         // This descriptor names no user, so clearing both rows removes the last writer and "me"
         // ends with 2. In the third case no team has rights either, but the owner set to 3 still
         // writes and "me" stays at 0.
         for (auto* row : r) choice(row)->setCurrentIndex(0);
       },
       0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Descriptor given;
    c.given(given);
    kv::client::SecurityEditorDialog dialog(c.mode);
    dialog.setSecurityDescriptor(given, kTeams);
    auto found = rows(&dialog);
    // An assertion, because the loop below indexes the two shown texts by row and the user steps
    // reach for r[0] and r[1].
    ASSERT_EQ(found.size(), 2u);
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(entries(found[i]), c.offered);
      EXPECT_EQ(choice(found[i])->currentText(), c.shown[int(i)]);
    }
    // Without a user step the rows stay untouched. That is how the first case shows that team-a
    // keeps its 2 although its row reads "Can view".
    if (c.user) c.user(found);
    const Descriptor result = dialog.getSecurityDescriptor("me");
    EXPECT_EQ(result.getTeamAccessRights("team-a"), c.alphaRights);
    EXPECT_EQ(result.getTeamAccessRights("team-b"), c.betaRights);
    EXPECT_EQ(result.getUserAccessRights("me"), c.userRights);
  }
}

// The two buttons of a row are tied together so that write cannot stay on without read. Each half
// of the test touches one button and expects the other to follow.
TEST(LumerisPluginAccessRights, TheButtonsOfARowKeepAWriterAReader) {
  Descriptor given;
  given.setTeamAccessRights("team-a", 3);
  kv::client::SecurityEditor editor;
  editor.setSecurityDescriptor(true, given, {kTeams.front()});
  auto found = rows(&editor);
  ASSERT_EQ(found.size(), 1u);
  auto* read = found[0]->findChild<QPushButton*>("readButton");
  auto* write = found[0]->findChild<QPushButton*>("writeButton");
  EXPECT_TRUE(read->isChecked());
  EXPECT_TRUE(write->isChecked());
  // Switching read off takes write with it, so the team drops from 2 to 0 rather than keeping a
  // write right alone.
  read->setChecked(false);
  EXPECT_FALSE(write->isChecked());
  EXPECT_EQ(editor.getSecurityDescriptor("owner").getTeamAccessRights("team-a"), 0);
  // From 0, switching write on brings read back, and the result is 2 again without a click on
  // read.
  write->setChecked(true);
  EXPECT_TRUE(read->isChecked());
  EXPECT_EQ(editor.getSecurityDescriptor("owner").getTeamAccessRights("team-a"), 2);
  // The editor edits its copy only.
  EXPECT_EQ(given.getTeamAccessRights("team-a"), 2);
}

// Opens the dialog in each mode, presses one button by its object name and checks the dialog code.
// An export is requested only by buttonC, which is offered in mode 1.
TEST(LumerisPluginAccessRights, DialogButtonsByMode) {
  struct Case {
    std::uint32_t mode;
    const char* button;
    QDialog::DialogCode result;
    bool exportRequested;
  } cases[] = {
      {0, "buttonA", QDialog::Rejected, false}, {0, "closeButton", QDialog::Rejected, false},
      {0, "buttonB", QDialog::Accepted, false}, {1, "buttonB", QDialog::Accepted, false},
      {1, "buttonC", QDialog::Accepted, true},  {1, "closeButton", QDialog::Rejected, false},
      {2, "buttonB", QDialog::Accepted, false},
  };
  // Indexed by the mode of the case, so a case with a mode above 2 needs an entry here first.
  const char* actions[] = {"SYNC", "FREEZE", "UNFREEZE"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.button);
    kv::client::SecurityEditorDialog dialog(c.mode);
    dialog.setSecurityDescriptor(Descriptor(), kTeams);
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog.findChild<QPushButton*>("buttonB")->text(), actions[c.mode]);
    // The dialog is not on screen yet, so isVisible would answer false for all of its children.
    // isVisibleTo tells whether the child would appear once the dialog is shown.
    EXPECT_EQ(dialog.findChild<QPushButton*>("buttonC")->isVisibleTo(&dialog), c.mode == 1);
    // A double ampersand is Qt's escape for a literal one: the user reads "FREEZE & EXPORT", with
    // no mnemonic.
    EXPECT_EQ(dialog.findChild<QPushButton*>("buttonC")->text(), "FREEZE && EXPORT");
    EXPECT_EQ(dialog.findChild<QLabel*>("messageLabel")->isVisibleTo(&dialog), c.mode == 0);
    EXPECT_EQ(dialog.findChild<QLabel*>("freezeMessageLabel")->isVisibleTo(&dialog), c.mode == 1);
    const QString name = QString::fromLatin1(c.button);
    bool clicked = false;
    // The click has to be queued before exec, which blocks until the dialog closes; the timer then
    // fires inside the dialog's own event loop.
    QTimer::singleShot(0, [&clicked, name] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* button = modal ? modal->findChild<QPushButton*>(name) : nullptr) {
        clicked = true;
        button->click();
      }
    });
    EXPECT_EQ(dialog.exec(), c.result);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(dialog.isExportRequested(), c.exportRequested);
    // Setting a descriptor again withdraws an earlier export request, which matters after the
    // buttonC case, where it was true.
    dialog.setSecurityDescriptor(Descriptor(), kTeams);
    EXPECT_FALSE(dialog.isExportRequested());
  }
}

TEST(LumerisPluginAccessRights, LongTeamNamesAreElidedAgainAfterEachResize) {
  // 200 wide letters cannot fit the widths used first, and the tags at the end show whether the
  // name is treated as text or rendered as markup.
  const QString name = QString(200, QLatin1Char('W')) + QStringLiteral(" <b>team</b>");
  kv::client::SecurityEditor editor;
  editor.setSecurityDescriptor(true, Descriptor(), {{"team-a", name}});
  editor.resize(400, 124);
  editor.show();
  settle();
  auto* label = rows(&editor).front()->findChild<QLabel*>("label");
  EXPECT_EQ(shownTip(label->toolTip()), name) << "team names come from the directory server";
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  const QString narrow = label->text();
  // U+2026 is the single ellipsis character that Qt puts where it cuts a text.
  EXPECT_TRUE(narrow.endsWith(QChar(0x2026))) << narrow.toStdString();
  EXPECT_LE(label->fontMetrics().horizontalAdvance(narrow), label->width());

  editor.resize(200, 124);
  settle();
  EXPECT_LT(label->text().size(), narrow.size());
  EXPECT_LE(editor.width(), 200) << "the elided label does not hold the row open";

  // The width is the full name plus 300 pixels for the rest of the row. The whole name can return
  // only if the row elides from the name it was given, not from the shortened text.
  editor.resize(label->fontMetrics().horizontalAdvance(name) + 300, 124);
  settle();
  EXPECT_EQ(label->text(), name);
  editor.hide();
}

} // namespace
