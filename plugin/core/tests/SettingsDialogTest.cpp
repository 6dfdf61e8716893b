// The options dialog over a started plug-in (the software engine is not
// made: the OpenGL one is the stored engine).
#include "ViewerWithHub.h"

#include <LumerisPlugin/AnnotationSettingsPanel.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/LocalBuildsCache.h>
#include <LumerisPlugin/SettingsDialog.h>

#include <KalControlCenter/KalControlCenter.h>
#include <qzGlView/qzComboBox.h>
#include <qzGlView/qzMessageBox.h>
#include <qzSceneGraph/qzAnnotationRendererInterface.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using lumerisplugintest::StartedViewer;

// Closes every message box that opens while it lives, keeping the texts.
struct MessageBoxes {
  // A modal box runs its own event loop inside the click that opened it, so the test cannot close
  // it by its next statement. The timer keeps firing in that inner loop and does it from there.
  MessageBoxes() {
    QObject::connect(&poll, &QTimer::timeout, [this] {
      auto* box = qobject_cast<qz::qzMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      auto* label = box->findChild<QLabel*>(QStringLiteral("messageLabel"));
      // A box without the label still adds an empty entry, so a check that texts is empty also
      // notices that box.
      texts << (label ? label->text() : QString());
      box->reject();
    });
    poll.start(5);
  }
  QTimer poll;
  QStringList texts;
};

