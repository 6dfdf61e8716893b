// qzCadKitReader: the child process in which Open CASCADE reads files for
// the CAD kit stand-in (see IsolatedModelRead).
#include "IsolatedModelRead.h"

#include <qzIsolatedRead/IsolatedRead.h>

int main(int argc, char** argv) {
  return qz::isolated::IsolatedRead::serve(argc, argv, &cadkit::IsolatedModelRead::readInChild);
}
