#pragma once

#include <QString>

namespace kv::client {

/// One team of the signed-in user, as the customisation script sees it.
struct UserTeam {
  QString id;
  QString name;
};

} // namespace kv::client
