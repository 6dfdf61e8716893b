#include <TaskCore/ExportServicesInterface.h>

#include <TaskCore/ExportProfilManager.h>
#include <TaskCore/ExportProfilModelInterface.h>

#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/qzDMIApplication.h>
#include <qzSystem/qzLogObject.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace kv::client {

namespace {

struct BuiltInFormat {
  const char* id;
  const char* longDescription;
  const char* shortDescription;
  std::initializer_list<const char*> suffixes;
  const char* option;
};

const char* const cContext = "ExportServicesInterface";

const BuiltInFormat cBuiltInFormats[] = {
    {"Format_3D_FBX", QT_TRANSLATE_NOOP("ExportServicesInterface", "FBX Autodesk Filmbox exchange"),
     nullptr, {"fbx"}, nullptr},
    {"Format_3D_OBJ", QT_TRANSLATE_NOOP("ExportServicesInterface", "OBJ Wavefront OBJ"), nullptr,
     {"obj"}, nullptr},
    {"Format_3D_WRL",
     QT_TRANSLATE_NOOP("ExportServicesInterface",
                       "VRML Web3D Virtual Reality Modeling Language 97 (ISO/IEC 14772-1:1997)"),
     QT_TRANSLATE_NOOP("ExportServicesInterface", "VRML Virtual Reality Modeling Language 97"),
     {"wrl", "wrz", "vrml"}, nullptr},
    {"Format_3D_JT", QT_TRANSLATE_NOOP("ExportServicesInterface", "JT Jupiter Tessellation"),
     nullptr, {"jt"}, nullptr},
    {"Format_3D_STEP+JT",
     QT_TRANSLATE_NOOP("ExportServicesInterface",
                       "Product structure STEP AP242 (Part21) + Geometry Jt"),
     QT_TRANSLATE_NOOP("ExportServicesInterface", "STEP AP242 P21 + JT"), {"step", "stp"},
     nullptr},
    {"Format_3D_STEP+WRL",
     QT_TRANSLATE_NOOP("ExportServicesInterface",
                       "Product structure STEP AP242 (Part21) + Geometry VRML"),
     QT_TRANSLATE_NOOP("ExportServicesInterface", "STEP AP242 P21 + WRL"), {"step", "stp"},
     nullptr},
    {"Format_3D_WRL+WRL",
     QT_TRANSLATE_NOOP("ExportServicesInterface", "Product structure VRML + Geometry VRML"),
     QT_TRANSLATE_NOOP("ExportServicesInterface", "WRL + WRL"), {"vrml"}, nullptr},
    {"Format_3D_WRZ+WRZ",
     QT_TRANSLATE_NOOP("ExportServicesInterface",
                       "Product structure compressed VRML + Geometry compressed VRML"),
     QT_TRANSLATE_NOOP("ExportServicesInterface", "WRZ + WRZ"), {"wrz"}, nullptr},
    {"Format_3D_GLTF", QT_TRANSLATE_NOOP("ExportServicesInterface", "glTF v2"), nullptr,
     {"gltf", "glb"}, nullptr},
    {"Format_Image_PNG",
     QT_TRANSLATE_NOOP("ExportServicesInterface",
                       "PNG W3C Portable Network Graphics (ISO/IEC 15948)"),
     QT_TRANSLATE_NOOP("ExportServicesInterface", "PNG Portable Network Graphics"), {"png"},
     nullptr},
    {"Format_Image_JPEG",
     QT_TRANSLATE_NOOP("ExportServicesInterface",
                       "JPEG Joint Photographic Experts Group (ISO/IEC 10918)"),
     QT_TRANSLATE_NOOP("ExportServicesInterface", "JPEG Joint Photographic Experts Group"),
     {"jpg", "jpeg"}, nullptr},
    {"Format_Image_TIFF",
     QT_TRANSLATE_NOOP("ExportServicesInterface",
                       "TIFF Adobe Tagged Image File Format (ISO/IEC 12234-2)"),
     QT_TRANSLATE_NOOP("ExportServicesInterface", "TIFF Adobe Tagged Image File Format"),
     {"tiff"}, nullptr},
    {"Format_Metadata_CSV",
     QT_TRANSLATE_NOOP("ExportServicesInterface", "CSV Comma separated value (RFC 4180)"),
     QT_TRANSLATE_NOOP("ExportServicesInterface", "CSV Comma separated value"), {"csv"}, nullptr},
    {"Format_Metadata_CSVFR",
     QT_TRANSLATE_NOOP("ExportServicesInterface",
                       "CSV Comma separated value for Microsoft Excel fran\u00e7ais (RFC 4180)"),
     QT_TRANSLATE_NOOP("ExportServicesInterface",
                       "CSV Comma separated value for Microsoft Excel fran\u00e7ais"),
     {"csv"}, "csvfr"},
    {"Format_Metadata_XML",
     QT_TRANSLATE_NOOP("ExportServicesInterface", "XML W3C Extensible Markup Language"),
     QT_TRANSLATE_NOOP("ExportServicesInterface", "XML Extensible Markup Language"), {"xml"},
     nullptr},
    {"Format_Metadata_JSON",
     QT_TRANSLATE_NOOP("ExportServicesInterface", "JSON JavaScript Object Notation (ECMA-404)"),
     QT_TRANSLATE_NOOP("ExportServicesInterface", "JSON JavaScript Object Notation"), {"json"},
     nullptr},
    {"Format_Metadata_JSON_AllMetadata",
     QT_TRANSLATE_NOOP("ExportServicesInterface",
                       "JSON JavaScript Object Notation (ECMA-404) (Component and instance "
                       "metadata)"),
     QT_TRANSLATE_NOOP("ExportServicesInterface",
                       "JSON JavaScript Object Notation (All metadata)"),
     {"json"}, "allmetadata"},
};

void LogDebug(const char* text, const QByteArray& detail = QByteArray()) {
  qz::qzLogObject(qz::DEBUG, nullptr, qz::qzLog::editPtr()) << text << detail.toStdString();
}

} // namespace

