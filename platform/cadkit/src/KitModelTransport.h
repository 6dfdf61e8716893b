#pragma once

#include "KitSession.h"

#include <string>
#include <string_view>
#include <vector>

namespace cadkit {

/// Carries a model read in a child process back into the session of the
/// process that asked for it: the objects with their types, attributes,
/// visibility, children, placements and owning bodies, the colours, the
/// unit and the main object, the read's code and its warnings, and the
/// shapes of the bodies (in Open CASCADE's binary form; the faces are the
/// bodies' faces again, in the same order). Meshes, materials and built
/// faces are not carried: a read model has none.
///
/// read checks every count and object id against the bytes and the model,
/// so a damaged answer fails with a message and leaves the session empty.
/// Single thread, like the session.
class KitModelTransport {
public:
  /// The answer for the session's model after a read that gave code.
  static std::string write(const KitSession& session, CT_IO_ERROR code, const std::vector<std::string>& warnings);
  /// Fills the session's empty model from an answer, with the read's code
  /// and warnings; false with error for a damaged answer.
  static bool read(std::string_view answer, KitSession& session, CT_IO_ERROR& code,
                   std::vector<std::string>& warnings, std::string& error);
};

} // namespace cadkit
