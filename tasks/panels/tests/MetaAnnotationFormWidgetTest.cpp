/*
 * Builds annotation forms from small JavaScript form descriptions, fills them from a value map and
 * checks what the form reads back. The fixture supplies an in-memory settings store and a
 * customizer, and most tests go through its form() helper, which loads the script, creates the
 * widget and sets type "T" in that order. Text, number and choice items are checked through the
 * returned map. File items are driven through a real file dialog, answered by a timer while the
 * button click is still running.
 */
#include <LumerisTasks/FormItemWidget.h>
#include <LumerisTasks/MetaAnnotationCustomizer.h>
#include <LumerisTasks/MetaAnnotationFormWidget.h>

#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QDateTime>

#include <limits>
#include <memory>

namespace {

using kv::client::FormItemWidget;
using kv::client::MetaAnnotationCustomizer;
using kv::client::MetaAnnotationFormWidget;

/// A script whose one type "T" has the given form items (a JavaScript
/// array) and two pictures, "full" with data and "empty" without.
QString ScriptWithForm(const QString& items) {
  // The items text is spliced in verbatim as the body of a return statement, so it must be a valid
  // JavaScript expression. A syntax error there would spoil the whole script, not just the form.
  return "function getVersion() { return 1; }\n"
         "function getAnnotationType() { return ['T']; }\n"
         "function getRasterData() { return [{id: 'full', name: 'Full', extension: 'png',"
         " data: 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=='},"
         " {id: 'empty', name: 'Empty', extension: 'png', data: ''}]; }\n"
         "function getFormEditor(type) { return " +
         items +
         "; }\n"
         "function getInformationDisplay(type, json, json3d) { return {header: '', listContent: []}; }\n"
         "function onEvent(name, type, json, json3d, extra) { return [json, json3d]; }\n";
}

/// A settings format kept in memory that counts the writes reaching it.
int gSettingsWrites = 0;
// Global because QSettings::registerFormat() takes plain function pointers, which cannot capture a
// fixture. Holds the last map written and stands in for the contents of the settings file.
QSettings::SettingsMap gSettingsStore;
bool ReadCounted(QIODevice&, QSettings::SettingsMap& map) {
  map = gSettingsStore;
  return true;
}
// Replaces the whole store on each call, as QSettings passes the complete map and not just the
// changed keys.
bool WriteCounted(QIODevice&, const QSettings::SettingsMap& map) {
  ++gSettingsWrites;
  gSettingsStore = map;
  return true;
}

// Gives each test its own directory, settings object and customizer. Forms are given references to
// the last two, so they must be destroyed before the fixture; the tests keep them as locals for
// that reason.
class MetaAnnotationFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(mDir.isValid());
    // Static, so the format is registered once per process: Qt has only a small fixed number of
    // custom format slots, and SetUp() runs for every test.
    static const QSettings::Format format =
        QSettings::registerFormat("counted", &ReadCounted, &WriteCounted);
    // The store outlives a test, so a folder remembered by one would otherwise show up in the
    // next. The write counter is not reset, hence tests must compare it with an earlier reading
    // and not with zero.
    gSettingsStore.clear();
    mSettings = std::make_unique<QSettings>(mDir.filePath("settings.counted"), format);
  }
  /// A form of type "T" with those items, filled from the values.
  std::unique_ptr<MetaAnnotationFormWidget> form(const QString& items, const QVariantMap& values) {
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(mCustomizer.initializeScriptCustomizer(ScriptWithForm(items)));
    auto widget = std::make_unique<MetaAnnotationFormWidget>(*mSettings, &mCustomizer);
    widget->setMetaAnnotationType("T", values);
    return widget;
  }

  // Declared before mSettings so that it is destroyed after it: QSettings may still write pending
  // changes to its file in its destructor.
  QTemporaryDir mDir;
  std::unique_ptr<QSettings> mSettings;
  MetaAnnotationCustomizer mCustomizer;
};

