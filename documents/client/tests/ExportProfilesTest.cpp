/*
 * Checks how export formats are registered, how profiles are stored, compared and imported from
 * older settings, how a command template becomes a runnable command, and which paths the save
 * dialog returns. The registry tests build a service over a temporary settings file and read
 * refusals back through a log capture. The profile tests feed variant maps to the geometry, image
 * and metadata models, with Stored giving a minimal map and OldSettings the older encoded form.
 * The dialog tests go the whole way: a profile is written to disk, the manager loads it, and a
 * timer answers the blocking dialog.
 */
#include "ExportManagerFixture.h"
#include "TestHost.h"
#include "QueryTestSupport.h"
#include "QzLogCapture.h"

#include <qzSystem/qzProcess.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <functional>

namespace {

using kv::client::ExportProfilModelInterface;
using kv::client::ExportServicesInterface;
using kv::client::GeometricProfilModel;
using kv::client::ImageProfilModel;
using kv::client::MetadataProfilModel;
using kv::client::SuffixesAndDescription;
using exporttest::AnswerSaveDialog;

// Leaves out the kind-specific keys, so a model read from it shows its defaults for them. The
// fixed name "p" turns up again in the dialog's filter text, "p (*.fbx)".
QVariantMap Stored(int version, const QString& type, const QString& format) {
  return {{"version", version}, {"type", type}, {"formatname", format}, {"name", "p"}};
}

TEST(ExportFormatRegistry, RegistersTheBuiltInFormatsInOrderWithTheirTexts) {
  exporttest::ExportEnvironment environment;
  exporttest::TestExportServices services(*environment.mSettings);
  // The comparison is exact in content and order, so a new built-in format has to be entered here
  // at its place. The ids stand in byte order: "STEP+JT" before "STEP+WRL", and "JSON" before the
  // longer "JSON_AllMetadata".
  const QByteArrayList expected = {
      "Format_3D_FBX",         "Format_3D_GLTF",           "Format_3D_JT",
      "Format_3D_OBJ",         "Format_3D_STEP+JT",        "Format_3D_STEP+WRL",
      "Format_3D_WRL",         "Format_3D_WRL+WRL",        "Format_3D_WRZ+WRZ",
      "Format_Image_JPEG",     "Format_Image_PNG",         "Format_Image_TIFF",
      "Format_Metadata_CSV",   "Format_Metadata_CSVFR",    "Format_Metadata_JSON",
      "Format_Metadata_JSON_AllMetadata", "Format_Metadata_XML"};
  QByteArrayList ids;
  for (const auto& entry : services.getRegisteredFormats()) ids << entry.first;
  EXPECT_EQ(ids, expected);

  // The flag picks the long text when true and the short one when false.
  EXPECT_EQ(services.getExtensionDescription("Format_3D_WRL", true),
            "VRML Web3D Virtual Reality Modeling Language 97 (ISO/IEC 14772-1:1997)");
  EXPECT_EQ(services.getExtensionDescription("Format_3D_WRL", false),
            "VRML Virtual Reality Modeling Language 97");
  EXPECT_EQ(services.getExtensionDescription("Format_3D_GLTF", false), "glTF v2");
  EXPECT_EQ(services.getExtensionFileSuffixes("Format_3D_WRL"),
            QStringList({"wrl", "wrz", "vrml"}));
  EXPECT_EQ(services.getSuffixesAndDescription("Format_Metadata_CSVFR").mOptions,
            QVariantMap({{"csvfr", true}}));
  EXPECT_TRUE(services.getExtensionDescription("Format_Unknown", true).isEmpty());
}

TEST(ExportFormatRegistry, UnknownAndDoubleRegistrationsAreReported) {
  exporttest::ExportEnvironment environment;
  exporttest::TestExportServices services(*environment.mSettings);
  qztest::LogCapture log;
  // An unknown id yields a list holding "error", not an empty list, whereas its description is
  // empty. A caller testing the suffixes for emptiness would take the id for a known one.
  EXPECT_EQ(services.getExtensionFileSuffixes("Format_X"), QStringList({"error"}));
  EXPECT_EQ(log.count("Unknown export format Format_X"), 1);

  EXPECT_FALSE(services.registerFileExtension(
      SuffixesAndDescription("Format_3D_OBJ", {"x"}, "short", "long", {})));
  EXPECT_EQ(log.count("Try to add file extension already registered Format_3D_OBJ"), 1);
  // The refused registration must not overwrite the entry: the suffix is still "obj", not the "x"
  // offered above.
  EXPECT_EQ(services.getExtensionFileSuffixes("Format_3D_OBJ"), QStringList({"obj"}));

  EXPECT_TRUE(services.registerFileExtension(
      SuffixesAndDescription("Format_Own", {"own"}, "short", "long", {})));
  EXPECT_TRUE(services.unregisterFileExtension("Format_Own"));
  EXPECT_FALSE(services.unregisterFileExtension("Format_Own"));
  EXPECT_EQ(log.count("Try to remove file extension already unregistered."), 1);
}

// The two callbacks return different values, so they are not identical code that a linker may fold
// into one address. The test below tells them apart by address.
bool FrameA(bool, bool, void*, bool&) { return true; }
bool FrameB(bool, bool, void*, bool&) { return false; }

TEST(ExportFormatRegistry, ValidFileNamesAndFrameCallback) {
  // Each forbidden character becomes one underscore, so the length is kept: the seven in the next
  // case give seven underscores before "ok". An empty name returns the fallback as it is, slash
  // included.
  EXPECT_EQ(ExportServicesInterface::BuildValidFilename("a/b:c?", "f"), "a_b_c_");
  EXPECT_EQ(ExportServicesInterface::BuildValidFilename("\\*\"<>|^ok", "f"), "_______ok");
  EXPECT_EQ(ExportServicesInterface::BuildValidFilename("", "fallback/x"), "fallback/x");

  exporttest::ExportEnvironment environment;
  exporttest::TestExportServices services(*environment.mSettings);
  services.installFrameUpdaterCallback(&FrameA, nullptr);
  // Removal takes effect only for the callback that is installed, so a party that has been
  // replaced cannot remove its successor's.
  services.removeFrameUpdaterCallback(&FrameB);
  EXPECT_EQ(services.callback(), &FrameA);
  services.removeFrameUpdaterCallback(&FrameA);
  EXPECT_EQ(services.callback(), nullptr);
}

TEST(ExportFileNames, EachPathStandsInForTheOther) {
  // The requested path comes first, although it is the second field.
  ExportServicesInterface::ExportFileNames names("/requested", "/export");
  EXPECT_EQ(names.getFilePathToExport(), "/export");
  EXPECT_EQ(names.getFilePathRequestedByUser(), "/requested");
  // With the export path emptied, its getter answers with the requested path instead.
  names.setFilePathToExport(QString());
  EXPECT_EQ(names.getFilePathToExport(), "/requested");
  names.clear();
  EXPECT_FALSE(names.isValid());
  names.setFilePathToExport("/only");
  EXPECT_EQ(names.getFilePathRequestedByUser(), "/only");
  // Validity looks at the stored fields, not at what the getters return: both getters answer
  // "/only" here, yet the pair is not valid. Code that needs two real paths has to ask isValid.
  EXPECT_FALSE(names.isValid());
}

TEST(ExportProfiles, StoredFormVersionsAndOldFormatIds) {
  qztest::LogCapture log;
  GeometricProfilModel profile;
  // Version 2 is refused while 0 and 1 are accepted below. The two maps after it lack one
  // mandatory field each, and the log names the field that is missing.
  EXPECT_FALSE(profile.fromQVariantMap(Stored(2, "geometry", "Format_3D_OBJ")));
  EXPECT_EQ(log.count("Export profile, invalid version"), 1);
  EXPECT_FALSE(profile.fromQVariantMap({{"type", "geometry"}}));
  EXPECT_EQ(log.count("Export profile, missing version field"), 1);
  EXPECT_FALSE(profile.fromQVariantMap({{"version", 1}}));
  EXPECT_EQ(log.count("Export profile, missing type field"), 1);

  // The renaming of old ids depends on the version: 0 keeps "Format_3D_VRML", 1 turns it into
  // "Format_3D_WRL". In the combined id the first part alone changes, from "VRML+WRL" to
  // "WRL+WRL".
  ASSERT_TRUE(profile.fromQVariantMap(Stored(0, "geometry", "Format_3D_VRML")));
  EXPECT_EQ(profile.getFormatName(), "Format_3D_VRML");
  ASSERT_TRUE(profile.fromQVariantMap(Stored(1, "geometry", "Format_3D_VRML")));
  EXPECT_EQ(profile.getFormatName(), "Format_3D_WRL");
  ASSERT_TRUE(profile.fromQVariantMap(Stored(1, "geometry", "Format_3D_VRML+WRL")));
  EXPECT_EQ(profile.getFormatName(), "Format_3D_WRL+WRL");
}

TEST(ExportProfiles, VersionsBeyondTheIntegerRangeAreRefused) {
  // Stored numbers arrive as doubles; a version too large for an int must
  // not wrap round into an accepted one.
  qztest::LogCapture log;
  GeometricProfilModel profile;
  // 4294967297 is 2^32 + 1 and would wrap to 1, an accepted version. 3e9 would wrap to
  // -1294967296, and negative versions are accepted too, so the range check has to come before the
  // conversion to int.
  for (const double version : {3e9, 4294967297.0, 1e20, 1e300}) {
    SCOPED_TRACE(version);
    EXPECT_FALSE(profile.fromQVariantMap(
        {{"version", version}, {"type", "geometry"}, {"formatname", "Format_3D_OBJ"}}));
  }
  EXPECT_EQ(log.count("Export profile, invalid version"), 4);
  // There is no lower bound: even -1e20, far below the int range, is accepted. These maps also
  // show that a missing format name is no reason for refusal.
  for (const double version : {1.0, 0.0, -1.0, -1e20}) {
    SCOPED_TRACE(version);
    EXPECT_TRUE(profile.fromQVariantMap({{"version", version}, {"type", "geometry"}}));
  }
}

TEST(ExportProfiles, RoundTripsEveryKind) {
  GeometricProfilModel geometry;
  geometry.setProfileName("g");
  // 0.25 is exact in binary, so the trip through the stored map cannot lose precision and the
  // comparison can be strict.
  geometry.setSimplification(0.25f);
  geometry.setNodeNaming(2);
  geometry.setCommandLineTemplate("conv %s");
  GeometricProfilModel geometryBack;
  ASSERT_TRUE(geometryBack.fromQVariantMap(geometry.toQVariantMap()));
  EXPECT_FALSE(geometry.areDifferent(geometryBack));

  ImageProfilModel image;
  image.setWidth(640);
  image.setBackgroundColor(QColor(10, 20, 30, 40));
  image.setConstraint(5);
  const QVariantMap stored = image.toQVariantMap();
  // The stored colour puts alpha first: 40, 10, 20, 30 in hexadecimal are 28, 0a, 14, 1e. Dropping
  // alpha would make the colour opaque on loading.
  EXPECT_EQ(stored.value("backgroundColor").toString(), "#280a141e");
  ImageProfilModel imageBack;
  ASSERT_TRUE(imageBack.fromQVariantMap(stored));
  EXPECT_FALSE(image.areDifferent(imageBack));

  // Missing keys take the stored-form defaults, not the constructor's.
  ImageProfilModel sparse;
  ASSERT_TRUE(sparse.fromQVariantMap(Stored(1, "image", "Format_Image_PNG")));
  EXPECT_FALSE(sparse.getHighQuality());
  EXPECT_EQ(sparse.getConstraint(), 0);
  EXPECT_EQ(sparse.getWidth(), 1920);
  EXPECT_EQ(sparse.getBackgroundColor(), QColor(Qt::gray));
  EXPECT_TRUE(sparse.getOverrideBackground());

  ImageProfilModel named;
  ASSERT_TRUE(named.fromQVariantMap(
      {{"version", 1}, {"type", "image"}, {"backgroundColor", "#102030"}}));
  // Six digits carry no alpha, so the colour reads as fully opaque.
  EXPECT_EQ(named.getBackgroundColor(), QColor(0x10, 0x20, 0x30));
}

// The older settings hold a profile as compact JSON in Base64, under one key for each kind.
QByteArray OldSettings(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64();
}

TEST(ExportProfiles, SimplificationsBeyondTheFloatRangeReadAsZero) {
  // Such a value would become infinity, which the profiles file cannot hold:
  // it would be saved as null and load back as another value.
  exporttest::ExportEnvironment environment;
  // The largest finite float is about 3.4028e38, so 3.5e38 lies just beyond it and 3.0e38, tried
  // after the loop, still fits.
  for (const double stored : {1e300, -1e300, 3.5e38}) {
    SCOPED_TRACE(stored);
    GeometricProfilModel profile;
    ASSERT_TRUE(profile.fromQVariantMap(
        {{"version", 1}, {"type", "geometry"}, {"simplification", stored}}));
    EXPECT_EQ(profile.getSimplification(), 0.0f);
    // The same value now takes the second way in, the import of older settings, which needs the
    // range check as much as the stored map does.
    environment.mSettings->setValue("Export/geometric", OldSettings({{"simplification", stored}}));
    GeometricProfilModel imported;
    imported.initializeWithSettings(*environment.mSettings);
    EXPECT_EQ(imported.getSimplification(), 0.0f);
  }
  GeometricProfilModel largest;
  ASSERT_TRUE(largest.fromQVariantMap(
      {{"version", 1}, {"type", "geometry"}, {"simplification", 3.0e38}}));
  EXPECT_FLOAT_EQ(largest.getSimplification(), 3.0e38f);
}

TEST(ExportProfiles, AreDifferentAcrossKindsAndFields) {
  GeometricProfilModel geometry;
  ImageProfilModel image;
  MetadataProfilModel metadata;
  // Across kinds the answer depends on which side is asked: geometry reports a difference, image
  // and metadata report none. A false result therefore does not prove that both profiles are of
  // one kind.
  EXPECT_TRUE(geometry.areDifferent(static_cast<const ExportProfilModelInterface&>(image)));
  EXPECT_FALSE(image.areDifferent(static_cast<const ExportProfilModelInterface&>(geometry)));
  EXPECT_FALSE(metadata.areDifferent(static_cast<const ExportProfilModelInterface&>(image)));

  ImageProfilModel readOnly;
  readOnly.setReadOnly(true);
  // The read-only flag takes no part in the comparison, so toggling it alone does not count as a
  // change. The height does.
  EXPECT_FALSE(image.areDifferent(readOnly));
  readOnly.setHeight(1);
  EXPECT_TRUE(image.areDifferent(readOnly));

  GeometricProfilModel nan;
  nan.setSimplification(std::nanf(""));
  // NaN compares unequal to itself, so a profile holding it differs even from the same object.
  EXPECT_TRUE(nan.areDifferent(nan));

  geometry.setProfileName("named");
  geometry.setCommandLineTemplate("x");
  geometry.setReadOnly(true);
  geometry.reset();
  EXPECT_TRUE(geometry.getProfilName().isEmpty());
  EXPECT_FALSE(geometry.getReadOnly());
  EXPECT_FALSE(geometry.areDifferent(GeometricProfilModel()));
}

TEST(ExportProfiles, FinalCommandLineSubstitutesInOnePass) {
  struct Case {
    const char* commandLine;
    const char* requested;
    const char* exported;
    const char* expected;
  };
  // %s stands for the requested path and %o for the exported one, each put in quotes. The third
  // and fourth rows need a single pass: replacing %s first and then searching again for %o would
  // also hit the "%o" inside "/odd%o/a" and break that path. A lone % and the capital %S stay as
  // they are.
  const Case cases[] = {
      {"prog %o %s", "/my dir/a.pdf", "/tmp dir/out.fbx", "prog \"/tmp dir/out.fbx\" \"/my dir/a.pdf\""},
      {"cp %s %s", "/a", "/b", "cp \"/a\" \"/a\""},
      {"conv %s %o", "/odd%o/a", "/x", "conv \"/odd%o/a\" \"/x\""},
      {"conv %o %s", "/r", "/odd%s", "conv \"/odd%s\" \"/r\""},
      {"plain", "/a", "/b", "plain"},
      {"100% %S", "/a", "/b", "100% %S"},
  };
  for (const Case& test : cases) {
    MetadataProfilModel profile;
    profile.setCommandLineTemplate(test.commandLine);
    EXPECT_EQ(profile.getFinalCommandLine(test.requested, test.exported), test.expected)
        << test.commandLine;
  }
}

TEST(ExportProfiles, FinalCommandKeepsEachPathOneArgument) {
  MetadataProfilModel profile;
  // The quotes group the program's path and are then dropped. The placeholder in "--out=%s" is
  // only part of an argument, so substitution has to work inside one as well.
  profile.setCommandLineTemplate("\"/opt/my tool\" -i %o --out=%s");
  std::string program;
  std::vector<std::string> arguments;
  // The template is split before the paths go in. The blanks, quotes and "%o" in the requested
  // path therefore neither start a new argument nor get replaced.
  ASSERT_TRUE(profile.getFinalCommand("/a \"b\" $(rm x)/%o", "/tmp/o ut", program, arguments));
  EXPECT_EQ(program, "/opt/my tool");
  EXPECT_EQ(arguments, (std::vector<std::string>{"-i", "/tmp/o ut", "--out=/a \"b\" $(rm x)/%o"}));

  profile.setCommandLineTemplate("");
  EXPECT_FALSE(profile.getFinalCommand("/a", "/b", program, arguments));
  // A failed call also clears the program, which still held "/opt/my tool" from the call before.
  EXPECT_TRUE(program.empty());
}

TEST(ExportProfiles, FinalCommandRunsWithoutAShell) {
  QTemporaryDir folder;
  const QString script = folder.filePath("record.sh");
  QFile file(script);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The script writes each argument on a line of its own into "args" beside itself, so a path
  // split in two would show as an extra line.
  file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n");
  // Closing flushes the text and must come before the run, as Linux refuses to execute a file that
  // is still open for writing.
  file.close();
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  MetadataProfilModel profile;
  profile.setCommandLineTemplate("\"" + script + "\" %o %s");
  // In a shell the quote would end the quoted path and $(touch ran) would run, leaving a file
  // named "ran". Its absence is checked at the end.
  const QString hostile = folder.filePath("a\" $(touch ran) b");
  std::string program;
  std::vector<std::string> arguments;
  ASSERT_TRUE(profile.getFinalCommand(hostile, "/out put", program, arguments));
  ASSERT_EQ(qz::qzProcess::ExecUtf8(program, arguments, folder.path().toStdString(), false, 10000,
                                    nullptr),
            0);
  QFile recorded(folder.filePath("args"));
  ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(recorded.readAll()), "/out put\n" + hostile + "\n");
  EXPECT_FALSE(QFileInfo::exists(folder.filePath("ran")));
}

