/*
 * Runs the store's save loop on a thread joined at destruction.
 */
#include "qzFbxPeripheralData.h"

#include <qzFBX/qzFBXThreadSaver.h>

namespace qz {

qzFBXThreadSaver::~qzFBXThreadSaver() { waitThread(2147483647); }

void qzFBXThreadSaver::run() { qzFbxPeripheral::tData::Of(*mStore).saveLoop(); }

} // namespace qz