TEST_F(MetaAnnotationFormTest, GenericAnnotationReadsBackTitleAndComments) {
  // No script is loaded here, so the generic type has to work with a customizer that was never
  // initialised.
  MetaAnnotationFormWidget widget(*mSettings, &mCustomizer);
  widget.setMetaAnnotationType(MetaAnnotationCustomizer::sGenericAnnotationType,
                               {{"title", "Valve"}, {"comments", "leaks\nsometimes"}});
  EXPECT_EQ(widget.getMetaAnnotationType(), MetaAnnotationCustomizer::sGenericAnnotationType);
  EXPECT_EQ(widget.getMetaAnnotationJsonContent(),
            (QVariantMap{{"title", "Valve"}, {"comments", "leaks\nsometimes"}}));
  EXPECT_EQ(widget.findChildren<FormItemWidget*>().size(), 2);

  QSignalSpy accepted(&widget, &MetaAnnotationFormWidget::accepted);
  QSignalSpy rejected(&widget, &MetaAnnotationFormWidget::rejected);
  // Shown first, so that the later isVisible() check proves that cancelling closed the form; a
  // widget never shown would pass it anyway.
  widget.show();
  widget.findChild<QPushButton*>("cancelButton")->click();
  EXPECT_EQ(accepted.count(), 0);
  EXPECT_EQ(rejected.count(), 1);
  EXPECT_FALSE(widget.isVisible());
  EXPECT_EQ(widget.getMetaAnnotationJsonContent().value("title"), "Valve");
}

