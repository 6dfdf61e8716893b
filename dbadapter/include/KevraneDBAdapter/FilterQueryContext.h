#pragma once

#include <TaskCore/ConfInformation.h>

#include <string>

namespace kv::client {
class AttributesDictionnaryInterface;
}

namespace kv::kvimpl {

/// What the builders of one filter's parameters share: the active
/// configurations and the dictionary they read, and what they report back.
/// Lives for one build of parameters, on the caller's thread; points to
/// nothing it owns.
struct FilterQueryContext {
  /// The message of the builder that failed (UTF-8); empty at start.
  std::string mError;
  /// The active configurations; never null, maybe empty.
  const kv::conf::tConfEffectivityList* mConfs = nullptr;
  /// Set when the query depends on the active configurations.
  bool mSensitiveToConfiguration = false;
  const kv::client::AttributesDictionnaryInterface* mDictionary = nullptr;
};

} // namespace kv::kvimpl
