#include <qzFBX/qzFbxPeripheral.h>
#include <qzFBX/qzFbxStream.h>

int qzFbxStream::Write(const void* data, int size) { return mStore->write(data, size); }

int qzFbxStream::Read(void* data, int size) { return mStore->read(data, size); }
