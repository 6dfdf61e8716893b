#pragma once

#include <QString>

namespace kv::client {

class ExportProfilModelInterface;

/// Starts the post-export program of a profile once its file is written.
/// GUI thread; stateless.
class PostExportCommand {
public:
  /// Nothing for an empty template. Otherwise logs the DEBUG line
  /// "Start post export " and the command line (qualifier "export") and
  /// starts the program detached, without a shell: the template is split
  /// first and the requested and written paths go, whole, into the
  /// arguments that name them. A template that does not split, or a start
  /// the system refuses, logs the WARNING "Fail to start post process "
  /// and the command line. False only in that case.
  static bool Start(const ExportProfilModelInterface& profile, const QString& requestedPath,
                    const QString& writtenPath);
};

} // namespace kv::client
