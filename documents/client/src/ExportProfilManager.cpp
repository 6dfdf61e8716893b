#include <TaskCore/ExportProfilManager.h>

#include <TaskCore/ExportProfilBuilder.h>
#include <TaskCore/ExportProfilModelInterface.h>
#include <TaskCore/ExportServicesInterface.h>
#include <TaskCore/TaskInterface.h>
#include <TaskCore/TaskLibraryInterface.h>

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzProcess.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>
#include <QUuid>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <unistd.h>

namespace kv::client {

namespace {

const char* const cAllowSave = "allowSave";
const std::uint32_t cPostExportTimeoutMs = 10000;

void Log(qz::qzLogType type, const QString& text) {
  qz::qzLogObject(type, nullptr, qz::qzLog::editPtr()) << text.toStdString();
}

/// An empty text is an empty array; false when the text is no JSON array.
bool ParseProfileArray(const QByteArray& text, QJsonArray& array) {
  array = QJsonArray();
  if (text.isEmpty()) return true;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError || !document.isArray()) return false;
  array = document.array();
  return true;
}

/// Programs that run here: ".py" and ".sh" files (the latter standing for
/// the ".bat" scripts of other systems) with the owner's execute bit.
bool IsPostExportProgram(const QFileInfo& info) {
  const QString name = info.fileName();
  if (!name.endsWith(QLatin1String(".py")) && !name.endsWith(QLatin1String(".sh"))) return false;
  return info.isFile() && (info.permissions() & QFileDevice::ExeOwner);
}

/// MD5 over the relative paths of the subfolders, then each file's relative
/// path and content; Base64 of the digest.
QByteArray FolderFingerprint(const std::string& folder) {
  std::vector<std::string> folders;
  std::vector<std::string> files;
  qz::qzDirUtils::GlobFileAndFolderUtf8(folder, &folders, &files, nullptr, 2);
  // The directory lists in an order of its own (hash order on ext4): by
  // path, equal folders give equal fingerprints on every machine.
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
  QCryptographicHash hash(QCryptographicHash::Md5);
  for (const std::string& sub : folders) hash.addData(QByteArray::fromStdString(sub.substr(folder.size())));
  for (const std::string& path : files) {
    hash.addData(QByteArray::fromStdString(path.substr(folder.size())));
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) continue;
    while (!file.atEnd()) {
      const QByteArray block = file.read(65536);
      if (block.isEmpty()) break;
      hash.addData(block);
    }
  }
  return hash.result().toBase64();
}

} // namespace

ExportProfilManager::ExportProfilManager(ExportServicesInterface* exportServices,
                                         QSettings& settings, QObject* parent)
    : QObject(parent), mExportServices(exportServices), mSettings(&settings) {
  mProfilesFilePath = QString::fromStdString(qz::qzDirUtils::GetAppDataFolderUtf8()) +
                      QStringLiteral("/3DAvaviLumerisX64/profiles.json");
  std::string programFolder;
  if (!qz::qzDirUtils::GetFolderOfCurrentProcessUtf8(programFolder)) programFolder = ".";
  mPostExportFolder = QString::fromStdString(programFolder) + QStringLiteral("/postexports");
  setProperty(cAllowSave, true);
}

ExportProfilManager::~ExportProfilManager() {
  for (ExportProfilModelInterface* profile : mProfiles) delete profile;
  clearProfilBuilders();
}

void ExportProfilManager::clearProfilBuilders() {
  for (auto& builder : mBuilders) delete builder.second;
  mBuilders.clear();
}

void ExportProfilManager::initializeExportProfilBuilders(const kv::asset::TaskInterface* task,
                                                         kv::asset::TaskLibraryInterface* library) {
  clearProfilBuilders();
  if (task) task->getExportProfilBuilders(mBuilders);
  if (library) library->getExportProfilBuilders(mBuilders);
}

