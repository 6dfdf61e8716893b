// The store keeps one byte sequence in fixed-size blocks. Positions map to
// blocks by shift and mask; blocks enter a save queue when the writer
// leaves them (or when reading begins, for the partly filled last one), the
// saver thread writes them to their files in queue order, and a saved block
// may leave memory, least recently used first, when room is needed.
//
// The saver reads a block's buffer while it writes the file; the calling
// thread frees a buffer only once the block is saved, and writes into a
// block only after taking it back from the queue and from the saver (the
// claim), so the two never touch a buffer at the same time.

#include "qzFbxPeripheralData.h"

#include <qzFBX/qzFBXThreadSaver.h>
#include <qzFBX/qzFbxPeripheral.h>
#include <qzFBX/qzFbxStream.h>

#include <fbxsdk/FbxMesh.h>
#include <fbxsdk/FbxObject.h>

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace {

// Waits in the eviction and reset loops re-check their condition at least
// this often, whatever wakes them.
constexpr std::uint32_t kWaitSliceMs = 100;

std::string privateFolder() {
  std::string base = qz::qzDirUtils::GetTempFolderUtf8();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string pattern = qz::qzStringUtils::convertCharset(
      base + "/qzFBX" + std::to_string(qz::qzSystemUtils::GetCurrentProcessID()) + "XXXXXX",
      qz::qzStringUtils::UTF8, qz::qzStringUtils::LOCAL_CODEPAGE);
  if (!::mkdtemp(pattern.data())) {
    qz::qzLogObject(qz::WARNING, "qzFBX", qz::qzLog::editPtr())
        << "cannot make the out-of-core folder " << pattern << ": " << std::strerror(errno);
    return std::string();
  }
  return qz::qzStringUtils::convertCharset(pattern, qz::qzStringUtils::LOCAL_CODEPAGE, qz::qzStringUtils::UTF8);
}

} // namespace

qzFbxPeripheral::tData::tData(const std::string& folderUtf8, const Settings& settings)
    : mBlockSize(settings.blockSize), mBlockShift(static_cast<std::uint32_t>(std::countr_zero(settings.blockSize))),
      mInMemoryLimit(settings.inMemoryLimit), mFolder(folderUtf8) {
  assert(std::has_single_bit(mBlockSize) && mBlockSize >= 4096 && mInMemoryLimit >= 2);
  if (mFolder.empty())
    mFolder = privateFolder();
  else
    qz::qzDirUtils::MkpathUtf8(mFolder);
}

qzFbxPeripheral::qzFbxPeripheral(const std::string& folderUtf8, const Settings& settings)
    : mData(std::make_unique<tData>(folderUtf8, settings)) {
  mData->mSaver = std::make_unique<qz::qzFBXThreadSaver>(this);
  try {
    mData->mSaver->startThread();
  } catch (const std::exception& error) {
    // Without the saver no block is ever saved: evictions then fail, and
    // with them the unloads and loads that need room.
    qz::qzLogObject(qz::CRITICAL, "qzFBX", qz::qzLog::editPtr())
        << "cannot start the out-of-core saver thread: " << error.what();
  }
}

qzFbxPeripheral::~qzFbxPeripheral() {
  {
    qz::qzMutexLocker lock(mData->mMutex);
    mData->mRunning = false;
    mData->mCondition.wakeAll();
  }
  mData->mSaver->waitThread(qz::qzThread::kInfinite);
  mData->reset();
  if (!mData->mFolder.empty()) qz::qzDirUtils::ClearFolderUtf8(mData->mFolder, true);
  mData->mSaver.reset();
}

const std::string& qzFbxPeripheral::getFolderUtf8() const { return mData->mFolder; }

std::string qzFbxPeripheral::tData::blockPath(std::size_t number) const {
  return qz::qzStringUtils::convertCharset(mFolder + "/file_" + std::to_string(number) + ".dat",
                                           qz::qzStringUtils::UTF8, qz::qzStringUtils::LOCAL_CODEPAGE);
}

void qzFbxPeripheral::Reset() { mData->reset(); }

void qzFbxPeripheral::tData::reset() {
  {
    qz::qzMutexLocker lock(mMutex);
    for (const auto& [block, number] : mSaveQueue) block->queued = false;
    mSaveQueue.clear();
    // Wait until the saver is idle, so that no block file is written while
    // the blocks go away.
    if (mSaver && mSaver->isRunning()) {
      mAcknowledge = true;
      mCondition.wakeAll();
      while (mAcknowledge && mSaver->isRunning()) mCondition.wait(&mMutex, kWaitSliceMs);
      mAcknowledge = false;
    }
  }
  clearContent();
  if (!mFolder.empty()) qz::qzDirUtils::ClearFolderUtf8(mFolder, false);
}

