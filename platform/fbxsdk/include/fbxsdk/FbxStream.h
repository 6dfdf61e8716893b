#pragma once

#include <fbxsdk/FbxDataType.h>
#include <fbxsdk/fbxsdkExport.h>

/// A byte stream the SDK writes object content to and reads it from
/// (FbxObject::ContentWriteTo / ContentReadFrom). One request moves at most
/// 2^31 - 1 bytes; Write and Read answer the number of bytes moved, which is
/// less than asked only when the stream cannot take or give more.
/// Implementations say which thread may use them.
class FBXSDK_EXPORT FbxStream {
public:
  enum EState { eClosed = 0, eOpen = 1, eEmpty = 2 };
  enum ESeekPos { eBegin = 0, eCurrent = 1, eEnd = 2 };

  FbxStream() = default;
  virtual ~FbxStream();
  FbxStream(const FbxStream&) = delete;
  FbxStream& operator=(const FbxStream&) = delete;

  virtual EState GetState() = 0;
  virtual bool Open(void* streamData) = 0;
  virtual bool Close() = 0;
  virtual bool Flush() = 0;
  virtual int Write(const void* data, int size) = 0;
  virtual int Read(void* data, int size) = 0;
  /// Reads bytes through Read until a line end (kept), a blank when
  /// `stopAtFirstWhiteSpace`, or maxSize - 1 bytes, and ends them with a zero
  /// byte. Null when nothing could be read or maxSize is below 1.
  virtual char* ReadString(char* buffer, int maxSize, bool stopAtFirstWhiteSpace = false);
  virtual int GetReaderID() const = 0;
  virtual int GetWriterID() const = 0;
  virtual void Seek(FbxInt64 offset, ESeekPos seekPos) = 0;
  virtual FbxInt64 GetPosition() const = 0;
  virtual void SetPosition(FbxInt64 position) = 0;
  virtual int GetError() const = 0;
  virtual void ClearError() = 0;
};
