#pragma once

#include <string>

namespace qz::impl {

// The folder where this user's named locks (and other per-user rendezvous
// points) live: "$XDG_RUNTIME_DIR/qzSystem" when the session has a runtime
// folder, else "/tmp/qzSystem-<uid>". It is created with mode 0700 and
// accepted only when it is a real folder (not a link) owned by the user and
// closed to everybody else, so that no other user can plant or read entries.
class qzUserRuntimeFolder {
public:
  // The folder's path without a trailing "/"; empty on failure, with errno set.
  static std::string GetPathUtf8();
};

} // namespace qz::impl
