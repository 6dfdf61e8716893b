#pragma once

#include <cadkit/CtTypes.h>

#include <string>
#include <vector>

namespace qz::isolated {
class ChildReply;
}

namespace cadkit {

class KitSession;

/// Reads STEP, IGES and BREP files for the session, with XcafModelReader
/// running in the reader program qzCadKitReader beside this library:
/// Open CASCADE crashes on some damaged files, and there a crash, or a
/// pass of the time and memory limits of qz::isolated::currentLimits, is
/// this read's failure (IO_ERROR_READING_FILE, with a warning that says
/// what happened) while the calling process goes on. The model read there
/// comes back whole (KitModelTransport), with the read's code and warnings.
/// One thread at a time, like the session.
class IsolatedModelRead {
public:
  /// XcafModelReader::read's answers, into the session's empty model.
  static CT_IO_ERROR read(KitSession& session, const std::string& path, bool loadHidden,
                          CT_OBJECT_ID& mainObject);

  /// The work of the reader program for one read: arguments are the path
  /// and "1" to load hidden objects (else "0"). False when it could not
  /// answer.
  static bool readInChild(const std::vector<std::string>& arguments, qz::isolated::ChildReply& reply);
};

} // namespace cadkit