TEST(ExportProfiles, ImportsTheSettingsOfEarlierVersions) {
  exporttest::ExportEnvironment environment;
  QSettings& settings = *environment.mSettings;
  settings.setValue("Export/geometric",
                    OldSettings({{"extension", 1},
                                 {"commandLines", QJsonObject{{"1", "wrl2x %s"}, {"0", "no"}}},
                                 {"simplification", 0.5}}));
  GeometricProfilModel geometry;
  // The number under "extension" selects both the format and the command: 1 gives Format_3D_WRL
  // and the entry with key "1", so the "no" under "0" is passed over.
  geometry.initializeWithSettings(settings);
  EXPECT_EQ(geometry.getFormatName(), "Format_3D_WRL");
  EXPECT_EQ(geometry.getCommandLineTemplate(), "wrl2x %s");
  EXPECT_FLOAT_EQ(geometry.getSimplification(), 0.5f);

  settings.setValue("Export/geometric", OldSettings({{"extension", 1}}));
  GeometricProfilModel noCommand;
  noCommand.initializeWithSettings(settings);
  EXPECT_EQ(noCommand.getFormatName(), "Format_3D_WRL");
  EXPECT_TRUE(noCommand.getCommandLineTemplate().isEmpty());

  // Another kind's number keeps the format; a value that does not parse
  // changes nothing.
  settings.setValue("Export/image", OldSettings({{"extension", 1}, {"width", 10}}));
  ImageProfilModel image;
  image.initializeWithSettings(settings);
  EXPECT_EQ(image.getFormatName(), "Format_Image_PNG");
  EXPECT_EQ(image.getWidth(), 10);
  // Import has its own default for a missing background, #C8C8C8, where the stored form falls back
  // to Qt::gray.
  EXPECT_EQ(image.getBackgroundColor(), QColor("#C8C8C8"));
  // The Base64 is valid and the JSON inside is not, so it is the parsing that fails. The command
  // set beforehand shows that nothing was reset on the way.
  settings.setValue("Export/metadata", QByteArray("{not json").toBase64());
  MetadataProfilModel metadata;
  metadata.setCommandLineTemplate("kept");
  metadata.initializeWithSettings(settings);
  EXPECT_EQ(metadata.getCommandLineTemplate(), "kept");
}