ExportServicesInterface::ExportFileNames::ExportFileNames(const QString& requestedByUser,
                                                          const QString& toExport)
    : mToExport(toExport), mRequestedByUser(requestedByUser) {}

const QString& ExportServicesInterface::ExportFileNames::getFilePathToExport() const {
  return mToExport.isEmpty() ? mRequestedByUser : mToExport;
}

const QString& ExportServicesInterface::ExportFileNames::getFilePathRequestedByUser() const {
  return mRequestedByUser.isEmpty() ? mToExport : mRequestedByUser;
}

void ExportServicesInterface::ExportFileNames::clear() {
  mToExport.clear();
  mRequestedByUser.clear();
}

ExportServicesInterface::ExportServicesInterface(QSettings& settings, QObject* parent)
    : QObject(parent) {
  for (const BuiltInFormat& format : cBuiltInFormats) {
    const QString longText = QCoreApplication::translate(cContext, format.longDescription);
    const QString shortText =
        format.shortDescription ? QCoreApplication::translate(cContext, format.shortDescription)
                                : longText;
    QStringList suffixes;
    for (const char* suffix : format.suffixes) suffixes << QLatin1String(suffix);
    QVariantMap options;
    if (format.option) options.insert(QLatin1String(format.option), true);
    registerFileExtension(SuffixesAndDescription(format.id, suffixes, shortText, longText, options));
  }
  mProfilManager = std::make_unique<ExportProfilManager>(this, settings, nullptr);
}

ExportServicesInterface::~ExportServicesInterface() {
  for (const BuiltInFormat& format : cBuiltInFormats) unregisterFileExtension(format.id);
  mProfilManager.reset();
}

bool ExportServicesInterface::registerFileExtension(const SuffixesAndDescription& format) {
  if (!mFormats.try_emplace(format.mId, format).second) {
    LogDebug("Try to add file extension already registered ", format.mId);
    return false;
  }
  return true;
}

