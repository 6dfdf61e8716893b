#pragma once

#include <qzFBX/qzFBXExport.h>

#include <fbxsdk/FbxStream.h>

class qzFbxPeripheral;

/// The stream through which the SDK writes or reads the content of one
/// object: writes go to the store's write cursor, reads come from its read
/// cursor, positioning is ignored. Always open; never owns the store. Used
/// on the thread that uses the store.
class QZFBX_EXPORT qzFbxStream : public FbxStream {
public:
  explicit qzFbxStream(qzFbxPeripheral* store) : mStore(store) {}

  EState GetState() override { return eOpen; }
  bool Open(void*) override { return true; }
  bool Close() override { return true; }
  bool Flush() override { return true; }
  /// The bytes moved; fewer than asked when the store runs out of room.
  int Write(const void* data, int size) override;
  /// The bytes moved; fewer than asked at the end of the object's content
  /// or when a block cannot be read back.
  int Read(void* data, int size) override;
  int GetReaderID() const override { return -1; }
  int GetWriterID() const override { return -1; }
  void Seek(FbxInt64, ESeekPos) override {}
  FbxInt64 GetPosition() const override { return 0; }
  void SetPosition(FbxInt64) override {}
  int GetError() const override { return 0; }
  void ClearError() override {}

private:
  qzFbxPeripheral* mStore;
};