/// Records the engine switch, as the view would see it.
class RecordingApplication : public kaltest::TestApplication {
public:
  using TestApplication::TestApplication;
  // Notes the call without passing it on to the base class. The list keeps the order of the
  // switches, and the flag lets a callback ask for the state while the dialog is open.
  void setUpdateEngineEnabled(bool enabled) override {
    mSwitches.push_back(enabled);
    mEngineOn = enabled;
  }
  std::vector<bool> mSwitches;
  bool mEngineOn = true;
};

class SaveDialogTest : public exporttest::ManagerFixture {
protected:
  /// One geometry profile, the current one.
  void useProfile(const char* format, const char* commandLine, const char* resultExtension) {
    QVariantMap stored = Stored(1, "geometry", format);
    stored.insert("commandLine", commandLine);
    stored.insert("commandLineResultExt", resultExtension);
    QFile file(mEnvironment.profilesPath());
    QDir().mkpath(QFileInfo(file).absolutePath());
    // A failing ASSERT leaves this helper only; the calling test would go on without the profile
    // loaded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonArray{QJsonObject::fromVariantMap(stored)}).toJson());
    // The file must be closed before the manager reads it, or part of the text could still be in
    // the buffer.
    file.close();
    mManager->loadExportProfilFile();
  }
  ExportServicesInterface::ExportFileNames ask(const QString& answer, QString& directory,
                                               kal::qzDMIApplication* application = nullptr,
                                               std::function<void(QFileDialog&)> inspect = nullptr) {
    // The answer has to be scheduled first: the next call blocks in the dialog's own event loop,
    // and the timer fires inside it. In the opposite order nothing would ever close the dialog.
    AnswerSaveDialog(answer, std::move(inspect));
    return mServices->getSaveFileNameEx(application, mEnvironment.mFolder.path(), "geometry",
                                        directory);
  }
};

