#pragma once

#include <TaskCore/IdVectors.h>
#include <TaskCore/SuffixesAndDescription.h>
#include <TaskCore/TaskCoreExport.h>

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QPixmap;
class QSettings;

namespace kal {
class qzDMIApplication;
}

namespace kv::asset {
class Notable;
}

namespace kv::client {

class ExportProfilManager;
class ExportProfilModelInterface;

/// The export half of the services the plug-in offers to tasks and tools:
/// the registry of export formats, the save dialog fed by the export
/// profiles, valid file names and the per-frame callback. Owns the profile
/// manager. The plug-in derives from it and owns it; GUI thread only.
class TASKCORE_EXPORT ExportServicesInterface : public QObject {
  Q_OBJECT

public:
  /// Two flags, the stored data and an out flag.
  using tFrameUpdaterCallback = bool (*)(bool, bool, void*, bool&);

  /// Where an export goes: the path it writes and the path the user asked
  /// for (they differ when a post-export command makes the latter).
  class TASKCORE_EXPORT ExportFileNames {
  public:
    ExportFileNames() = default;
    ExportFileNames(const QString& requestedByUser, const QString& toExport);

    /// The path to export to, or the requested one when it is empty.
    const QString& getFilePathToExport() const;
    /// The requested path, or the path to export to when it is empty.
    const QString& getFilePathRequestedByUser() const;
    void setFilePathToExport(const QString& path) { mToExport = path; }
    void setFilePathRequestedByUser(const QString& path) { mRequestedByUser = path; }
    void clear();
    bool isValid() const { return !mRequestedByUser.isEmpty(); }

  private:
    QString mToExport;
    QString mRequestedByUser;
  };

  /// One thing to export with its geometry and metadata destinations.
  struct tExportItem {
    const kv::asset::Notable* mContent = nullptr;
    ExportFileNames mGeometryFileNames;
    ExportFileNames mMetadataFileNames;
    kv::tPIIDVector mPartInstances;
    std::int64_t mSimplification = 0;
  };

  /// One picture to export.
  struct tImageExportItem {
    const kv::asset::Notable* mContent = nullptr;
    ExportFileNames mFileNames;
  };

  /// Registers the built-in formats and makes the profile manager over
  /// settings (which must outlive this object); the profiles are loaded by
  /// the plug-in through the manager when it is ready.
  explicit ExportServicesInterface(QSettings& settings, QObject* parent = nullptr);
  ~ExportServicesInterface() override;

  const ExportProfilManager* getExportProfilManager() const { return mProfilManager.get(); }
  ExportProfilManager* editExportProfilManager() { return mProfilManager.get(); }

  /// False, keeping the first entry, when the id is already registered.
  bool registerFileExtension(const SuffixesAndDescription& format);
  /// False for an id that is not registered.
  bool unregisterFileExtension(const QByteArray& id);
  /// An unknown id logs CRITICAL and gives the single suffix "error".
  SuffixesAndDescription getSuffixesAndDescription(const QByteArray& id) const;
  QStringList getExtensionFileSuffixes(const QByteArray& id) const;
  /// Empty for an unknown id.
  QString getExtensionDescription(const QByteArray& id, bool longDescription) const;
  const std::map<QByteArray, SuffixesAndDescription>& getRegisteredFormats() const {
    return mFormats;
  }

  /// name with each of \ / : * ? " < > | ^ replaced by "_"; fallback when
  /// name is empty.
  static QString BuildValidFilename(const QString& name, const QString& fallback);

  /// Asks the user where to export with a save dialog filtered by the
  /// profiles of profilType, fixes the suffix and, for a profile whose
  /// post-export command makes the requested file, a fresh intermediate
  /// folder; directory receives the chosen folder. Two empty paths when the
  /// dialog is cancelled.
  ExportFileNames getSaveFileNameEx(kal::qzDMIApplication* application,
                                    const QString& proposedPath, const QString& profilType,
                                    QString& directory);

  void installFrameUpdaterCallback(tFrameUpdaterCallback callback, void* data);
  /// Clears the callback only when it is the one given.
  void removeFrameUpdaterCallback(tFrameUpdaterCallback callback);

  virtual const ExportProfilModelInterface* getCurrentGeometricProfil() = 0;
  virtual const ExportProfilModelInterface* getCurrentMetadataProfil() = 0;
  virtual const ExportProfilModelInterface* getCurrentImageProfil() = 0;
  virtual void exportItems(const std::vector<tExportItem>& items,
                           const ExportProfilModelInterface* geometricProfil,
                           const ExportProfilModelInterface* metadataProfil, bool flag,
                           tFrameUpdaterCallback callback, void* data) = 0;
  virtual void exportImage(const tImageExportItem& item,
                           const ExportProfilModelInterface* imageProfil, bool flag) = 0;
  /// Renders the current view into `pixmap`, cropped around its centre to
  /// the aspect ratio (width over height); false, `pixmap` untouched, when
  /// no image is available.
  virtual bool generateThumbnail(QPixmap& pixmap, float aspectRatio) = 0;
  virtual bool installFrameUpdater() = 0;
  virtual bool removeFrameUpdater() = 0;

signals:
  void thumbnailReady(uint);

protected:
  tFrameUpdaterCallback mFrameCallback = nullptr;
  void* mFrameCallbackData = nullptr;

private:
  std::unique_ptr<ExportProfilManager> mProfilManager;
  std::map<QByteArray, SuffixesAndDescription> mFormats;
};

} // namespace kv::client
