/*
 * Holds a table of 16-bit values indexed by material id in a two-channel byte texture buffer and
 * hands it to the GPU after a change. initialize sizes and zeroes the table; until it has produced
 * entries, the setters return without effect and getMaterialIndex reports failure. Writes go to
 * the CPU copy and raise a shared changed flag. updateController consumes that flag, marks the
 * scene dirty and starts the upload, so several edits between two calls cost one upload.
 */
#include <qzRendering/qzMaterialStateTable.h>

#include <qzRendering/qzGPUMaterialManager.h>
#include <qzRendering/qzGPUTextureBuffer.h>

#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzUnitPrefixFormat.h>

#include <cstring>
#include <limits>

namespace qz {

namespace {
// A null engine counts as not using OpenGL, which gives a CPU_ONLY buffer and no manager.
bool drawsWithOpenGL(const qzEngineInterface* engine) { return engine && engine->needOpenGL(); }
} // namespace

struct qzMaterialStateTable::Private {
  Private(qzEngineInterface* engine, const std::string& name, qzGPUMaterialManager* manager)
      : mEngine(engine),
        mEntries(qzGPUTextureBuffer::TWO_CHANNELS, qzGPUTextureBuffer::GPU_UNSIGNED_BYTE, qzGPUTextureBuffer::ALIGN_4,
                 drawsWithOpenGL(engine) ? qzGPUTextureBuffer::PIXEL_BUFFER_UPLOAD : qzGPUTextureBuffer::CPU_ONLY),
        mName(name), mUsesOpenGL(drawsWithOpenGL(engine)) {
    // Without OpenGL even a manager passed by the caller is ignored, so getMaterialManager returns
    // null and beforeDraw does nothing.
    if (!mUsesOpenGL) return;
    mManager = manager;
    if (!mManager) {
      mManager = new qzGPUMaterialManager();
      // The destructor deletes a manager made here; one passed in stays the caller's.
      mOwnsManager = true;
    }
  }

  // Does no range check: callers compare the index with mMaxId first. Entry 3 starts at byte 6.
  void write(std::uint32_t index, std::uint16_t value) {
    // Machine byte order: on this platform the low byte lands in R.
    std::memcpy(mEntries.editData() + std::size_t(index) * sizeof(value), &value, sizeof(value));
  }

  // Highest valid index, inclusive. It is 0 for an empty table as well as for a table of one
  // entry, so methods test mEntries.empty() before trusting it.
  std::uint32_t mMaxId = 0;
  qzEngineInterface* mEngine;
  qzGPUTextureBuffer mEntries;
  qzGPUMaterialManager* mManager = nullptr;
  std::string mName;
  bool mChanged = false;
  bool mOwnsManager = false;
  bool mUsesOpenGL;
};

qzMaterialStateTable::qzMaterialStateTable(qzEngineInterface* engine, const std::string& name,
                                           qzGPUMaterialManager* manager)
    : mPrivate(std::make_unique<Private>(engine, name, manager)) {
  setPriority(std::numeric_limits<std::int32_t>::max());
  setName(name);
}

qzMaterialStateTable::~qzMaterialStateTable() {
  if (mPrivate->mOwnsManager) delete mPrivate->mManager;
}

void qzMaterialStateTable::initialize(std::uint32_t maxId) {
  Private& d = *mPrivate;
  // Raised ahead of the early returns, so a table that ends up empty also reaches the next
  // updateController.
  d.mChanged = true;
  // maxId + 1 entries: the largest id would wrap to an empty table that the
  // setters then believe holds every index.
  if (maxId == std::numeric_limits<std::uint32_t>::max()) {
    d.mEntries.clearBuffer();
    d.mMaxId = 0;
    qzLogObject(WARNING, "memory", qzLog::editPtr())
        << "qzMaterialStateTable " << d.mName << ": cannot hold " << maxId << " + 1 entries";
    return;
  }
  // A maxId of 9 gives 10 entries, each two one-byte channels wide, which together hold one 16-bit
  // value.
  d.mEntries.resizeBuffer(maxId + 1);
  if (d.mEntries.empty()) {
    d.mMaxId = 0;
    return;
  }
  d.mMaxId = maxId;
  qzLogObject(DEBUG, "memory", qzLog::editPtr())
      << "qzMaterialStateTable use "
      << impl::formatWithUnitPrefix(d.mEntries.getRealCPUBufferSizeByte(), 3, 1, true, true, false)
      << "B of memory";
  std::memset(d.mEntries.editData(), 0, std::size_t(d.mEntries.getRealCPUBufferSizeByte()));
}

void qzMaterialStateTable::setMaterialIndex(const std::vector<std::uint32_t>& indices, std::uint16_t value) {
  Private& d = *mPrivate;
  if (d.mEntries.empty()) return;
  // An id beyond the table is skipped on its own; the rest of the list is still written.
  for (const std::uint32_t index : indices)
    if (index <= d.mMaxId) d.write(index, value);
  d.mChanged = true;
}

void qzMaterialStateTable::setMaterialIndex(std::uint32_t index, std::uint16_t value) {
  Private& d = *mPrivate;
  if (d.mEntries.empty()) return;
  if (index <= d.mMaxId) d.write(index, value);
  d.mChanged = true;
}

void qzMaterialStateTable::setMaterialIndexForAll(std::uint16_t value) {
  Private& d = *mPrivate;
  if (d.mEntries.empty()) return;
  // The bound is inclusive: with mMaxId 9, entries 0 to 9 are written.
  for (std::uint64_t index = 0; index <= d.mMaxId; ++index) d.write(std::uint32_t(index), value);
  d.mChanged = true;
}

void qzMaterialStateTable::clearMaterialStateTable() {
  Private& d = *mPrivate;
  if (d.mEntries.empty()) return;
  std::memset(d.mEntries.editData(), 0, std::size_t(d.mEntries.getRealCPUBufferSizeByte()));
  d.mChanged = true;
}

// On failure the caller's value is left as it was.
bool qzMaterialStateTable::getMaterialIndex(std::uint32_t index, std::uint16_t& value) const {
  const Private& d = *mPrivate;
  if (d.mEntries.empty() || index > d.mMaxId) return false;
  std::memcpy(&value, d.mEntries.getData() + std::size_t(index) * sizeof(value), sizeof(value));
  return true;
}

void qzMaterialStateTable::updateController(qzGenericRenderingContext*) {
  Private& d = *mPrivate;
  if (!d.mChanged) return;
  d.mChanged = false;
  if (d.mEngine && d.mEngine->getScene()) d.mEngine->getScene()->setDirty(1, true, false);
  d.mEntries.uploadBufferToGPU();
}

void qzMaterialStateTable::beforeDraw(qzGenericRenderingContext* context) {
  if (mPrivate->mManager) mPrivate->mManager->update(context);
}

const qzGPUTextureBuffer& qzMaterialStateTable::getGPUBuffer() const { return mPrivate->mEntries; }
std::uint32_t qzMaterialStateTable::getWidth() const { return mPrivate->mEntries.getGPUTexWidth(); }
std::uint32_t qzMaterialStateTable::getHeight() const { return mPrivate->mEntries.getGPUTexHeight(); }
qzGPUMaterialManager* qzMaterialStateTable::getMaterialManager() const { return mPrivate->mManager; }
std::uint32_t qzMaterialStateTable::getMaxMaterialId() const { return mPrivate->mMaxId; }
const std::string& qzMaterialStateTable::getName() const { return mPrivate->mName; }

} // namespace qz
