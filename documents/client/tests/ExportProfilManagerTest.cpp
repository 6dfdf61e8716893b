/*
 * Drives an ExportProfilManager through loading, appending, removing and selecting export
 * profiles, with real files in the temporary folder of the fixture. Profiles come from three
 * sources: the user's profiles file, the programs in the post-export folder and direct calls to
 * appendProfil. Loading brings the first two together and adds a Custom profile for each kind the
 * user has none of. Only the user's own profiles are written back to the file; read-only ones are
 * listed for the run. The checks compare the manager's list with the file on disk and with the
 * captured log, and a capture must exist before the call whose messages it is to hold.
 */
#include "ExportManagerFixture.h"
#include "QueryTestSupport.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWidget>

#include <map>
#include <memory>

namespace {

using kv::client::ExportProfilManager;
using kv::client::ExportProfilModelInterface;
using kv::client::GeometricProfilModel;
using kv::client::ImageProfilModel;
using kv::client::MetadataProfilModel;

/// Points TMPDIR at a folder for its lifetime. The manager leaves a
/// program's answer that does not parse in the temporary folder, for
/// whoever looks into it: the tests keep those out of the machine's.
class TemporaryFolderAt {
public:
  // The folder is made first and the variable set second, following the order in which the members
  // are declared. Swapping the members would point TMPDIR at a folder that may not exist yet.
  explicit TemporaryFolderAt(const QString& folder)
      : mMade(QDir().mkpath(folder)), mTmpDir("TMPDIR", QFile::encodeName(folder)) {}

private:
  // Holds the result of mkpath mainly so that the call takes place in the initialiser list, ahead
  // of mTmpDir.
  bool mMade;
  exporttest::ScopedVariable mTmpDir;
};

// Adds helpers to the fixture for putting files and programs in place before a load and for
// reading back what the manager stored.
class ProfilManagerTest : public exporttest::ManagerFixture {
protected:
  // Makes the missing parent folders and replaces an existing file. A failed ASSERT ends only this
  // helper, not the test that called it.
  void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  // A missing or unreadable file gives empty bytes, so a comparison with the expected content
  // fails without a separate check.
  QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Reads the file on disk and not the manager's list. A missing or unparsable file counts as an
  // empty array.
  QJsonArray storedProfiles() {
    return QJsonDocument::fromJson(readFile(mEnvironment.profilesPath())).array();
  }
  /// An executable script in its own program folder.
  void addProgram(const QString& folder, const QString& name, const QByteArray& body) {
    const QString path = mManager->getPostExportFolder() + "/" + folder + "/" + name;
    writeFile(path, "#!/bin/sh\n" + body);
    // A file written through QFile is not executable by itself. The script is complete and closed
    // by now, since writeFile has returned.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // Keeps the order of the manager's list, which the tests rely on when they use an index or
  // back(). The pointers belong to the manager and are good only while it holds the profiles.
  std::vector<const ExportProfilModelInterface*> ofType(const QString& type) {
    std::vector<const ExportProfilModelInterface*> result;
    for (const auto* profile : mManager->getProfilModels())
      if (profile->getProfilType() == type) result.push_back(profile);
    return result;
  }
  // The smallest profile these tests store: version, type, name and format. The JSON object serves
  // both for the profiles file and, as a map, for appendProfil.
  static QJsonObject Geometry(const char* name, const char* format = "Format_3D_GLTF") {
    return {{"version", 1}, {"type", "geometry"}, {"name", name}, {"formatname", format}};
  }
};

TEST_F(ProfilManagerTest, FirstLoadMakesCustomProfilesFromOldSettings) {
  // An old setting is JSON in base64 under the kind's key. Its extension 0 comes out below as
  // Format_3D_OBJ in the geometric Custom profile.
  mEnvironment.mSettings->setValue(
      "Export/geometric",
      QJsonDocument(QJsonObject{{"extension", 0}}).toJson(QJsonDocument::Compact).toBase64());
  // A key that belongs to no kind: it has to vanish with the rest of the Export group once the
  // settings have been taken over.
  mEnvironment.mSettings->setValue("Export/other", 1);
  mManager->loadExportProfilFile();

  ASSERT_EQ(mManager->getProfilModels().size(), 3u);
  for (const auto* profile : mManager->getProfilModels()) {
    EXPECT_EQ(profile->getProfilName(), "Custom");
    EXPECT_EQ(mManager->getCurrentProfilModel(profile->getProfilType()), profile);
  }
  EXPECT_EQ(mManager->getProfilModels()[0]->getFormatName(), "Format_3D_OBJ");
  EXPECT_TRUE(mEnvironment.mSettings->childGroups().indexOf("Export") < 0);
  // The Custom profiles are saved during the load itself, one for each of the three kinds.
  EXPECT_EQ(storedProfiles().size(), 3);
}

// Two stored profiles share a name on purpose. The last one loaded is current, and no Custom
// profile is added to a kind that has stored ones.
TEST_F(ProfilManagerTest, StoredKindsGetNoCustomProfile) {
  writeFile(mEnvironment.profilesPath(),
            QJsonDocument(QJsonArray{Geometry("mine"), Geometry("mine")}).toJson());
  mManager->loadExportProfilFile();
  ASSERT_EQ(ofType("geometry").size(), 2u);
  EXPECT_EQ(ofType("image").size(), 1u);
  EXPECT_EQ(ofType("image")[0]->getProfilName(), "Custom");
  EXPECT_EQ(mManager->getCurrentProfilModel("geometry"), ofType("geometry")[1]);

  QString selected;
  // Each entry ends with ;; including the last. The two entries read the same, so the dialog's
  // text can't tell the profiles apart.
  EXPECT_EQ(mManager->getFileDialogFilter("geometry", selected),
            "mine (*.gltf *.glb);;mine (*.gltf *.glb);;");
  EXPECT_EQ(selected, "mine (*.gltf *.glb)");
  mManager->setCurrentProfilModel("geometry", ofType("geometry")[0]);
  // The first profile is current at this point and fits the text as well, yet the last one that
  // fits is chosen.
  mManager->updateCurrentProfilFromFileDialog("geometry", "mine (*.gltf *.glb)");
  EXPECT_EQ(mManager->getCurrentProfilModel("geometry"), ofType("geometry")[1]);
}

// The next build loads the profiles again: what is held is read back once,
// the file keeps its profiles, and only what the file adds is announced.
TEST_F(ProfilManagerTest, ASecondLoadTakesTheHeldProfilesOnce) {
  writeFile(mEnvironment.profilesPath(),
            QJsonDocument(QJsonArray{Geometry("mine"), Geometry("mine"), Geometry("other")}).toJson());
  mManager->loadExportProfilFile();
  // Five at this point: the three stored geometric profiles and a Custom one for each of the two
  // other kinds.
  const std::size_t loaded = mManager->getProfilModels().size();
  ASSERT_EQ(ofType("geometry").size(), 3u);
  int announced = 0;
  // Connected after the first load, so that only what later loads add is counted.
  QObject::connect(mManager, &kv::client::ExportProfilManager::profileAdded, [&] { ++announced; });
  for (int load = 0; load < 3; ++load) mManager->loadExportProfilFile();
  // The two equal profiles named mine remain two: held and stored profiles are matched one to one,
  // and equal ones are not merged.
  EXPECT_EQ(mManager->getProfilModels().size(), loaded);
  EXPECT_EQ(storedProfiles().size(), 5) << "three geometric profiles and two Custom ones";
  EXPECT_EQ(announced, 0);
  // A profile the file gained meanwhile is added.
  QJsonArray stored = storedProfiles();
  // Added behind the manager's back, directly in the file, so the next load meets one profile it
  // doesn't hold yet.
  stored.append(Geometry("new"));
  writeFile(mEnvironment.profilesPath(), QJsonDocument(stored).toJson());
  mManager->loadExportProfilFile();
  EXPECT_EQ(ofType("geometry").size(), 4u);
  EXPECT_EQ(announced, 1);
}

// Each build loads the file, then hands over its read-only profiles: those
// the previous build gave are taken again, not listed once more per build.
TEST_F(ProfilManagerTest, ABuildsReadOnlyProfilesAreListedOnceAcrossBuilds) {
  const QVariantMap fixed = Geometry("fixed").toVariantMap();
  const auto readOnlyNames = [this] {
    QStringList names;
    for (const auto* profile : mManager->getProfilModels())
      if (profile->getReadOnly()) names << profile->getProfilName();
    return names;
  };
  mManager->loadExportProfilFile();
  // The same profile handed over twice in one build is listed twice. Only across builds is it
  // matched with one already held.
  mManager->appendProfil(fixed, true);
  mManager->appendProfil(fixed, true);
  const std::size_t loaded = mManager->getProfilModels().size();
  int announced = 0;
  QObject::connect(mManager, &kv::client::ExportProfilManager::profileAdded, [&] { ++announced; });
  for (int build = 0; build < 3; ++build) {
    // The load opens a new round: after it, each read-only profile handed over is first matched
    // with one left from the round before. Without the load, the two calls that follow would add
    // two more, as the first pair did.
    mManager->loadExportProfilFile();
    mManager->appendProfil(fixed, true);
    mManager->appendProfil(fixed, true);
  }
  EXPECT_EQ(mManager->getProfilModels().size(), loaded);
  EXPECT_EQ(readOnlyNames(), QStringList({"fixed", "fixed"}));
  EXPECT_EQ(announced, 0);
  // A read-only profile the build did not give before is added; an equal
  // user profile is not taken for the read-only one.
  mManager->loadExportProfilFile();
  mManager->appendProfil(fixed, true);
  mManager->appendProfil(Geometry("other").toVariantMap(), true);
  mManager->appendProfil(fixed, false);
  // Only one fixed was handed over in this round, yet both are still listed: one that is not given
  // again is not removed.
  EXPECT_EQ(readOnlyNames(), QStringList({"fixed", "fixed", "other"}));
  // The two additions are the read-only other and the user's own fixed. The latter is added
  // although a read-only profile with the same content exists.
  EXPECT_EQ(mManager->getProfilModels().size(), loaded + 2);
  EXPECT_EQ(announced, 2);
}

TEST_F(ProfilManagerTest, AppendAndRemove) {
  mManager->loadExportProfilFile();
  qztest::LogCapture log;
  // A type that no builder knows is passed over and the list stays at three. The known type with
  // version 7 below is refused with a warning.
  mManager->appendProfil({{"version", 1}, {"type", "nobody"}}, false);
  EXPECT_EQ(mManager->getProfilModels().size(), 3u);
  mManager->appendProfil({{"version", 7}, {"type", "image"}}, false);
  EXPECT_TRUE(log.has(qz::WARNING, "", "Fail to load profile {"));

  mManager->appendProfil(Geometry("shared").toVariantMap(), true);
  auto* readOnly = mManager->getProfilModels().back();
  EXPECT_TRUE(readOnly->getReadOnly());
  // A read-only profile can't be removed, and a null pointer is answered with false.
  EXPECT_FALSE(mManager->removeProfil(readOnly));
  EXPECT_FALSE(mManager->removeProfil(nullptr));
  // Still the three Custom profiles: appending a read-only one leaves the file's content alone.
  EXPECT_EQ(storedProfiles().size(), 3);

  // The current profile removed: the kind has none, and everything that
  // reads the table copes.
  ExportProfilModelInterface* current = mManager->getProfilModels()[1];
  ASSERT_EQ(mManager->getCurrentProfilModel("image"), current);
  ASSERT_TRUE(mManager->removeProfil(current));
  // Removing takes the profile off the list without destroying it; from then on it belongs to the
  // caller, who has to delete it.
  delete current;
  EXPECT_EQ(mManager->getCurrentProfilModel("image"), nullptr);
  // The old text must be cleared: with no profile of that kind, both the filter and the selected
  // entry come back empty.
  QString selected = "stale";
  EXPECT_TRUE(mManager->getFileDialogFilter("image", selected).isEmpty());
  EXPECT_TRUE(selected.isEmpty());
  EXPECT_EQ(storedProfiles().size(), 2);
  EXPECT_FALSE(mManager->removeProfil(current));
}

// A profiles file that cannot be written: the profile is listed for the
// run, and the log says which file was not saved and why.
TEST_F(ProfilManagerTest, AFailedSaveIsLoggedWithTheFileAndTheReason) {
  mManager->loadExportProfilFile();
  const QString path = mEnvironment.profilesPath();
  // The load has just saved the file. Putting a folder in its place makes the next save fail
  // whatever the user's rights are.
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QDir().mkpath(path)) << "a folder where the file goes";
  qztest::LogCapture log;
  mManager->appendProfil(Geometry("kept").toVariantMap(), false);
  EXPECT_EQ(ofType("geometry").back()->getProfilName(), "kept");
  EXPECT_TRUE(log.has(qz::WARNING, "", "Export profiles not saved to " + path.toStdString() + ": "));
  // The failed save must not clear away what stands in its path.
  EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST_F(ProfilManagerTest, UnparsableProfilesFileIsKept) {
  writeFile(mEnvironment.profilesPath(), "[{\"version\": 1, \"type\"");
  qztest::LogCapture log;
  mManager->loadExportProfilFile();
  // The unreadable text is kept byte for byte beside the file before the three Custom profiles are
  // written in its place.
  EXPECT_EQ(readFile(mEnvironment.profilesPath() + ".bak"), "[{\"version\": 1, \"type\"");
  EXPECT_EQ(storedProfiles().size(), 3);
  EXPECT_TRUE(log.has(qz::WARNING, "", ".bak"));
}

// The result extension counts only together with a command line. The first profile is offered as
// *.pdf because its command makes the final file; the second has no command and keeps the *.fbx of
// its format.
TEST_F(ProfilManagerTest, CommandProfileFilterUsesTheResultExtension) {
  QJsonObject converted = Geometry("pdf", "Format_3D_FBX");
  converted.insert("commandLine", "conv %o %s");
  converted.insert("commandLineResultExt", "pdf");
  QJsonObject noCommand = Geometry("bare", "Format_3D_FBX");
  noCommand.insert("commandLineResultExt", "pdf");
  writeFile(mEnvironment.profilesPath(), QJsonDocument(QJsonArray{converted, noCommand}).toJson());
  mManager->loadExportProfilFile();
  QString selected;
  EXPECT_EQ(mManager->getFileDialogFilter("geometry", selected), "pdf (*.pdf);;bare (*.fbx);;");
}

TEST_F(ProfilManagerTest, PostExportProgramsDeliverReadOnlyProfiles) {
  const QByteArray profiles =
      QJsonDocument(QJsonArray{Geometry("delivered")}).toJson(QJsonDocument::Compact);
  // The script gets -generatedefaultprofiles as its first argument and the path for its answer as
  // the second. Exit code 3 would reveal a different call.
  addProgram("LumerisPostExport", "make.sh",
             "[ \"$1\" = -generatedefaultprofiles ] || exit 3\nprintf '%s' '" + profiles +
                 "' > \"$2\"\n");
  // Five ways of not delivering follow. An empty answer is accepted silently, a removed one can't
  // be opened, a broken one can't be parsed, exit code 4 is reported, and a folder without a
  // program only gets a warning. The stray file lies beside the program folders and is warned
  // about too.
  addProgram("empty", "run.py", ": > \"$2\"\n");
  addProgram("nofile", "run.sh", "rm -f \"$2\"; exit 0\n");
  addProgram("broken", "run.sh", "echo '[{' > \"$2\"\n");
  addProgram("failing", "run.sh", "exit 4\n");
  writeFile(mManager->getPostExportFolder() + "/noprogram/readme.txt", "x");
  writeFile(mManager->getPostExportFolder() + "/stray.txt", "x");

  // The answers land in private folders of this temporary folder.
  const QString temporary = mEnvironment.mFolder.filePath("tmp");
  qztest::LogCapture log;
  {
    // Limited to the load, so TMPDIR is back at its old value before the checks.
    const TemporaryFolderAt redirect(temporary);
    mManager->loadExportProfilFile();
  }
  // Only the answer that did not parse is left, for whoever looks into it.
  const QStringList left = QDir(temporary).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(QDir(temporary + "/" + left[0]).entryList(QDir::Files).size(), 1);

  const auto delivered = ofType("geometry");
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[0]->getProfilName(), "delivered");
  EXPECT_TRUE(delivered[0]->getReadOnly());
  // Read-only profiles do not count as the user's: a custom one is made.
  EXPECT_EQ(delivered[1]->getProfilName(), "Custom");
  // Three Custom profiles are stored and the delivered one is not, so it has to come from its
  // program again at the next load.
  EXPECT_EQ(storedProfiles().size(), 3);

