#pragma once

#include <string>

namespace kv {

/// The folders of the local store that several operations name, so that
/// every one of them names them alike. `storeFolder` is the folder that
/// holds "builds" and "sourcemodels", written as the operations hold it:
/// the "workingfolder" setting followed by "/builds/..". The download's
/// working folder is already that text; the other operations append
/// "/.." to theirs. The source-model pools are where a viewer looks for
/// them from a build's folder ("<build folder>/../../sourcemodels/...").
/// Paths are joined as text, not made canonical: the same text for every
/// caller resolves alike even when "builds" is a link. Any thread.
class LocalStoreFolders {
public:
  /// The folder that holds every pool, with a final "/".
  static std::string SourceModels(const std::string& storeFolder);
  /// The pool of one project's source-model mirror: the folder above,
  /// the project id, "-" and the mirror version. Neither is checked here.
  static std::string Pool(const std::string& storeFolder, const std::string& projectId,
                          const std::string& mirrorVersion);
};

} // namespace kv