struct OptionsDialog : StartedViewer {
  // When the start fails, ok stays false and dialog stays null, so each test asserts ok before it
  // touches the dialog.
  OptionsDialog() : StartedViewer(false, QVariantMap{{"engine", "deferred"}}) {
    if (!ok) return;
    // The keys as the viewer's start-up check leaves them.
    plugin->declareDefaultSettings();
    QString message;
    ok = kal::KalControlCenter::EnsureSettings(viewer.getSettings(), message);
    dialog = std::make_unique<kv::client::SettingsDialog>(&viewer);
    dialog->initializePanelWidgets();
  }
  // A missing widget is reported by its name and null is returned. ASSERT_NE cannot be used here
  // because it needs a function that returns void.
  template <class tWidget> tWidget* child(const char* name) const {
    auto* widget = dialog->findChild<tWidget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QPushButton* button(const char* name) const { return child<QPushButton>(name); }
  qz::qzComboBox* orientation() const { return child<qz::qzComboBox>("mComboBoxOrientationPolicy"); }
  QString stored(const char* key) { return viewer.getSettings().value(QString::fromLatin1(key)).toString(); }
  // Reads the running renderer and not the settings, so a test can tell a policy that was handed
  // over from one that was merely stored.
  std::int32_t rendererOrientation() const {
    return plugin->editKevraneDisplay()->getAnnotationRenderer()->editRendererSettings().mOrientationPolicy;
  }
  // A member of the derived struct, so it is destroyed before the viewer in the base that it
  // points to.
  std::unique_ptr<kv::client::SettingsDialog> dialog;
};

TEST(LumerisPluginOptions, PanelsHeadersAndTheFirstShownPanel) {
  OptionsDialog v;
  ASSERT_TRUE(v.ok);
  QStringList headers;
  for (kal::KalSettingsPanel* panel : v.dialog->getPanels()) headers << panel->getActionWidget()->text();
  EXPECT_EQ(headers, QStringList({"Display", "Export", "Annotation", "Cache"}));
  EXPECT_EQ(v.dialog->windowTitle(), "Options");
  EXPECT_TRUE(v.dialog->windowFlags() & Qt::FramelessWindowHint);
  v.dialog->show();
  const auto shown = [&v] {
    QStringList names;
    for (kal::KalSettingsPanel* panel : v.dialog->getPanels())
      if (panel->isVisibleTo(v.dialog.get())) names << panel->getPanelName();
    return names;
  };
  EXPECT_EQ(shown(), QStringList{"Display"});
  // The positions are those of the headers checked above: 3 is "Cache" and 1 is "Export". A new
  // page order changes what these clicks open.
  v.dialog->getPanels().at(3)->getActionWidget()->click();
  EXPECT_EQ(shown(), QStringList{"Cache"});
  v.dialog->getPanels().at(1)->getActionWidget()->click();
  EXPECT_EQ(shown(), QStringList{"Export"});
  v.dialog->hide();
}

TEST(LumerisPluginOptions, ApplyAndResetFollowTheValuesShown) {
  OptionsDialog v;
  ASSERT_TRUE(v.ok);
  // The constructor has already filled the pages, so a value written now is seen only after they
  // are filled again.
  v.viewer.getSettings().setValue("Annotation/orientationPolicy", "Billboard");
  v.dialog->initializePanelWidgets();
  v.dialog->onSettingsPanelChanged();
  QPushButton* apply = v.button("applyButton");
  QPushButton* reset = v.button("resetButton");
  // The export page writes its profiles as they are edited and always
  // reports changes: APPLY stays usable; the other pages follow their
  // values.
  const auto othersModified = [&v] {
    bool modified = false;
    for (kal::KalSettingsPanel* panel : v.dialog->getPanels())
      if (panel->getPanelName() != "Export") modified = modified || panel->hasModifications();
    return modified;
  };
  EXPECT_TRUE(apply->isEnabled());
  EXPECT_FALSE(othersModified());
  EXPECT_TRUE(reset->isEnabled());

  // Index 1 is "Billboard", the stored word, and index 2 is "Lock". Going to 2 and back to 1
  // leaves no modification, because the shown value is compared with the stored one and edits are
  // not remembered.
  v.orientation()->setCurrentIndex(2);
  EXPECT_TRUE(othersModified());
  v.orientation()->setCurrentIndex(1);
  EXPECT_FALSE(othersModified());
  EXPECT_TRUE(apply->isEnabled());

  // RESET shows the defaults and writes nothing; CANCEL brings the stored
  // values back.
  v.child<QSpinBox>("databaseSpinBox")->setValue(100);
  // The policy and the cache size sit on different pages, so both returning to their defaults (100
  // becomes 4096) shows that one click resets more than a single page.
  reset->click();
  EXPECT_EQ(v.orientation()->currentText(), "Automatic");
  EXPECT_EQ(v.child<QSpinBox>("databaseSpinBox")->value(), 4096);
  EXPECT_FALSE(reset->isEnabled());
  EXPECT_TRUE(apply->isEnabled());
  EXPECT_EQ(v.stored("Annotation/orientationPolicy"), "Billboard");
  v.button("cancelButton")->click();
  EXPECT_EQ(v.dialog->result(), QDialog::Rejected);
  EXPECT_EQ(v.orientation()->currentText(), "Billboard");

  // The close button is CANCEL.
  v.orientation()->setCurrentIndex(0);
  v.button("closeButton")->click();
  EXPECT_EQ(v.orientation()->currentText(), "Billboard");
  EXPECT_EQ(v.stored("Annotation/orientationPolicy"), "Billboard");
}

TEST(LumerisPluginOptions, OneRestartMessageForANewEngineNoneForTheOrientation) {
  OptionsDialog v;
  ASSERT_TRUE(v.ok);
  {
    // Each half of the test has its own collector, so the second one starts with no texts from the
    // first.
    MessageBoxes boxes;
    v.orientation()->setCurrentIndex(2);
    v.child<QSpinBox>("databaseSpinBox")->setValue(100);
    v.button("applyButton")->click();
    // The renderer has the policy before the dialog's caller runs again.
    EXPECT_EQ(v.rendererOrientation(), qz::qzAnnotationRendererInterface::AnnotationRenderSettings::ORIENTATION_LOCK);
    EXPECT_EQ(v.stored("Annotation/orientationPolicy"), "Lock");
    EXPECT_EQ(v.dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.texts.isEmpty());
    // The plug-in takes the stored settings once the dialog has finished:
    // the local builds get a fifth of the new cache size.
    ASSERT_NE(v.plugin->editBuildsCache(), nullptr);
    // This must stand before processEvents(): the new size arrives through the event loop, and the
    // old one still holds here. 100 / 5 = 20, and 20 * 1048576 = 20971520 bytes.
    EXPECT_NE(v.plugin->editBuildsCache()->getMaxSize(), 20971520u);
    QCoreApplication::processEvents();
    EXPECT_EQ(v.plugin->editBuildsCache()->getMaxSize(), 20971520u);
  }
  {
    MessageBoxes boxes;
    // The viewer was started with the "deferred" engine, so this choice is what calls for a
    // restart. Three values change, yet the list compared below has one entry, so a second box
    // would fail the test.
    v.button("softwareButton")->click();
    v.orientation()->setCurrentIndex(1);
    v.child<QSpinBox>("databaseSpinBox")->setValue(200);
    v.button("applyButton")->click();
    EXPECT_EQ(boxes.texts,
              QStringList{"You need to restart your application to turn settings modification effective."});
    // The collector rejects the box, and the values are stored all the same: the message informs
    // and does not ask.
    EXPECT_EQ(v.stored("engine"), "software");
    EXPECT_EQ(v.stored("DBCache/cacheSize"), "200");
  }
}

TEST(LumerisPluginOptions, ShownBeforeAnyBuildItEditsTheStoredSettings) {
  OptionsDialog v;
  ASSERT_TRUE(v.ok);
  v.viewer.getSettings().setValue("DBCache/cacheSize", 300);
  v.viewer.getSettings().setValue("Annotation/orientationPolicy", "Lock");
  // Must not be empty, or the comparison after applying could not tell a kept folder from one
  // overwritten by a blank page.
  const QString folder = v.stored("DBCache/cacheDirectory");
  ASSERT_FALSE(folder.isEmpty());
  // Nobody filled its pages: the options button before the first build.
  kv::client::SettingsDialog early(&v.viewer);
  // The test never calls initializePanelWidgets() on this dialog, so the values found below were
  // read because it was shown.
  early.show();
  // Only the export page, which writes its edits at once, reports changes.
  for (kal::KalSettingsPanel* panel : early.getPanels())
    EXPECT_EQ(panel->hasModifications(), panel->getPanelName() == "Export") << panel->getPanelName().toStdString();
  EXPECT_EQ(early.findChild<QPushButton*>(QStringLiteral("databaseButton"))->toolTip(), folder);
  EXPECT_EQ(early.findChild<QSpinBox*>(QStringLiteral("databaseSpinBox"))->value(), 300);
  EXPECT_EQ(early.findChild<qz::qzComboBox*>(QStringLiteral("mComboBoxOrientationPolicy"))->currentText(), "Lock");
  // What the pages showed before they read the settings is never written.
  MessageBoxes boxes;
  // Called by name, so the slot runs whatever state the button is in.
  QMetaObject::invokeMethod(&early, "on_applyButton_clicked");
  EXPECT_TRUE(boxes.texts.isEmpty());
  EXPECT_EQ(v.stored("DBCache/cacheDirectory"), folder);
  EXPECT_EQ(v.stored("DBCache/cacheSize"), "300");
  EXPECT_EQ(v.stored("Annotation/orientationPolicy"), "Lock");
}

TEST(LumerisPluginOptions, DestroyedByItsOwnerUnderTheRestartMessage) {
  OptionsDialog v;
  ASSERT_TRUE(v.ok);
  // Ownership leaves the fixture here, otherwise its unique_ptr would delete the dialog a second
  // time. The QPointer turns null by itself when the dialog is deleted.
  QPointer<kv::client::SettingsDialog> dialog = v.dialog.release();
  dialog->findChild<QPushButton*>(QStringLiteral("softwareButton"))->click();
  // The owner goes while the message waits, as the main widget may.
  QTimer poll;
  // The dialog is deleted while its own slot is still waiting on the stack, and only then is the
  // box closed. The slot must therefore return without touching the dialog's members, and the box
  // must not be a child of the dialog, since it is used after the delete.
  QObject::connect(&poll, &QTimer::timeout, [&dialog] {
    auto* box = qobject_cast<qz::qzMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    delete dialog.data();
    box->reject();
  });
  poll.start(5);
  // A direct call on the same thread, which comes back only when the box has been closed. By then
  // the dialog is gone.
  QMetaObject::invokeMethod(dialog.data(), "on_applyButton_clicked");
  EXPECT_TRUE(dialog.isNull());
  EXPECT_EQ(v.stored("engine"), "software");
}

TEST(LumerisPluginOptions, TheOptionsButtonRunsTheDialogOnTheStoredSettings) {
  // Uses the plain viewer, because the dialog under test is the one that the plug-in opens itself.
  StartedViewer v(false, QVariantMap{{"engine", "deferred"}, {"Annotation/orientationPolicy", "Billboard"}});
  ASSERT_TRUE(v.ok);
  auto* options = v.plugin->editKevraneWidget()->findChild<QPushButton*>(QStringLiteral("optionsButton"));
  ASSERT_NE(options, nullptr);
  QString shown;
  // Has to be queued before the click: click() does not return until the modal dialog closes, and
  // the timer fires inside that dialog's loop. This also keeps the reference to shown valid.
  QTimer::singleShot(0, [&shown] {
    auto* dialog = qobject_cast<kv::client::SettingsDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    shown = dialog->findChild<qz::qzComboBox*>(QStringLiteral("mComboBoxOrientationPolicy"))->currentText();
    dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
  });
  options->click();
  EXPECT_EQ(shown, "Billboard");
}

} // namespace