void qzFbxPeripheral::tData::clearContent() {
  mObjects.clear();
  mInMemory.clear();
  mBlocks.clear();
  mWritePosition = 0;
  mWriteOffset = 0;
  mWriteBlockNumber = 0;
  mWriteBlock = nullptr;
  mWriteBlockClaimed = false;
  mReadPosition = 0;
  mReadEnd = 0;
  mReadOffset = 0;
  mReadBlockNumber = 0;
  mReadBlock = nullptr;
}

bool qzFbxPeripheral::CanUnloadContentOf(FbxObject* object) {
  return object && object->GetClassId().Is(FbxMesh::ClassId);
}

bool qzFbxPeripheral::CanLoadContentOf(FbxObject* object) { return mData->mObjects.count(object) > 0; }

void qzFbxPeripheral::ObjectAdded(FbxObject*) {}

void qzFbxPeripheral::ObjectRemoved(FbxObject*) {}

bool qzFbxPeripheral::UnloadContentOf(FbxObject* object) {
  return CanUnloadContentOf(object) && mData->unloadContentOf(*this, object);
}

bool qzFbxPeripheral::tData::unloadContentOf(qzFbxPeripheral& store, FbxObject* object) {
  // Content is stored once; a later unload reuses the stored copy.
  if (mObjects.count(object)) return true;
  Extent& extent = mObjects[object];
  extent.start = mWritePosition;
  qzFbxStream stream(&store);
  const bool written = object->ContentWriteTo(stream);
  extent.length = mWritePosition - extent.start;
  if (!written) mObjects.erase(object);
  return written;
}

bool qzFbxPeripheral::LoadContentOf(FbxObject* object) { return mData->loadContentOf(*this, object); }

bool qzFbxPeripheral::tData::loadContentOf(qzFbxPeripheral& store, FbxObject* object) {
  const auto found = mObjects.find(object);
  if (found == mObjects.end()) return false;
  // The partly filled last block goes to its file too.
  if (mWriteBlock) queueForSaving(mWriteBlock, mWriteBlockNumber);
  const Extent& extent = found->second;
  mReadPosition = extent.start;
  mReadEnd = extent.start + extent.length;
  mReadBlockNumber = static_cast<std::size_t>(extent.start >> mBlockShift);
  mReadOffset = static_cast<std::uint32_t>(extent.start & (mBlockSize - 1));
  mReadBlock = nullptr;
  if (mReadBlockNumber >= mBlocks.size()) return false;
  Block* block = mBlocks[mReadBlockNumber].get();
  if (!bringIntoMemory(block, mReadBlockNumber)) return false;
  mReadBlock = block;
  qzFbxStream stream(&store);
  return object->ContentReadFrom(stream);
}

int qzFbxPeripheral::tData::write(const void* data, int size) {
  if (size <= 0) return 0;
  if (!mWriteBlock && !newWriteBlock()) return 0;
  const char* source = static_cast<const char*>(data);
  std::size_t left = static_cast<std::size_t>(size);
  int copied = 0;
  for (;;) {
    const std::size_t room = mBlockSize - mWriteOffset;
    const std::size_t now = std::min(left, room);
    if (now > 0) {
      claimWriteBlock();
      std::memcpy(mWriteBlock->buffer.get() + mWriteOffset, source, now);
      mWriteOffset += static_cast<std::uint32_t>(now);
      mWritePosition += now;
      source += now;
      left -= now;
      copied += static_cast<int>(now);
    }
    // A block that is exactly full stays current: the next byte starts
    // the next block.
    if (left == 0) return copied;
    queueForSaving(mWriteBlock, mWriteBlockNumber);
    if (!newWriteBlock()) return copied;
  }
}

bool qzFbxPeripheral::tData::newWriteBlock() {
  if (!evictIfNeeded()) return false;
  auto block = std::make_unique<Block>();
  block->buffer.reset(new (std::nothrow) char[mBlockSize]);
  if (!block->buffer) {
    qz::qzLogObject(qz::WARNING, "qzFBX", qz::qzLog::editPtr()) << "no memory for an out-of-core block";
    return false;
  }
  mBlocks.push_back(std::move(block));
  Block* added = mBlocks.back().get();
  added->inMemory = mInMemory.insert(mInMemory.end(), added);
  mWriteBlock = added;
  mWriteBlockNumber = mBlocks.size() - 1;
  mWriteOffset = 0;
  mWriteBlockClaimed = true;
  return true;
}

// Takes the write block back from the saver before bytes go into it: out
// of the queue, not being written, and no longer saved, so that it is
// saved again with its new bytes.
void qzFbxPeripheral::tData::claimWriteBlock() {
  if (mWriteBlockClaimed) return;
  qz::qzMutexLocker lock(mMutex);
  if (mWriteBlock->queued) {
    mSaveQueue.remove_if([&](const auto& entry) { return entry.first == mWriteBlock; });
    mWriteBlock->queued = false;
  }
  while (mSaving == mWriteBlock) mCondition.wait(&mMutex, kWaitSliceMs);
  mWriteBlock->saved = false;
  mWriteBlockClaimed = true;
}