TEST_F(MetaAnnotationFormTest, ValuesReadBackByItemType) {
  struct Case {
    const char* name;
    QString items;
    QVariantMap values;
    QVariantMap expected;
  };
  // Each row gives the script's items, the values put in and the map expected back. For example,
  // range [0, 2] with 5.0 reads back 2.0, while range [5] has no upper bound and leaves 4000
  // alone. In the empty picture row, "two" is third in the script but follows an entry without
  // data, so a selection that confused script positions with shown positions would read back
  // something else.
  const std::vector<Case> cases = {
      {"later item of a target wins",
       "[{label: 'A', type: 'string', target: 'x'}, {label: 'B', type: 'int', target: 'x',"
       " range: [0, 10]}]",
       {{"x", 7}},
       {{"x", 7}}},
      {"unmatched enum shows its first entry",
       "[{label: 'E', type: 'enum', target: 'e', 'enum': [{type: 'text', value: 'one'},"
       " {type: 'text', value: 'two'}]}]",
       {{"e", "three"}},
       {{"e", "one"}}},
      {"empty picture before the matching text",
       "[{label: 'E', type: 'enum', target: 'e', 'enum': [{type: 'raster', value: 'empty'},"
       " {type: 'text', value: 'one'}, {type: 'text', value: 'two'}]}]",
       {{"e", "two"}},
       {{"e", "two"}}},
      {"missing range keeps every value",
       "[{label: 'I', type: 'int', target: 'i'}, {label: 'D', type: 'double', target: 'd'}]",
       {{"i", -123456}, {"d", 1.0e9}},
       {{"i", -123456}, {"d", 1.0e9}}},
      {"short range keeps every value",
       "[{label: 'I', type: 'int', target: 'i', range: [5]}]",
       {{"i", 4000}},
       {{"i", 4000}}},
      {"range bounds the value",
       "[{label: 'D', type: 'double', target: 'd', range: [0, 2]}]",
       {{"d", 5.0}},
       {{"d", 2.0}}},
      {"url without scheme reads back empty",
       "[{label: 'U', type: 'url', target: 'u'}]",
       {{"u", "example.org/plan"}},
       {{"u", ""}}},
      {"url with scheme reads back as typed",
       "[{label: 'U', type: 'url', target: 'u'}]",
       {{"u", "https://example.org/plan"}},
       {{"u", "https://example.org/plan"}}},
      {"bool and static",
       "[{label: 'B', type: 'bool', target: 'b'}, {label: 'S', type: 'static', target: 's'}]",
       {{"b", true}, {"s", "fixed"}},
       {{"b", true}, {"s", "fixed"}}},
      {"unknown type reads back invalid",
       "[{label: 'Q', type: 'colour', target: 'q'}]",
       {{"q", "red"}},
       {{"q", QVariant()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto widget = form(c.items, c.values);
    const QVariantMap content = widget->getMetaAnnotationJsonContent();
    // Keys are compared first because value() on an absent key also gives an invalid QVariant.
    // Without this, the unknown type row would pass even if "q" were missing from the result.
    ASSERT_EQ(content.keys(), c.expected.keys());
    for (const QString& key : c.expected.keys()) {
      const QVariant& want = c.expected.value(key);
      const QVariant got = content.value(key);
      // The expected value's type picks the comparison; doubles are allowed a few units in the
      // last place.
      if (want.type() == QVariant::Double) {
        EXPECT_DOUBLE_EQ(got.toDouble(), want.toDouble()) << key.toStdString();
      } else {
        EXPECT_EQ(got, want) << key.toStdString();
      }
    }
  }
}

TEST_F(MetaAnnotationFormTest, PictureChoicesAndMissingValuesAreLogged) {
  // Must exist before the form is made, since both messages are logged while the form is built and
  // filled.
  qztest::LogCapture log;
  auto widget = form("[{label: 'E', type: 'enum', target: 'e', 'enum': [{type: 'raster', value: 'empty'},"
                     " {type: 'raster', value: 'full'}]}]",
                     {});
  EXPECT_TRUE(log.has(qz::WARNING, "", "Missing raster data in metaAnnotation customizer"));
  EXPECT_TRUE(log.has(qz::DEBUG, "script", "Unable to get value for attribute e in the json"));
  const QString fullId = mCustomizer.getRasterDataByUserId("full").internalId;
  // An empty id would equal the empty string of a missing value, and the comparison below would
  // then prove nothing. With no value for "e", the form falls to "full", although "empty" is
  // listed first, and reads back the internal id, not the script's own id.
  ASSERT_FALSE(fullId.isEmpty());
  EXPECT_EQ(widget->getMetaAnnotationJsonContent().value("e").toString(), fullId);
}

TEST_F(MetaAnnotationFormTest, UrlErrorLabelFollowsTheText) {
  auto widget = form("[{label: 'U', type: 'url', target: 'u'}]", {{"u", "nothing"}});
  auto* label = widget->findChild<QLabel*>("labelError");
  auto* edit = widget->findChild<FormItemWidget*>()->findChild<QLineEdit*>();
  ASSERT_TRUE(label && edit);
  EXPECT_EQ(label->text(), "Invalid url");
  // isHidden() reads the label's own flag. The form is never shown here, so isVisible() would be
  // false whatever the label's state.
  EXPECT_TRUE(label->isHidden());  // only edits show it
  edit->setText("still nothing");
  EXPECT_FALSE(label->isHidden());
  edit->setText("mailto:someone@example.org");
  EXPECT_TRUE(label->isHidden());
  EXPECT_EQ(widget->getMetaAnnotationJsonContent().value("u"), "mailto:someone@example.org");
}

/// Answers every file dialog shown while it lives with the path, or
/// cancels it when the path is empty; it retries until the dialog closes.
std::unique_ptr<QTimer> AnswerFileDialog(const QString& path) {
  // The timer has to be running before the dialog opens: a modal dialog runs its own event loop
  // inside the click, and only something fired from that loop can answer it. It repeats, so a tick
  // that comes before the dialog is visible does no harm.
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(10);
  QObject::connect(timer.get(), &QTimer::timeout, [path] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(widget);
      // Closed dialogs can remain among the top-level widgets, so hidden ones are passed over.
      if (!dialog || !dialog->isVisible()) continue;
      if (path.isEmpty()) {
        QMetaObject::invokeMethod(dialog, "reject");
        continue;
      }
      // selectFile() leaves the name field alone once it has the focus, so
      // the path is typed into the field itself (no field: cancelled, and
      // the test sees nothing chosen).
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (name) name->setText(path);
      // Called by name because QFileDialog::accept() is protected. If the dialog does not accept
      // the path it stays open, and the next tick tries again.
      QMetaObject::invokeMethod(dialog, name ? "accept" : "reject");
    }
  });
  timer->start();
  return timer;
}

/// Clicks the button while the next file dialog is answered.
void ChooseFile(QPushButton* button, const QString& path) {
  // Held in a local so that the timer lives through the whole click and stops when this function
  // returns; a dialog still open by then would get no answer.
  const std::unique_ptr<QTimer> answer = AnswerFileDialog(path);
  button->click();
}

TEST_F(MetaAnnotationFormTest, FileItemReadsTheChosenFileAndRemembersItsFolder) {
  QDir(mDir.path()).mkpath("a");
  const QString plan = mDir.filePath("a/plan.rev.pdf");
  const QString other = mDir.filePath("a/other.txt");
  for (const QString& path : {plan, other}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF");
  }
  // Starts at the parent of "a", so the folder check after the first choice can only pass if the
  // choice updated the setting.
  mSettings->setValue("LastAnnotationFolder", mDir.path());
  // The starting value has a name but empty data, and the button still offers "Browse..." as if no
  // file were set.
  auto widget = form("[{label: 'F', type: 'file', target: 'f'}]",
                     {{"f", QVariantMap{{"data", ""}, {"fileName", "x"}, {"ext", "y"}}}});
  auto* button = widget->findChild<FormItemWidget*>()->findChild<QPushButton*>();
  ASSERT_TRUE(button);
  EXPECT_EQ(button->text(), "Browse...");

  ChooseFile(button, plan);
  EXPECT_EQ(button->text(), "plan.rev.pdf");
  const QVariantMap raw = widget->getMetaAnnotationJsonContent().value("f").toMap();
  // The name is split at its first dot: "plan.rev.pdf" gives "plan" and "rev.pdf", not "plan.rev"
  // and "pdf".
  EXPECT_EQ(raw.value("fileName"), "plan");
  EXPECT_EQ(raw.value("ext"), "rev.pdf");
  EXPECT_EQ(QByteArray::fromBase64(raw.value("data").toByteArray()), "%PDF");
  EXPECT_EQ(mSettings->value("LastAnnotationFolder").toString(), mDir.filePath("a"));

  // Same folder again: nothing is written.
  mSettings->sync();
  // Read after sync(), which flushes the folder change of the first choice; otherwise that write
  // would be counted against the second one. The later sync() forces out any new change, so an
  // equal count means none was made.
  const int writes = gSettingsWrites;
  ChooseFile(button, other);
  EXPECT_EQ(button->text(), "other.txt");
  mSettings->sync();
  EXPECT_EQ(gSettingsWrites, writes);

  // Cancelling keeps the file.
  ChooseFile(button, QString());
  EXPECT_EQ(button->text(), "other.txt");
}

TEST_F(MetaAnnotationFormTest, FileTooLargeForBase64IsRefused) {
  // A sparse file: its size is past the limit, its blocks are not written.
  const QString huge = mDir.filePath("huge.bin");
  {
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over the limit, the smallest size that must be refused.
    ASSERT_TRUE(file.resize(FormItemWidget::cMaxFileBytes + 1));
  }
  auto widget = form("[{label: 'F', type: 'file', target: 'f'}]", {});
  auto* button = widget->findChild<FormItemWidget*>()->findChild<QPushButton*>();
  ChooseFile(button, huge);
  EXPECT_EQ(button->text(), "Browse...");
  EXPECT_FALSE(mSettings->contains("LastAnnotationFolder"));
  // Covers both an absent key and a present key without a value. The folder is not remembered
  // either, so a refused file leaves no trace in the form or the settings.
  EXPECT_FALSE(widget->getMetaAnnotationJsonContent().value("f").isValid());
}

TEST_F(MetaAnnotationFormTest, FileWithoutTrustedSizeIsRefused) {
  // A device that never ends and a kernel file that reports no size.
  for (const QString path : {"/dev/zero", "/proc/self/status"}) {
    SCOPED_TRACE(path.toStdString());
    // A new form for each path, so "Browse..." cannot be left over from the previous round; the
    // settings are shared and must stay without a folder throughout.
    auto widget = form("[{label: 'F', type: 'file', target: 'f'}]", {});
    auto* button = widget->findChild<FormItemWidget*>()->findChild<QPushButton*>();
    ChooseFile(button, path);
    EXPECT_EQ(button->text(), "Browse...");
    EXPECT_FALSE(mSettings->contains("LastAnnotationFolder"));
  }
}

} // namespace
