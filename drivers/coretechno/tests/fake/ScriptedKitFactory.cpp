// Test only: the implementation library over the scripted kit.

#include "ScriptedKit.h"

extern "C" __attribute__((visibility("default"))) qzCt::qzCoreTechnoInterface* getCoreTechnoImplementation() {
  return new qzcttest::ScriptedKit();
}