  const auto lines = log.lines();
  // Counts by severity and text together. Expecting exactly one of each message also shows that no
  // other folder caused the same one.
  const auto count = [&](qz::qzLogType type, const std::string& part) {
    return std::count_if(lines.begin(), lines.end(), [&](const qztest::CapturedLine& line) {
      return line.type == type && line.message.find(part) != std::string::npos;
    });
  };
  EXPECT_EQ(count(qz::WARNING, "Unexpected file in "), 1);
  EXPECT_EQ(count(qz::WARNING, "stray.txt"), 1);
  EXPECT_EQ(count(qz::WARNING, "Could not find program in "), 1);
  EXPECT_EQ(count(qz::CRITICAL, "Fail to open profiles from "), 1);
  EXPECT_EQ(count(qz::CRITICAL, "Fail to load profiles from "), 1);
  EXPECT_EQ(count(qz::CRITICAL, "Fail to retrieve export profiles error was "), 1);
  EXPECT_EQ(count(qz::CRITICAL, " return 4"), 1);
  EXPECT_EQ(count(qz::DEBUG, "Post export folder hashes {\"LumerisPostExport\":\""), 1);
  EXPECT_EQ(count(qz::WARNING, "Fail to load profile "), 0);
}

TEST_F(ProfilManagerTest, FolderFingerprintDoesNotDependOnTheListingOrder) {
  // Names the directory lists in an order of its own (hash order on ext4):
  // the fingerprint must be that of the folders, then the files, by path.
  addProgram("LumerisPostExport", "run.sh", ": > \"$2\"\n");
  const QString folder = mManager->getPostExportFolder() + "/LumerisPostExport";
  const std::vector<std::pair<QString, QByteArray>> files{
      {"/b.txt", "bee"}, {"/zz/k.txt", "kay"}, {"/a.txt", "ay"}, {"/m/q.txt", "queue"},
      {"/c.txt", "sea"}, {"/m/p.txt", "pea"}};
  for (const auto& [path, text] : files) writeFile(folder + path, text);

  // The map puts the files in path order whatever order they were written in: /a.txt, /b.txt,
  // /c.txt, /m/p.txt, /m/q.txt, /run.sh, /zz/k.txt.
  std::map<QString, QByteArray> sorted;
  for (const auto& [path, text] : files) sorted[path] = text;
  // Read back from the disk because addProgram puts an interpreter line in front of the given
  // text.
  sorted["/run.sh"] = readFile(folder + "/run.sh");
  QCryptographicHash hash(QCryptographicHash::Md5);
  // Folders enter the hash by path alone, before the files. Files enter by path and content, so a
  // renamed file changes the fingerprint as much as an edited one.
  hash.addData("/m");
  hash.addData("/zz");
  for (const auto& [path, text] : sorted) {
    hash.addData(path.toUtf8());
    hash.addData(text);
  }
  qztest::LogCapture log;
  mManager->loadExportProfilFile();
  EXPECT_EQ(log.count("Post export folder hashes {\"LumerisPostExport\":\"" +
                      hash.result().toBase64().toStdString() + "\"}"),
            1);
}

TEST_F(ProfilManagerTest, SlowPostExportProgramIsStopped) {
  // With exec, sleep replaces the shell, so stopping the started process stops the sleep itself
  // and leaves no child behind.
  addProgram("slow", "run.sh", "exec sleep 30\n");
  qztest::LogCapture log;
  mManager->loadExportProfilFile();
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "timeout"));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", " return -2"));
}