bool ExportServicesInterface::unregisterFileExtension(const QByteArray& id) {
  if (mFormats.erase(id) == 0) {
    LogDebug("Try to remove file extension already unregistered.");
    return false;
  }
  return true;
}

SuffixesAndDescription ExportServicesInterface::getSuffixesAndDescription(
    const QByteArray& id) const {
  const auto found = mFormats.find(id);
  if (found != mFormats.end()) return found->second;
  qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr())
      << "Unknown export format " << id.toStdString();
  return SuffixesAndDescription(id, {QStringLiteral("error")}, QString(), QString(), {});
}

QStringList ExportServicesInterface::getExtensionFileSuffixes(const QByteArray& id) const {
  return getSuffixesAndDescription(id).mSuffixes;
}

QString ExportServicesInterface::getExtensionDescription(const QByteArray& id,
                                                         bool longDescription) const {
  const auto found = mFormats.find(id);
  if (found == mFormats.end()) return QString();
  return longDescription ? found->second.mLongDescription : found->second.mShortDescription;
}

QString ExportServicesInterface::BuildValidFilename(const QString& name, const QString& fallback) {
  if (name.isEmpty()) return fallback;
  static const QRegularExpression cInvalid(QStringLiteral("[\\\\/:*?\"<>|^]"));
  QString result = name;
  result.replace(cInvalid, QStringLiteral("_"));
  return result;
}

ExportServicesInterface::ExportFileNames ExportServicesInterface::getSaveFileNameEx(
    kal::qzDMIApplication* application, const QString& proposedPath, const QString& profilType,
    QString& directory) {
  directory.clear();
  QString selectedFilter;
  const QString filter = mProfilManager->getFileDialogFilter(profilType, selectedFilter);
  QWidget* parent = nullptr;
  if (application) {
    if (kal::kalGUIPlugin* gui = application->getGuiPlugin()) parent = gui->getApplicationWidget();
    application->setUpdateEngineEnabled(false);
  }
  QString path = QFileDialog::getSaveFileName(parent, QCoreApplication::translate("", "Save as"),
                                              proposedPath, filter, &selectedFilter);
  if (application) application->setUpdateEngineEnabled(true);
  if (path.isEmpty()) return ExportFileNames();

  mProfilManager->updateCurrentProfilFromFileDialog(profilType, selectedFilter);
  // A kind without current profile keeps the path as the user gave it.
  const ExportProfilModelInterface* profil = mProfilManager->getCurrentProfilModel(profilType);
  const QString chosenName = QFileInfo(path).fileName();
  const int dot = chosenName.lastIndexOf(QLatin1Char('.'));
  const QString suffix = dot < 0 ? QString() : chosenName.mid(dot + 1);
  // A result extension without a command makes nothing (the dialog's filter
  // ignores it too): the export would go to a folder no one looks into.
  const QString resultExtension = profil && !profil->getCommandLineTemplate().isEmpty()
                                      ? profil->getCommandLineResultExtension()
                                      : QString();
  QString firstSuffix;
  const bool madeByCommand = profil && !suffix.isEmpty() && suffix == resultExtension;
  if (profil) {
    const QStringList suffixes = getExtensionFileSuffixes(profil->getFormatName());
    firstSuffix = suffixes.value(0);
    if (suffix != resultExtension && !suffixes.contains(suffix))
      path += QLatin1Char('.') + firstSuffix;
  }
  const QFileInfo info(path);
  directory = info.absolutePath();
  ExportFileNames names;
  names.setFilePathRequestedByUser(info.absoluteFilePath());
  if (madeByCommand) {
    const QString folder =
        directory + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(folder);
    names.setFilePathToExport(folder + QStringLiteral("/out.") + firstSuffix);
  }
  return names;
}

void ExportServicesInterface::installFrameUpdaterCallback(tFrameUpdaterCallback callback,
                                                          void* data) {
  mFrameCallback = callback;
  mFrameCallbackData = data;
}

void ExportServicesInterface::removeFrameUpdaterCallback(tFrameUpdaterCallback callback) {
  if (mFrameCallback == callback) mFrameCallback = nullptr;
}

} // namespace kv::client