void ExportProfilManager::appendProfil(const QVariantMap& map, bool readOnly) {
  const auto type = map.find(QStringLiteral("type"));
  if (type == map.end()) return;
  for (auto& [builderType, builder] : mBuilders) {
    if (QVariant(builderType) != *type) continue;
    ExportProfilModelInterface* profile = builder->createProfilModel();
    if (!profile) continue;
    if (!profile->fromQVariantMap(map)) {
      Log(qz::WARNING, QStringLiteral("Fail to load profile ") +
                           QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map))
                                                 .toJson(QJsonDocument::Compact)));
      delete profile;
      continue;
    }
    profile->setReadOnly(readOnly);
    if (takeHeldBeforeLoad(*profile)) {
      delete profile;
      continue;
    }
    mProfiles.push_back(profile);
    emit profileAdded(profile);
  }
  if (!readOnly) saveExportProfilFile();
}

bool ExportProfilManager::removeProfil(ExportProfilModelInterface* profile) {
  // Looked up before it is read: a pointer that is not ours (one already
  // removed and destroyed) is refused without being touched.
  const auto found = std::find(mProfiles.begin(), mProfiles.end(), profile);
  if (found == mProfiles.end() || profile->getReadOnly()) return false;
  mProfiles.erase(found);
  for (auto current = mCurrentProfiles.begin(); current != mCurrentProfiles.end();) {
    if (current->second == profile) current = mCurrentProfiles.erase(current);
    else ++current;
  }
  saveExportProfilFile();
  return true;
}

void ExportProfilManager::setCurrentProfilModel(const QString& type,
                                                const ExportProfilModelInterface* profile) {
  if (std::find(mProfiles.begin(), mProfiles.end(), profile) == mProfiles.end()) return;
  mCurrentProfiles[type] = profile;
  saveExportProfilFile();
}

const ExportProfilModelInterface* ExportProfilManager::getCurrentProfilModel(
    const QString& type) const {
  const auto found = mCurrentProfiles.find(type);
  return found == mCurrentProfiles.end() ? nullptr : found->second;
}

QString ExportProfilManager::getFilterForProfil(const ExportProfilModelInterface& profile) const {
  QStringList patterns;
  if (!profile.getCommandLineResultExtension().isEmpty() &&
      !profile.getCommandLineTemplate().isEmpty()) {
    patterns << QStringLiteral("*.") + profile.getCommandLineResultExtension();
  } else if (mExportServices) {
    for (const QString& suffix : mExportServices->getExtensionFileSuffixes(profile.getFormatName()))
      patterns << QStringLiteral("*.") + suffix;
  }
  if (patterns.isEmpty()) return QString();
  return QStringLiteral("%1 (%2)").arg(profile.getProfilName(), patterns.join(QLatin1Char(' ')));
}

QString ExportProfilManager::getFileDialogFilter(const QString& type,
                                                 QString& selectedFilter) const {
  QString filter;
  for (const ExportProfilModelInterface* profile : mProfiles) {
    if (profile->getProfilType() != type) continue;
    const QString one = getFilterForProfil(*profile);
    if (!one.isEmpty()) filter += one + QStringLiteral(";;");
  }
  const ExportProfilModelInterface* current = getCurrentProfilModel(type);
  selectedFilter = current ? getFilterForProfil(*current) : QString();
  return filter;
}

void ExportProfilManager::updateCurrentProfilFromFileDialog(const QString& type,
                                                            const QString& chosenFilter) {
  for (auto profile = mProfiles.rbegin(); profile != mProfiles.rend(); ++profile) {
    if ((*profile)->getProfilType() == type && getFilterForProfil(**profile) == chosenFilter) {
      setCurrentProfilModel(type, *profile);
      return;
    }
  }
}

void ExportProfilManager::createCustomModels(const QString& type) {
  for (auto& [builderType, builder] : mBuilders) {
    if (builderType != type) continue;
    ExportProfilModelInterface* profile = builder->createProfilModel();
    if (!profile) continue;
    profile->setProfileName(QCoreApplication::translate("", "Custom"));
    profile->initializeWithSettings(*mSettings);
    mProfiles.push_back(profile);
  }
}

