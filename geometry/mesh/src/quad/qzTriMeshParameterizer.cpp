/*
 * Keeps the list of meshes, the texture and chart settings and a mutex pointer, and defines how
 * they are copied, moved and set. The setters store their values unchecked. Copies refer to the
 * same meshes, since the list holds plain pointers. Locking goes through whichever mutex is set at
 * the time of the call.
 */
#include <qzMeshLib/qzTriMeshParameterizer.h>

#include <qzSystem/qzMutex.h>

#include <utility>

qzTriMeshParameterizer::qzTriMeshParameterizer() = default;

qzTriMeshParameterizer::qzTriMeshParameterizer(const qzTriMeshParameterizer& other) = default;

// Only the mesh list is taken from the source; its settings and mutex stay, so both objects then
// lock the same mutex.
qzTriMeshParameterizer::qzTriMeshParameterizer(qzTriMeshParameterizer&& other) noexcept
    : mReserved{other.mReserved[0], other.mReserved[1]}, mMeshes(std::move(other.mMeshes)),
      mTextureWidth(other.mTextureWidth), mTextureHeight(other.mTextureHeight),
      mTextureUnit(other.mTextureUnit), mQuality(other.mQuality), mGutterSize(other.mGutterSize),
      mMaxTriangleStretch(other.mMaxTriangleStretch), mMutex(other.mMutex) {
  // A moved-from vector is only promised to be valid: the source is
  // promised to be empty.
  other.mMeshes.clear();
}

qzTriMeshParameterizer::~qzTriMeshParameterizer() = default;

qzTriMeshParameterizer&
qzTriMeshParameterizer::operator=(const qzTriMeshParameterizer& other) = default;

qzTriMeshParameterizer& qzTriMeshParameterizer::operator=(qzTriMeshParameterizer&& other) noexcept {
  // Without this test a self-move would reach the clear below and lose the object's own meshes.
  if (this == &other) return *this;
  mReserved[0] = other.mReserved[0];
  mReserved[1] = other.mReserved[1];
  mMeshes = std::move(other.mMeshes);
  other.mMeshes.clear();
  mTextureWidth = other.mTextureWidth;
  mTextureHeight = other.mTextureHeight;
  mTextureUnit = other.mTextureUnit;
  mQuality = other.mQuality;
  mGutterSize = other.mGutterSize;
  mMaxTriangleStretch = other.mMaxTriangleStretch;
  mMutex = other.mMutex;
  return *this;
}

// Hands out the list itself, so changes through the reference take effect at once.
std::vector<qz::qzTriMesh*>& qzTriMeshParameterizer::editMeshes() { return mMeshes; }

void qzTriMeshParameterizer::setTextureResolution(unsigned width, unsigned height) {
  mTextureWidth = width;
  mTextureHeight = height;
}

void qzTriMeshParameterizer::setTextureUnit(unsigned unit) { mTextureUnit = unit; }

void qzTriMeshParameterizer::setQuality(tChartificationQuality quality) { mQuality = quality; }

void qzTriMeshParameterizer::setGutterSize(float size) { mGutterSize = size; }

void qzTriMeshParameterizer::setMaxTriangleStretch(float stretch) { mMaxTriangleStretch = stretch; }

// Null turns locking off. Changing the pointer between lockMutex and unlockMutex would send the
// unlock to a different mutex than the lock.
void qzTriMeshParameterizer::setMutex(qz::qzMutex* mutex) { mMutex = mutex; }

void qzTriMeshParameterizer::computeCharts() {}

void qzTriMeshParameterizer::parameterizeMeshes() {}

void qzTriMeshParameterizer::lockMutex() {
  if (mMutex) mMutex->lock();
}

void qzTriMeshParameterizer::unlockMutex() {
  if (mMutex) mMutex->unlock();
}
