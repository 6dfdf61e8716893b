#pragma once

#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzCoreDriver.h>
#include <qzSceneGraph/qzErrorMessage.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qz {

class qzImage;
class qzObject;
class qzProgressNotifierInterface;

/// The base of every mesh format driver.
///
/// loadMeshes appends the top-level objects it loaded to out and puts the
/// images it created into images under their names; saveMeshes writes the
/// objects, behind what the target holds when append is set. Problems are
/// reported as numbered messages (getLastErrorsAndWarnings) rather than by
/// failing; the mesh manager clears them before each operation.
///
/// By default a driver prefers (2) every extension of its load or save set
/// and cannot handle (0) any other; the device and the options are not
/// looked at. A driver serves one load or save at a time.
class QZSCENEGRAPH_EXPORT qzCoreMeshDriver : public qzDeviceExtensionDriver {
public:
  using tObjects = std::vector<qzPointer<qzObject>>;

  ~qzCoreMeshDriver() override;

  HandleRequestResult canLoad(const qzDeviceExtensionRequest& request,
                              const qzVariant::qzVariantMapImpl& options) const override;
  HandleRequestResult canSave(const std::string& extension,
                              const qzVariant::qzVariantMapImpl& options) const override;

  virtual bool loadMeshes(tObjects& out, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                          const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const = 0;
  virtual bool loadMeshes(tObjects& out, const std::string& path, qzProgressNotifierInterface* notifier,
                          const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const = 0;
  virtual bool saveMeshes(const tObjects& objects, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                          const qzVariant::qzVariantMapImpl& options, bool append) const = 0;
  virtual bool saveMeshes(const tObjects& objects, const std::string& path, qzProgressNotifierInterface* notifier,
                          const qzVariant::qzVariantMapImpl& options, bool append) const = 0;
  virtual const std::set<std::string>& getLoadExtensions() const;
  virtual const std::set<std::string>& getSaveExtensions() const;

  void clearErrorMessages() const {
    const std::lock_guard<std::mutex> lock(mMessagesInUse);
    mMessages.clear();
  }
  /// Replaces messages by a copy of the driver's (nothing when it is the
  /// driver's own list).
  void getLastErrorsAndWarnings(std::vector<qzErrorMessage>& messages) const;

protected:
  qzCoreMeshDriver();

  void addErrorMessage(std::int64_t code, std::int64_t line, const std::string& text) const {
    const std::lock_guard<std::mutex> lock(mMessagesInUse);
    mMessages.emplace_back(code, line, text);
  }

  /// Filled by the derived constructor.
  std::set<std::string> mLoadExtensions;
  std::set<std::string> mSaveExtensions;

private:
  // The messages of the last operation, which const operations report. The
  // list is the driver's, not the call's: calls from several threads (the
  // registry's look-ups may come from any) mix their messages, but the list
  // itself stays whole.
  mutable std::mutex mMessagesInUse;
  mutable std::vector<qzErrorMessage> mMessages;
};

} // namespace qz
