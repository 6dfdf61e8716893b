#pragma once

// Where the SDK layer's assimp reads during a benchmark: in its child
// process (as it ships) or in this process, so that one program measures
// what the child costs. The layer asks this program (FbxReadPlace.cpp, a
// symbol the benchmark exports for it); no other program has the switch.

namespace qztest {

/// Sets the place for its life; one benchmark at a time.
class FbxReadPlace {
public:
  explicit FbxReadPlace(bool inProcess);
  ~FbxReadPlace();
  FbxReadPlace(const FbxReadPlace&) = delete;
  FbxReadPlace& operator=(const FbxReadPlace&) = delete;
};

} // namespace qztest