TEST_F(ProfilManagerTest, LoadToleratesCutProfilesFiles) {
  QJsonObject image{{"version", 1}, {"type", "image"}, {"backgroundColor", "#80112233"},
                    {"width", 12}, {"name", "i"}, {"formatname", "Format_Image_TIFF"}};
  const QByteArray whole = QJsonDocument(QJsonArray{Geometry("g"), image}).toJson();
  // Tries each cut from the empty file to the whole text. Whatever can be read, each of the three
  // kinds must end up with at least one profile.
  for (int length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE(length);
    // Called again by hand to get a new manager for each length. The environment with its folder
    // and settings stays the same, so the files of the previous round are still there and have to
    // be replaced or removed.
    SetUp();
    writeFile(mEnvironment.profilesPath(), whole.left(length));
    QFile::remove(mEnvironment.profilesPath() + ".bak");
    mManager->loadExportProfilFile();
    EXPECT_GE(mManager->getProfilModels().size(), 3u);
  }
}

TEST_F(ProfilManagerTest, LoadToleratesCutProgramOutputs) {
  QJsonObject delivered = Geometry("delivered", "Format_3D_FBX");
  delivered.insert("commandLine", "conv %o %s");
  delivered.insert("commandLineResultExt", "pdf");
  const QByteArray whole =
      QJsonDocument(QJsonArray{delivered, Geometry("second")}).toJson(QJsonDocument::Compact) +
      '\n';
  // The program hands over whatever the answer file holds at that moment.
  const QString answer = mEnvironment.mFolder.filePath("answer.json");
  // Collects the answers that don't parse, which the manager leaves behind. It is declared before
  // the redirection, so TMPDIR is restored before the folder is deleted.
  const QTemporaryDir answers;
  const TemporaryFolderAt redirect(answers.path());
  for (int length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE(length);
    SetUp();
    // The script copies the answer file, so the cut text reaches the manager through the same path
    // as a real program's output.
    addProgram("cut", "run.sh", "cat '" + answer.toUtf8() + "' > \"$2\"\n");
    writeFile(answer, whole.left(length));
    qztest::LogCapture log;
    mManager->loadExportProfilFile();
    const auto geometry = ofType("geometry");
    ASSERT_FALSE(geometry.empty());
    EXPECT_EQ(geometry.back()->getProfilName(), "Custom");
    // The text without its final line break is still the whole array.
    const bool complete = length >= whole.size() - 1;
    // A complete answer gives its two profiles plus Custom. A cut one gives Custom alone: no
    // profile is taken from a partial array.
    EXPECT_EQ(geometry.size(), complete ? 3u : 1u);
    // At length 0 nothing is logged, since an empty answer means no profiles. From length 1 up to
    // the last character missing, the answer counts as unparsable.
    EXPECT_EQ(log.has(qz::CRITICAL, "", "Fail to load profiles from "), length > 0 && !complete);
    for (const auto* profile : geometry) EXPECT_EQ(profile->getReadOnly(), profile != geometry.back());
  }
}

