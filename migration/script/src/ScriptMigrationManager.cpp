/*
 * Installs a packed build in two stages: UnpackParcela checks and extracts it into a new folder,
 * then unpackParcelaInternal migrates that folder and gives the result code. A local guard owns
 * the folder throughout and gives it up only on PR_Done, when the caller takes it over. The
 * outputs are emptied first, so an early return leaves nothing from a previous call.
 */
#include <ScriptMigration/ScriptMigrationManager.h>

#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationModuleInterface.h>

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <cerrno>
#include <cstdlib>

namespace kv::migration {

ScriptMigrationManager::ScriptMigrationManager(qz::pg::qzPostgreConnectionPool* pgPool,
                                               qz::http::HttpConnectionPool* httpPool,
                                               std::vector<MigrationModuleInterface*> modules,
                                               ModuleLoader* loader,
                                               const VersionDescriptor& current)
    : MigrationManager(pgPool, httpPool, std::move(modules), loader, current) {}

ScriptMigrationManager::~ScriptMigrationManager() = default;

std::int32_t ScriptMigrationManager::migrateParcela(
    const std::string& parcelaPathUtf8, const std::string& passPhrase,
    const std::string& workingFolderUtf8, const qz::pg::qzPostgreConnectionParameters& server,
    qz::qzVariant::qzVariantMapImpl& properties, std::string& unpackFolderUtf8,
    std::string& buildDataFolderUtf8, const bool* cancel) {
  properties.clear();
  unpackFolderUtf8.clear();
  buildDataFolderUtf8.clear();
  const auto log = [](qz::qzLogType type) {
    return qz::qzLogObject(type, nullptr, qz::qzLog::editPtr());
  };

  // mkdtemp replaces the six X's in place and creates the folder for the current user only, so
  // parallel installs in one working folder do not collide.
  std::string pattern = workingFolderUtf8 + "/parcela.XXXXXX";
  if (!mkdtemp(pattern.data())) {
    log(qz::CRITICAL) << "Migration : cannot create an unpack folder in " << workingFolderUtf8;
    return PR_Failed;
  }
  const std::string folder = pattern;
  // Removed on every way out but success, an exception from a step
  // included: the caller learns of the folder only from a success.
  struct Remover {
    const std::string& mFolder;
    bool mKeep = false;
    ~Remover() {
      std::string clearError;
      if (!mKeep && !qz::qzDirUtils::ClearFolderUtf8(mFolder, true, &clearError))
        qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr())
            << "Migration : cannot remove " << mFolder << ": " << clearError;
    }
  } remover{folder};
  buildpacker::ParcelaHeader header;
  std::string error;
  // Stands when unpacking fails without a cancel or a write error.
  std::int32_t result = PR_Unreadable;
  int writeError = 0;
  if (!buildpacker::UnpackParcela(parcelaPathUtf8, passPhrase, folder, header, error, cancel,
                                  mMinimumIterations, &writeError)) {
    // The reason, never the pass phrase, for whoever reads the log: the
    // user is told only that the package is unreadable, or that this
    // machine's disk failed.
    log(qz::CRITICAL) << "Migration : packed build " << parcelaPathUtf8 << " refused: " << error;
    // The cancel is tested first, so that an interrupted unpacking is not reported as an
    // unreadable package. After it writeError decides: a full disk, an exhausted quota or a file
    // size limit gives PR_NoRoom, another error such as EIO gives PR_Failed.
    if (IsCancelRequested(cancel)) result = PR_Failed;
    else if (writeError == ENOSPC || writeError == EDQUOT || writeError == EFBIG)
      result = PR_NoRoom;
    else if (writeError != 0)
      result = PR_Failed;
  } else {
    // Filled before the migration, which receives them by reference; a migration that does not end
    // in PR_Done therefore has them cleared again below.
    properties = header.mProperties;
    result = unpackParcelaInternal(folder, server, properties, cancel);
  }
  if (result == PR_Done) {
    remover.mKeep = true;
    unpackFolderUtf8 = folder;
    buildDataFolderUtf8 = folder;
    return result;
  }
  properties.clear();
  return result;
}

} // namespace kv::migration