TEST_F(SaveDialogTest, AppliesTheSuffixRules) {
  const QString dir = QDir(mEnvironment.mFolder.path()).absolutePath();
  struct Case {
    const char* format;
    const char* commandLine;
    const char* resultExtension;
    const char* answer;
    const char* requested;
  };
  // Suffixes are compared with case: "part.STP" does not match "stp" and gets "step" added, while
  // "part.stp" stays. A bare "model" stays bare without a result extension. With a command and
  // "pdf" it lacks the result's suffix and becomes "model.fbx", exported directly.
  const Case cases[] = {
      {"Format_3D_STEP+JT", "", "", "part.STP", "part.STP.step"},
      {"Format_3D_STEP+JT", "", "", "part.stp", "part.stp"},
      {"Format_3D_FBX", "", "", "model", "model"},
      {"Format_3D_FBX", "conv %o %s", "pdf", "model", "model.fbx"},
      // No command makes the result: the export itself must land where the
      // user looks, under the format's suffix, as the dialog's filter said.
      {"Format_3D_FBX", "", "pdf", "report.pdf", "report.pdf.fbx"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.answer);
    // This repeats the set-up that GoogleTest has already run once, so it has to bear repetition.
    // The folder must stay the same across the calls, since dir was taken before the loop.
    SetUp();
    useProfile(test.format, test.commandLine, test.resultExtension);
    QString directory;
    const auto names = ask(dir + "/" + test.answer, directory);
    EXPECT_EQ(names.getFilePathRequestedByUser(), dir + "/" + test.requested);
    EXPECT_EQ(names.getFilePathToExport(), names.getFilePathRequestedByUser());
    EXPECT_EQ(directory, dir);
  }
}

