#include <qzFBX/qzFBXThreadSaver.h>
#include <qzFBX/qzFbxPeripheral.h>

namespace qz {

qzFBXThreadSaver::~qzFBXThreadSaver() { waitThread(2147483647); }

void qzFBXThreadSaver::run() { mStore->saveLoop(); }

} // namespace qz
