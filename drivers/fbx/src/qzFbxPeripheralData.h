#pragma once

// The state of an out-of-core store, private to the library: the stream and
// the saver thread call its steps, and the tests read it.

#include <qzFBX/qzFBXThreadSaver.h>
#include <qzFBX/qzFbxPeripheral.h>

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzWaitCondition.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class FbxObject;

struct QZFBX_NO_EXPORT qzFbxPeripheral::tData {
  /// The state of a store (a nested type reaches its owner's members).
  static tData& Of(qzFbxPeripheral& store) { return *store.mData; }

  /// One block of the store: its buffer (null while it is out of memory),
  /// its place in the in-memory list, and the flags the saver shares.
  struct Block {
    std::unique_ptr<char[]> buffer;
    std::list<Block*>::iterator inMemory;
    // Under the store's mutex: the block's file holds its bytes; the block
    // waits in the save queue.
    bool saved = false;
    bool queued = false;
  };
  struct Extent {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
  };

  tData(const std::string& folderUtf8, const Settings& settings);

  // The stream's operations.
  int write(const void* data, int size);
  int read(void* data, int size);
  // The saver thread's body.
  void saveLoop();

  void reset();
  bool unloadContentOf(qzFbxPeripheral& store, FbxObject* object);
  bool loadContentOf(qzFbxPeripheral& store, FbxObject* object);
  bool newWriteBlock();
  void claimWriteBlock();
  void queueForSaving(Block* block, std::size_t number);
  bool evictIfNeeded();
  bool bringIntoMemory(Block* block, std::size_t number);
  std::string blockPath(std::size_t number) const;
  void clearContent();

  const std::uint32_t mBlockSize;
  const std::uint32_t mBlockShift;
  const std::uint32_t mInMemoryLimit;
  std::string mFolder;

  // Used by the calling thread alone.
  std::map<const FbxObject*, Extent> mObjects;
  std::vector<std::unique_ptr<Block>> mBlocks;
  std::list<Block*> mInMemory; // least recently used first
  std::uint64_t mWritePosition = 0;
  std::uint32_t mWriteOffset = 0;
  std::size_t mWriteBlockNumber = 0;
  Block* mWriteBlock = nullptr;
  // The write block is known to be neither queued nor being saved, with its
  // saved flag clear, so that bytes can be copied into it without a lock.
  bool mWriteBlockClaimed = false;
  std::uint64_t mReadPosition = 0;
  std::uint64_t mReadEnd = 0;
  std::uint32_t mReadOffset = 0;
  std::size_t mReadBlockNumber = 0;
  Block* mReadBlock = nullptr;

  // Shared with the saver thread, under mMutex.
  qz::qzMutex mMutex;
  qz::qzWaitCondition mCondition;
  std::list<std::pair<Block*, std::size_t>> mSaveQueue;
  Block* mSaving = nullptr;
  std::uint64_t mWriteFailures = 0;
  bool mRunning = true;
  bool mAcknowledge = false;

  std::unique_ptr<qz::qzFBXThreadSaver> mSaver;
};
