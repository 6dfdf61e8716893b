// fbxsdkReader: the child process in which assimp reads files for the FBX
// SDK stand-in (see AssimpSceneReader).
#include "AssimpSceneReader.h"

#include <qzIsolatedRead/IsolatedRead.h>

int main(int argc, char** argv) {
  return qz::isolated::IsolatedRead::serve(argc, argv, &fbxsdk_impl::AssimpSceneReader::readInChild);
}
