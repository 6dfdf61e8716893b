#pragma once

#include <string>

namespace kv {

/// The folders of the local store that several operations name, so that
/// every one of them names them alike. `buildsFolder` is the store's builds
/// folder (the "workingfolder" setting followed by "/builds"); the
/// source-model pools lie beside it, where a viewer looks for them from a
/// build's folder ("<build folder>/../../sourcemodels/..."). Paths are
/// joined as text, not made canonical. Any thread.
class LocalStoreFolders {
public:
  /// The folder that holds every pool, with a final "/".
  static std::string SourceModels(const std::string& buildsFolder);
  /// The pool of one project's source-model mirror: the folder above,
  /// the project id, "-" and the mirror version. Neither is checked here.
  static std::string Pool(const std::string& buildsFolder, const std::string& projectId,
                          const std::string& mirrorVersion);
};

} // namespace kv
