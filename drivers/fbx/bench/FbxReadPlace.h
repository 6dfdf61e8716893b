#pragma once

// Where the SDK layer's assimp reads during a benchmark: in its child
// process (as it ships) or in this process, so that one program measures
// what the child costs.

#include <cstdlib>

namespace qztest {

/// Sets the place for its life; one benchmark at a time.
class FbxReadPlace {
public:
  explicit FbxReadPlace(bool inProcess) {
    if (inProcess) ::setenv("QZ_FBXSDK_READ_IN_PROCESS", "1", 1);
  }
  ~FbxReadPlace() { ::unsetenv("QZ_FBXSDK_READ_IN_PROCESS"); }
  FbxReadPlace(const FbxReadPlace&) = delete;
  FbxReadPlace& operator=(const FbxReadPlace&) = delete;
};

} // namespace qztest
