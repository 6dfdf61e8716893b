// The common style sheet: it loads and parses, and it has a rule for every
// style class and object name the widgets of the system use.

#include <AppWidgetKit/AboutDialog.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QStringList sWarnings;

void catchMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type != QtDebugMsg) sWarnings << text;
}

QString styleSheet() {
  QFile file(":/css/css/lumeris.css");
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

/// The parse warnings Qt gives while widgets are polished with the sheet.
QStringList parseWarnings(const QString& sheet) {
  sWarnings.clear();
  QtMessageHandler previous = qInstallMessageHandler(catchMessages);
  qApp->setStyleSheet(sheet);
  {
    kv::client::AboutDialog dialog;
    dialog.show();
    QPushButton button("b");
    button.setProperty("class", "raisedButton");
    button.show();
    QApplication::processEvents();
  }
  qApp->setStyleSheet(QString());
  qInstallMessageHandler(previous);
  // Pictures that other libraries carry are not found here; only what
  // Qt could not read matters.
  return sWarnings.filter("parse");
}

} // namespace

TEST(StyleSheet, ParsesWhenInstalled) {
  const QString sheet = styleSheet();
  ASSERT_FALSE(sheet.isEmpty());
  EXPECT_EQ(parseWarnings(sheet), QStringList());
  // The catch works: a sheet cut in a rule is reported.
  EXPECT_FALSE(parseWarnings(sheet.left(sheet.indexOf(".raisedButton {") + 16)).isEmpty());
}

TEST(StyleSheet, EveryClassAndObjectNameHasARule) {
  const QString sheet = styleSheet();
  const char* classes[] = {"defaultBack", "blackBack", "sectionHeader", "sectionContainer", "sectionContent",
                           "popupEditor", "specialText", "textMedium", "textLeftAlign", "textRightAlign",
                           "textItalic", "textPrimary", "textSecondary", "textHint", "textError", "textButton",
                           "raisedButton", "iconButton", "tagButton", "fullTextTagButton", "colorButton",
                           "tinyColorButton", "microColorButton", "ghostColorButton", "removeColorButton",
                           "tabButton", "moreButton", "linkButton", "lineEditBorderless", "searchContainer",
                           "messageBox", "switch", "classicCheckbox", "qzComboBox", "borderlessComboBox",
                           "blueComboBox", "comboBoxItem", "comboBoxBuildError", "hLine", "vLine", "tabSeparator"};
  for (const char* name : classes)
    EXPECT_TRUE(sheet.contains(QRegularExpression(QStringLiteral("\\.%1[\\s,:\\[{]").arg(name)))) << name;
  const char* objects[] = {"ResizableWidget", "minimizeButton", "maximizeButton", "closeButton", "qzMessageBox",
                           "applicationLogo", "messageLabel", "additionalLabel", "titleLabel", "buttonsFrame",
                           "line", "line_2", "line_3", "line_4", "line_5", "location", "rotation", "scale"};
  for (const char* name : objects)
    EXPECT_TRUE(sheet.contains(QRegularExpression(QStringLiteral("#%1[\\s,:\\[{]").arg(name)))) << name;
  EXPECT_TRUE(sheet.contains("[qzhover=\"true\"]"));
  EXPECT_TRUE(sheet.contains("[isSelected=\"true\"]"));
}

TEST(StyleSheet, PicturesOfTheLibrary) {
  const struct {
    const char* path;
    QSize size;
  } pictures[] = {{":/icons/icons/local.png", {128, 128}}, {":/icons/icons/warning.png", {40, 40}},
                  {":/icons/icons/ufo.png", {160, 120}},   {":/logo/Logo/logo.png", {211, 167}},
                  {":/logo/Logo/miniLogo.png", {20, 20}}};
  for (const auto& picture : pictures) EXPECT_EQ(QImage(picture.path).size(), picture.size) << picture.path;
}

// Every picture the sheet names is drawn by this library, but for the
// window buttons and the spin and branch arrows, which each host
// application draws in its own look.
TEST(StyleSheet, EveryPictureItNamesIsCompiledIn) {
  const QString sheet = styleSheet();
  const QStringList hosts = {"window_minimize", "window_maximize", "window_restore", "window_close",
                             "arrow_up",        "arrow_down",      "arrow_right"};
  const QRegularExpression url(QStringLiteral("url\\(\\s*\"?(:/[^\")]+\\.png)\"?\\s*\\)"));
  int named = 0;
  for (auto match = url.globalMatch(sheet); match.hasNext();) {
    const QString path = match.next().captured(1);
    ++named;
    if (hosts.contains(QFileInfo(path).completeBaseName())) continue;
    EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
  }
  EXPECT_GT(named, 25);
}

// A class that aligns text reaches buttons too: only labels and line edits
// get it as their alignment property, which a button does not have.
TEST(StyleSheet, AligningClassesSuitButtonsLabelsAndLineEdits) {
  sWarnings.clear();
  QtMessageHandler previous = qInstallMessageHandler(catchMessages);
  qApp->setStyleSheet(styleSheet());
  for (const char* style : {"textMedium", "textLeftAlign", "textRightAlign"}) {
    QPushButton button("b");
    QLabel label("l");
    QLineEdit edit("e");
    for (QWidget* widget : std::initializer_list<QWidget*>{&button, &label, &edit}) {
      widget->setProperty("class", QString::fromLatin1(style));
      widget->show();
    }
    QApplication::processEvents();
    if (std::string(style) == "textMedium") EXPECT_EQ(label.alignment(), Qt::AlignCenter);
  }
  qApp->setStyleSheet(QString());
  qInstallMessageHandler(previous);
  EXPECT_EQ(sWarnings.filter("property").join("\n").toStdString(), "");
}