TEST_F(ProfilManagerTest, ManyStoredProfilesLoadInOrderWithTheLastCurrent) {
  QJsonArray stored;
  for (int i = 0; i < 5000; ++i) stored.append(Geometry(QByteArray::number(i).constData()));
  writeFile(mEnvironment.profilesPath(), QJsonDocument(stored).toJson());
  mManager->loadExportProfilFile();
  const auto geometry = ofType("geometry");
  ASSERT_EQ(geometry.size(), 5000u);
  EXPECT_EQ(geometry.front()->getProfilName(), "0");
  EXPECT_EQ(mManager->getCurrentProfilModel("geometry"), geometry.back());
  // The 5000 stored profiles plus a Custom one for each of the two kinds that had none.
  EXPECT_EQ(storedProfiles().size(), 5002);
}

// The builder remembers the page and the profile it made last without owning either: the page
// belongs to its parent widget, the profile to the caller.
TEST_F(ProfilManagerTest, BuilderForgetsAPageItsParentDestroyed) {
  kv::client::ExportSettingsTabBuilderImpl<exporttest::BareTab, GeometricProfilModel> builder;
  auto parent = std::make_unique<QWidget>();
  kv::client::ExportSettingsTabInterface* page =
      builder.createSettingsTab(nullptr, mServices.get(), parent.get(), Qt::WindowFlags());
  EXPECT_EQ(page->parentWidget(), parent.get());
  EXPECT_EQ(builder.getLastSettingsTab(), page);
  // Destroying the parent deletes the page as its child. The builder must then answer null instead
  // of a pointer to the deleted page.
  parent.reset();
  EXPECT_EQ(builder.getLastSettingsTab(), nullptr);
  std::unique_ptr<kv::client::ExportProfilModelInterface> profile(builder.createProfilModel());
  EXPECT_EQ(builder.getLastProfilModel(), profile.get());
  EXPECT_EQ(profile->getProfilType(), "geometry");
}

} // namespace