void qzFbxPeripheral::tData::queueForSaving(Block* block, std::size_t number) {
  if (block == mWriteBlock) mWriteBlockClaimed = false;
  qz::qzMutexLocker lock(mMutex);
  if (block->saved || block->queued) return;
  block->queued = true;
  mSaveQueue.emplace_back(block, number);
  mCondition.wakeAll();
}

bool qzFbxPeripheral::tData::evictIfNeeded() {
  if (mInMemory.size() < mInMemoryLimit) return true;
  qz::qzMutexLocker lock(mMutex);
  for (;;) {
    for (Block* block : mInMemory) {
      if (!block->saved || block == mWriteBlock) continue;
      mInMemory.erase(block->inMemory);
      block->buffer.reset();
      return true;
    }
    // Nothing can leave memory until the saver writes a block; when it has
    // none to write, nothing ever will.
    if (mSaveQueue.empty() && !mSaving) {
      qz::qzLogObject(qz::WARNING, "qzFBX", qz::qzLog::editPtr())
          << "out-of-core store in " << mFolder << ": " << mInMemoryLimit << " blocks held and none can be saved ("
          << mWriteFailures << " block files could not be written)";
      return false;
    }
    if (!mSaver->isRunning()) return false;
    mCondition.wait(&mMutex, kWaitSliceMs);
  }
}

bool qzFbxPeripheral::tData::bringIntoMemory(Block* block, std::size_t number) {
  if (block->buffer) {
    mInMemory.splice(mInMemory.end(), mInMemory, block->inMemory);
    return true;
  }
  if (!evictIfNeeded()) return false;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(blockPath(number).c_str(), "rbe"), &std::fclose);
  if (!file) return false;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[mBlockSize]);
  if (!buffer || std::fread(buffer.get(), 1, mBlockSize, file.get()) != mBlockSize) return false;
  block->buffer = std::move(buffer);
  block->inMemory = mInMemory.insert(mInMemory.end(), block);
  return true;
}

int qzFbxPeripheral::tData::read(void* data, int size) {
  if (size <= 0 || !mReadBlock) return 0;
  char* target = static_cast<char*>(data);
  // A read never goes past the object's own content.
  std::size_t left =
      static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(size), mReadEnd - mReadPosition));
  int copied = 0;
  while (left > mBlockSize - mReadOffset) {
    const std::size_t now = mBlockSize - mReadOffset;
    std::memcpy(target, mReadBlock->buffer.get() + mReadOffset, now);
    mReadPosition += now;
    target += now;
    left -= now;
    copied += static_cast<int>(now);
    ++mReadBlockNumber;
    mReadOffset = 0;
    mReadBlock = nullptr;
    if (mReadBlockNumber >= mBlocks.size()) return copied;
    Block* next = mBlocks[mReadBlockNumber].get();
    if (!bringIntoMemory(next, mReadBlockNumber)) return copied;
    mReadBlock = next;
  }
  std::memcpy(target, mReadBlock->buffer.get() + mReadOffset, left);
  mReadOffset += static_cast<std::uint32_t>(left);
  mReadPosition += left;
  return copied + static_cast<int>(left);
}

void qzFbxPeripheral::tData::saveLoop() {
  qz::qzMutexLocker lock(mMutex);
  for (;;) {
    if (mAcknowledge) {
      // Idle here: a reset may go on.
      mAcknowledge = false;
      mCondition.wakeAll();
    }
    if (!mRunning) return;
    if (mSaveQueue.empty()) {
      mCondition.wait(&mMutex);
      continue;
    }
    const auto [block, number] = mSaveQueue.front();
    mSaveQueue.pop_front();
    block->queued = false;
    mSaving = block;
    const char* bytes = block->buffer.get();
    mMutex.unlock();

    bool written = false;
    int failure = 0;
    if (mFolder.empty()) {
      failure = ENOENT;
    } else if (std::FILE* file = std::fopen(blockPath(number).c_str(), "wbe")) {
      written = std::fwrite(bytes, 1, mBlockSize, file) == mBlockSize;
      if (!written) failure = errno;
      if (std::fclose(file) != 0 && written) {
        written = false;
        failure = errno;
      }
    } else {
      failure = errno;
    }
    if (!written)
      qz::qzLogObject(qz::WARNING, "qzFBX", qz::qzLog::editPtr())
          << "cannot write the out-of-core block file " << blockPath(number) << ": " << std::strerror(failure);

    mMutex.lock();
    // A whole block file only: a short one would read back as damaged.
    if (written)
      block->saved = true;
    else
      ++mWriteFailures;
    mSaving = nullptr;
    mCondition.wakeAll();
  }
}
