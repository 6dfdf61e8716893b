/*
 * Checks the information dialog from two sides: its static text functions against small tables,
 * and a real dialog opened on a started viewer. The dialog test finds labels by object name and
 * follows one dialog through its states: the values before the first opening, two openings in a
 * row, then a session change while it is closed. The steps share that dialog, so their order
 * matters.
 */
#include "ViewerWithHub.h"

#include <LumerisPlugin/InformationWidget.h>
#include <LumerisPlugin/Session.h>

#include <QLabel>
#include <QTimer>

#include <utility>

#include <gtest/gtest.h>

namespace {

using kv::client::InformationWidget;

TEST(LumerisPluginInformation, LocationAndBuildLines) {
  const struct {
    // Of the numbers tried, 0 and 1 count as local; 2, 7 and the negative one all read as distant.
    int location;
    const char* text;
  } locations[] = {{0, "Local"}, {1, "Local"}, {2, "Distant"}, {-1, "Distant"}, {7, "Distant"}};
  for (const auto& row : locations)
    EXPECT_EQ(InformationWidget::LocationText(row.location), row.text) << row.location;
  // A date-time is cut to its day, with or without the trailing Z. Text that is no date leaves
  // "Hull - " with nothing after the separator.
  const struct {
    const char* date;
    const char* line;
  } builds[] = {{"2026-03-04T10:20:30", "Hull - 2026-03-04"},
                {"2026-03-04T10:20:30Z", "Hull - 2026-03-04"},
                {"yesterday", "Hull - "},
                {"", "Hull - "}};
  for (const auto& row : builds)
    EXPECT_EQ(InformationWidget::BuildLine(QStringLiteral("Hull"), QString::fromUtf8(row.date)),
              row.line)
        << row.date;
}

TEST(LumerisPluginInformation, FilledOnceAndTheSessionFileFollows) {
  lumerisplugintest::StartedViewer started;
  ASSERT_TRUE(started.ok);
  InformationWidget dialog(&started.plugin->getApplication());
  // findChild() gives null for an unknown name, hence the null check in the icon loop before a
  // label is used.
  const auto value = [&](const char* name) {
    return dialog.findChild<QLabel*>(QString::fromLatin1(name));
  };
  EXPECT_EQ(value("username")->text(), QStringLiteral("n/a"));
  EXPECT_EQ(value("username")->textFormat(), Qt::PlainText);
  ASSERT_NE(value("label_10")->pixmap(), nullptr);
  EXPECT_FALSE(value("label_10")->pixmap()->isNull())
      << "the header logo is a picture of the resources";
  const std::pair<const char*, const char*> icons[] = {
      {"label", "Login"},
      {"label_6", "Teams"},
      {"label_2", "Directory address"},
      {"label_5", "Proxy address"},
      {"label_7", "Local or distant connection"},
      {"label_9", "Project name"},
      {"label_3", "Build name and generation date"},
      {"label_8", "Session file path"}};
  for (const auto& [name, toolTip] : icons) {
    ASSERT_NE(value(name), nullptr) << name;
    EXPECT_EQ(value(name)->toolTip(), QString::fromLatin1(toolTip)) << name;
    EXPECT_EQ(value(name)->size(), QSize(24, 24)) << name;
  }
  for (int opening = 0; opening < 2; ++opening) {
    // Armed before the opening, so that the dialog is closed 50 ms later without a user. The
    // second pass shows that reopening the same dialog leaves the same state.
    QTimer::singleShot(50, &dialog, &QDialog::reject);
    dialog.showInformation();
  }
  // The dialog is closed by now, so isVisible() would be false for any child; isVisibleTo() tells
  // whether the frame itself is hidden.
  EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("directoryFrame"))->isVisibleTo(&dialog))
      << "not connected";
  EXPECT_TRUE(dialog.findChild<QWidget*>(QStringLiteral("teamNameFrame"))
                  ->findChildren<QLabel*>()
                  .isEmpty());
  EXPECT_TRUE(value("localDistant")->text() == QStringLiteral("Local") ||
              value("localDistant")->text() == QStringLiteral("Distant"));
  EXPECT_TRUE(value("buildName")->text().contains(QStringLiteral(" - ")));
  EXPECT_EQ(value("sessionFilePath")->text(), QStringLiteral("n/a"));
  // Nothing reopens the dialog before the next check, so the label has to change through the
  // session alone.
  started.plugin->editSession()->setSessionFile(QStringLiteral("/tmp/review.oo"));
  EXPECT_EQ(value("sessionFilePath")->text(), QStringLiteral("/tmp/review.oo"))
      << "followed while closed";
}

} // namespace
