/*
 * Reads text byte by byte through Read, keeping in the buffer the line end or blank that stopped
 * it.
 */
#include <fbxsdk/FbxStream.h>

FbxStream::~FbxStream() = default;

char* FbxStream::ReadString(char* buffer, int maxSize, bool stopAtFirstWhiteSpace) {
  if (!buffer || maxSize < 1) return nullptr;
  int length = 0;
  // One byte stays reserved for the terminator, so a maxSize of 1 reads nothing and returns null.
  while (length < maxSize - 1) {
    char byte = 0;
    if (Read(&byte, 1) != 1) break;
    buffer[length++] = byte;
    if (byte == '\n' || (stopAtFirstWhiteSpace && (byte == ' ' || byte == '\t'))) break;
  }
  buffer[length] = '\0';
  return length > 0 ? buffer : nullptr;
}
