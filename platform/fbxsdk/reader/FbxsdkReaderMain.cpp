// fbxsdkReader: the child process in which assimp reads files for the FBX
// SDK stand-in (see AssimpSceneReader). The program serves its reads on
// its one thread switched to a large stack, which the workers it forks
// keep: assimp's recursion fits, and a read hands nothing to another
// thread.
#include "AssimpSceneReader.h"
#include "LargeStackCall.h"

#include <qzIsolatedRead/IsolatedRead.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  int status = 1;
  std::string error;
  if (!fbxsdk_impl::runWithLargeStack(
          [&] { status = qz::isolated::IsolatedRead::serve(argc, argv, &fbxsdk_impl::AssimpSceneReader::readInChild); },
          error)) {
    std::fprintf(stderr, "fbxsdkReader: %s\n", error.c_str());
    return 1;
  }
  return status;
}
