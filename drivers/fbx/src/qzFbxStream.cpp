/*
 * Forwards stream calls to the store's state, which keeps the read and write positions.
 */
#include "qzFbxPeripheralData.h"

#include <qzFBX/qzFbxStream.h>

int qzFbxStream::Write(const void* data, int size) { return qzFbxPeripheral::tData::Of(*mStore).write(data, size); }

int qzFbxStream::Read(void* data, int size) { return qzFbxPeripheral::tData::Of(*mStore).read(data, size); }
