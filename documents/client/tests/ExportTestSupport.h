#pragma once

// Export services with the plug-in's operations left empty (the plug-in,
// which renders and writes the files, is not a library these tests link),
// the three built-in builders over a bare settings page, a temporary
// application-data folder and settings file, and a driver of the save
// dialog.

#include <TaskCore/ExportProfilManager.h>
#include <TaskCore/ExportServicesInterface.h>
#include <TaskCore/ExportSettingsTabBuilderImpl.h>
#include <TaskCore/ExportSettingsTabInterface.h>
#include <TaskCore/GeometricProfilModel.h>
#include <TaskCore/ImageProfilModel.h>
#include <TaskCore/MetadataProfilModel.h>
#include <TaskCore/TaskInterface.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

namespace exporttest {

/// Qt settles the user settings folder at the first settings object of the
/// process, and its file dialogs write there from then on, some of it at
/// exit. Settled once, before an environment below moves XDG_CONFIG_HOME,
/// in a folder of the run's own; the exit handler that removes it is
/// registered before Qt's exit-time writers, so it runs after them.
inline void SettleSettingsFolder() {
  static const bool settled = [] {
    static std::string* folder = nullptr; // left to the exit handler
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "qztest-settings.XXXXXX").string();
    if (error || !mkdtemp(pattern.data())) return false;
    folder = new std::string(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*folder, ignored);
    });
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(pattern));
    { QSettings settle(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("qztest")); }
    if (wasSet)
      qputenv("XDG_CONFIG_HOME", before);
    else
      qunsetenv("XDG_CONFIG_HOME");
    return true;
  }();
  (void)settled;
}

/// An environment variable set for the lifetime of the object, then put
/// back as it was (unset when it was).
class ScopedVariable {
public:
  ScopedVariable(const char* name, const QByteArray& value)
      : mName(name), mWasSet(qEnvironmentVariableIsSet(name)), mBefore(qgetenv(name)) {
    qputenv(name, value);
  }
  ~ScopedVariable() {
    if (mWasSet)
      qputenv(mName, mBefore);
    else
      qunsetenv(mName);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
  const char* mName;
  bool mWasSet;
  QByteArray mBefore;
};

/// For services whose profiles are never loaded: nothing is ever written.
inline QSettings& UnusedSettings() {
  SettleSettingsFolder();
  static QSettings settings(QSettings::IniFormat, QSettings::UserScope, "qztest-unused");
  return settings;
}

class TestExportServices : public kv::client::ExportServicesInterface {
public:
  explicit TestExportServices(QSettings& settings = UnusedSettings())
      : ExportServicesInterface(settings) {}
  const kv::client::ExportProfilModelInterface* getCurrentGeometricProfil() override {
    return nullptr;
  }
  const kv::client::ExportProfilModelInterface* getCurrentMetadataProfil() override {
    return nullptr;
  }
  const kv::client::ExportProfilModelInterface* getCurrentImageProfil() override {
    return nullptr;
  }
  void exportItems(const std::vector<tExportItem>&, const kv::client::ExportProfilModelInterface*,
                   const kv::client::ExportProfilModelInterface*, bool, tFrameUpdaterCallback,
                   void*) override {}
  void exportImage(const tImageExportItem&, const kv::client::ExportProfilModelInterface*,
                   bool) override {}
  bool generateThumbnail(QPixmap&, float) override { return false; }
  bool installFrameUpdater() override { return false; }
  bool removeFrameUpdater() override { return false; }
  tFrameUpdaterCallback callback() const { return mFrameCallback; }
};

class BareTab : public kv::client::ExportSettingsTabInterface {
public:
  using ExportSettingsTabInterface::ExportSettingsTabInterface;
  void appendProfilModel(kv::client::ExportProfilModelInterface* profile) override {
    mProfilModels.push_back(profile);
  }
  void applyModification() override {}
  QString getTabButtonName() const override { return QStringLiteral("Bare"); }
};

/// Hands over the builders of geometry, image and metadata, in that order.
class BuiltInKinds : public kv::asset::TaskInterface {
public:
  BuiltInKinds() : TaskInterface(nullptr) {}
  void getExportProfilBuilders(tExportProfilBuilders& builders) const override {
    using namespace kv::client;
    builders.emplace_back(GeometricProfilModel::cProfilType,
                          new ExportSettingsTabBuilderImpl<BareTab, GeometricProfilModel>());
    builders.emplace_back(ImageProfilModel::cProfilType,
                          new ExportSettingsTabBuilderImpl<BareTab, ImageProfilModel>());
    builders.emplace_back(MetadataProfilModel::cProfilType,
                          new ExportSettingsTabBuilderImpl<BareTab, MetadataProfilModel>());
  }

protected:
  void onTaskActiveChanged(bool) override {}
};

/// Where the manager keeps the profiles file under an application-data
/// folder.
inline QString ProfilesPathIn(const QTemporaryDir& folder) {
  return folder.filePath(QStringLiteral("3DAvaviLumerisX64/profiles.json"));
}

/// XDG_CONFIG_HOME in a temporary folder (the application-data folder) and
/// the user settings in an INI file there.
struct ExportEnvironment {
  ExportEnvironment()
      : mSettled((SettleSettingsFolder(), true)), mConfigHome("XDG_CONFIG_HOME", mFolder.path().toUtf8()),
        mSettings(std::make_unique<QSettings>(mFolder.filePath("user.ini"), QSettings::IniFormat)) {}
  QString profilesPath() const { return ProfilesPathIn(mFolder); }

  bool mSettled;
  QTemporaryDir mFolder;
  ScopedVariable mConfigHome;
  std::unique_ptr<QSettings> mSettings;
};

/// Answers the next save dialog with `answer`, or cancels it when empty,
/// after handing the dialog to `inspect`. Looks at once, then every 10 ms,
/// and gives up after about 10 s.
constexpr int cDialogLooks = 1000;
inline void AnswerSaveDialog(const QString& answer,
                             std::function<void(QFileDialog&)> inspect = nullptr,
                             int triesLeft = cDialogLooks) {
  QTimer::singleShot(triesLeft == cDialogLooks ? 0 : 10, [answer, inspect, triesLeft] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      if (triesLeft > 0) AnswerSaveDialog(answer, inspect, triesLeft - 1);
      else ADD_FAILURE() << "no save dialog opened";
      return;
    }
    if (inspect) inspect(*dialog);
    if (answer.isEmpty()) {
      dialog->reject();
      return;
    }
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(answer);
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
  });
}

} // namespace exporttest