bool ExportProfilManager::takeHeldBeforeLoad(const ExportProfilModelInterface& profile) {
  const auto held = std::find_if(mHeldBeforeLoad.begin(), mHeldBeforeLoad.end(),
                                 [&](const ExportProfilModelInterface* other) {
                                   return other->getProfilType() == profile.getProfilType() &&
                                          other->getReadOnly() == profile.getReadOnly() &&
                                          !other->areDifferent(profile);
                                 });
  if (held == mHeldBeforeLoad.end()) return false;
  mHeldBeforeLoad.erase(held);
  return true;
}

void ExportProfilManager::loadExportProfilFile() {
  setProperty(cAllowSave, false);
  // A second load (the next build) reads back what the first one holds and
  // saved: each such profile is taken once, or every load would double the
  // profiles and the file.
  mHeldBeforeLoad.assign(mProfiles.begin(), mProfiles.end());
  loadProfilesFromPostExporters();

  QFile file(mProfilesFilePath);
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray text = file.readAll();
    QJsonArray array;
    if (file.error() == QFileDevice::NoError && ParseProfileArray(text, array)) {
      for (const QJsonValue& element : array) appendProfil(element.toObject().toVariantMap(), false);
    } else {
      mKeepUnreadableFile = true;
    }
  } else if (file.exists()) {
    mKeepUnreadableFile = true;
  }

  std::set<QString> userKinds;
  for (const ExportProfilModelInterface* profile : mProfiles)
    if (!profile->getReadOnly()) userKinds.insert(profile->getProfilType());
  for (const auto& builder : mBuilders) {
    if (!userKinds.insert(builder.first).second) continue;
    createCustomModels(builder.first);
  }

  // The build hands its read-only profiles over right after the load: the
  // ones the previous build gave are kept for them, so they are not
  // appended once more at every build.
  std::erase_if(mHeldBeforeLoad,
                [](const ExportProfilModelInterface* held) { return !held->getReadOnly(); });
  mSettings->remove(QStringLiteral("Export"));
  mSettings->sync();
  setProperty(cAllowSave, true);
  // The last profile of each kind becomes current. One save for them all:
  // a save per profile would rewrite a file of n profiles n times.
  for (const ExportProfilModelInterface* profile : mProfiles)
    mCurrentProfiles[profile->getProfilType()] = profile;
  saveExportProfilFile();
}

