#pragma once

namespace Wm4 {

/// The math layer's start and stop, called by the scene graph's
/// initialisation and termination. The layer keeps no global tables: the
/// pair only records whether it is started, for the libraries that check.
class System {
public:
  static void Initialize() { sInitialized = true; }
  static void Terminate() { sInitialized = false; }
  static bool IsInitialized() { return sInitialized; }

private:
  inline static bool sInitialized = false;
};

} // namespace Wm4