TEST_F(SaveDialogTest, ResultOfACommandGoesThroughAFreshFolder) {
  useProfile("Format_3D_FBX", "conv %o %s", "pdf");
  const QString dir = QDir(mEnvironment.mFolder.path()).absolutePath();
  QString directory;
  // The name ends in the result extension and a command exists, so the two paths part: the command
  // is to produce report.pdf, and the export goes to an intermediate file.
  const auto names = ask(dir + "/report.pdf", directory);
  EXPECT_EQ(names.getFilePathRequestedByUser(), dir + "/report.pdf");
  const QFileInfo exported(names.getFilePathToExport());
  EXPECT_EQ(exported.fileName(), "out.fbx");
  EXPECT_EQ(exported.dir().dirName().size(), 36);
  EXPECT_EQ(QFileInfo(exported.absolutePath()).absolutePath(), dir);
  // The folder already exists on return, directly under the chosen directory, so the export can
  // write into it at once.
  EXPECT_TRUE(exported.dir().exists());

  // The old value shows that cancelling clears the output parameter and does not merely leave it
  // untouched.
  directory = "stale";
  const auto cancelled = ask(QString(), directory);
  EXPECT_TRUE(cancelled.getFilePathToExport().isEmpty());
  EXPECT_TRUE(cancelled.getFilePathRequestedByUser().isEmpty());
  EXPECT_TRUE(directory.isEmpty());
}

TEST_F(SaveDialogTest, DialogSitsOnTheApplicationWidgetWithTheEngineStopped) {
  useProfile("Format_3D_FBX", "", "");
  kaltest::TestGuiPlugin plugin;
  plugin.createGuiWidget();
  RecordingApplication application(&plugin);
  QWidget* parent = nullptr;
  // Starts as true so that the test fails if the callback never runs.
  bool engineOnWhileOpen = true;
  QString offered;
  QString directory;
  // Capturing locals by reference works because the callback runs while ask is still blocked. The
  // empty answer then cancels the dialog.
  const auto names = ask(QString(), directory, &application, [&](QFileDialog& dialog) {
    parent = dialog.parentWidget();
    engineOnWhileOpen = application.mEngineOn;
    offered = dialog.selectedNameFilter();
  });
  EXPECT_FALSE(names.isValid());
  EXPECT_EQ(parent, plugin.getApplicationWidget());
  EXPECT_FALSE(engineOnWhileOpen);
  // The engine is switched off once and back on once, even though the dialog was cancelled.
  EXPECT_EQ(application.mSwitches, (std::vector<bool>{false, true}));
  EXPECT_EQ(offered, "p (*.fbx)");
}

} // namespace