void ExportProfilManager::loadProfilesFromPostExporters() {
  QDir folder(mPostExportFolder);
  const QStringList files = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
  if (!files.isEmpty())
    Log(qz::WARNING, QStringLiteral("Unexpected file in ") + mPostExportFolder +
                         QLatin1Char(' ') + files.join(QStringLiteral(", ")));
  QJsonObject fingerprints;
  const QStringList folders =
      folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  for (const QString& name : folders) {
    const QString path = mPostExportFolder + QLatin1Char('/') + name;
    if (QStringLiteral("|LumerisPostExport|").contains(name))
      fingerprints.insert(name, QString::fromLatin1(FolderFingerprint(path.toStdString())));
    QStringList programs;
    for (const QFileInfo& info : QDir(path).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
      if (IsPostExportProgram(info)) programs << info.absoluteFilePath();
    if (programs.isEmpty()) {
      Log(qz::WARNING, QStringLiteral("Could not find program in ") + path);
      continue;
    }
    for (const QString& program : programs) runPostExporter(program);
  }
  qz::qzLogObject(qz::DEBUG, nullptr, qz::qzLog::editPtr())
      << "Post export folder hashes "
      << QJsonDocument(fingerprints).toJson(QJsonDocument::Compact).toStdString();
}

void ExportProfilManager::runPostExporter(const QString& program) {
  // The program writes its answer into a folder only this process can read.
  std::string pattern =
      qz::qzDirUtils::JoinPath(qz::qzDirUtils::GetTempFolderUtf8(), "qzpostexport-XXXXXX");
  if (!mkdtemp(pattern.data())) {
    Log(qz::CRITICAL, QStringLiteral("Fail to retrieve export profiles error was ") +
                          QStringLiteral("cannot create a temporary folder, \"") + program +
                          QStringLiteral("\""));
    return;
  }
  const QString folder = QString::fromStdString(pattern);
  const QString tempFile = folder + QLatin1Char('/') +
                           QUuid::createUuid().toString(QUuid::WithoutBraces).toLower() +
                           QStringLiteral(".json");
  const std::vector<std::string> arguments{"-generatedefaultprofiles", tempFile.toStdString()};
  std::string workingFolder;
  if (!qz::qzDirUtils::GetFolderOfCurrentProcessUtf8(workingFolder)) workingFolder = ".";
  std::string error;
  const int result = qz::qzProcess::ExecUtf8(program.toStdString(), arguments, workingFolder,
                                             false, cPostExportTimeoutMs, &error);
  if (result != 0) {
    Log(qz::CRITICAL, QStringLiteral("Fail to retrieve export profiles error was ") +
                          QString::fromStdString(error) + QStringLiteral(", \"") + program +
                          QStringLiteral("\" \"-generatedefaultprofiles\" \"") + tempFile +
                          QStringLiteral("\" return ") + QString::number(result));
    QDir().rmdir(folder);
    return;
  }
  QFile file(tempFile);
  if (!file.open(QIODevice::ReadOnly)) {
    Log(qz::CRITICAL,
        QStringLiteral("Fail to open profiles from ") + program + QLatin1Char(' ') + tempFile);
    QDir().rmdir(folder);
    return;
  }
  QByteArray text;
  while (!file.atEnd()) {
    const QByteArray block = file.read(16384);
    if (block.isEmpty()) break;
    text += block;
  }
  file.close();
  QJsonArray array;
  if (ParseProfileArray(text, array)) {
    QFile::remove(tempFile);
    QDir().rmdir(folder);
  } else {
    Log(qz::CRITICAL,
        QStringLiteral("Fail to load profiles from ") + program + QLatin1Char(' ') + tempFile);
  }
  for (const QJsonValue& element : array) appendProfil(element.toObject().toVariantMap(), true);
}

bool ExportProfilManager::saveExportProfilFile() {
  if (!property(cAllowSave).toBool()) return false;
  const QFileInfo info(mProfilesFilePath);
  QDir().mkpath(info.absolutePath());
  if (mKeepUnreadableFile) {
    const QString backup = mProfilesFilePath + QStringLiteral(".bak");
    QFile::remove(backup);
    if (!QFile::rename(mProfilesFilePath, backup)) {
      Log(qz::WARNING, QStringLiteral("Export profiles not saved: cannot keep the unreadable ") +
                           mProfilesFilePath + QStringLiteral(" as ") + backup);
      return false;
    }
    Log(qz::WARNING, QStringLiteral("Unreadable export profiles kept as ") + backup);
    mKeepUnreadableFile = false;
  }
  QJsonArray array;
  for (const ExportProfilModelInterface* profile : mProfiles)
    if (!profile->getReadOnly()) array.append(QJsonObject::fromVariantMap(profile->toQVariantMap()));
  // Written beside the file and renamed over it: a crash or a full disk
  // mid-write leaves the former profiles whole.
  QSaveFile file(mProfilesFilePath);
  if (file.open(QIODevice::WriteOnly)) {
    file.write(QJsonDocument(array).toJson(QJsonDocument::Indented));
    if (file.commit()) return true;
  }
  // The profiles stay listed for this run only: say so.
  Log(qz::WARNING, QStringLiteral("Export profiles not saved to ") + mProfilesFilePath +
                       QStringLiteral(": ") + file.errorString());
  return false;
}

} // namespace kv::client
