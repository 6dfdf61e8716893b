/*
 * Turns the depth tester's result bytes into a list of reached boxes. collectResults reads what
 * has come in, publishes it as mCurrent only if it differs or was forced, and then opens the next
 * round; testVisibility adds a kind to that round and finishTests stamps and closes it. mFrame
 * carries the camera and stamp from a round to the collection that follows.
 */
#include <LumerisPlugin/OcclusionDepthTester.h>
#include <LumerisPlugin/OcclusionHZBManager.h>

#include <qzRendering/qzTestData.h>

#include <cstddef>

namespace kv {

namespace {

// A result byte adds the opaque test's 64 (visible) or 16 (cut only) to the
// ghost test's 128 or 32.
constexpr std::uint8_t kReached = 0xF0;
constexpr std::uint8_t kGhostReached = 0xA0;
constexpr std::uint8_t kVisible = 0xC0;

} // namespace

OcclusionHZBManager::OcclusionHZBManager(const qz::qzTestData& boxes, std::unique_ptr<OcclusionDepthTester> tester)
    : mBoxes(boxes), mTester(std::move(tester)) {}

OcclusionHZBManager::~OcclusionHZBManager() = default;

void OcclusionHZBManager::collectResults(qz::qzOpenGLPassRenderingContext* context) {
  const std::uint8_t* data = nullptr;
  int count = 0, stride = 0;
  Wm4::Vector2<unsigned> viewport(0, 0);
  if (mTester->getResult(data, count, stride, mPending.mCamera, viewport) && data) {
    mPending.mPixelWidth = viewport[0];
    mPending.mPixelHeight = viewport[1];
    mPending.mInfos.clear();
    // Discarded results leave the list empty, and that empty list is still compared and may be
    // published.
    if (!mTester->discardResults()) {
      const std::size_t boxes = mBoxes.getStaticBoxes().size();
      const std::size_t results = count > 0 ? std::size_t(count) : 0;
      const std::size_t step = stride > 0 ? std::size_t(stride) : 1;
      // The position of a result is the box index, so reading stops at the shorter of the two
      // lists.
      for (std::size_t i = 0; i < results && i < boxes; ++i) {
        // Byte 64, opaque visible only, gives the flags (true, false); 32, ghost cut only, gives
        // (false, true); 0 is skipped.
        const std::uint8_t r = data[i * step];
        if ((r & kReached) == 0) continue;
        ofLoader::VisibilityInfo info;
        info.mVisiblerId = std::uint32_t(i);
        // An entry's bit 0 (the opaque value's place) says the ghost test
        // missed the box, bit 1 (the ghost value's place) that only cut
        // planes reached it.
        info.mFlags = ofLoader::VisibilityTestFlags::FromBooleans((r & kGhostReached) == 0, (r & kVisible) == 0);
        mPending.mInfos.push_back(info);
      }
    }
    // The recorded camera replaces the one getResult was given to fill. It and the stamp have to
    // be taken before mFrame is reset below.
    mFrame.getCamera().copyCameraInfoTo(mPending.mCamera);
    mPending.mStamp = mFrame.getStamp();
    if (mPending != mCurrent || mForceNew) {
      mNewVisibility = true;
      mForceNew = false;
      mCurrent.stoleContent(mPending);
    }
  }
  // The flags start empty for the new round and gather the kinds that testVisibility is called
  // with.
  mPending.mTestFlags = ofLoader::VisibilityTestFlags();
  mTester->beginTests(context);
  mFrame.reset();
}

void OcclusionHZBManager::testVisibility(int visibleValue, int cutValue, qz::TextureReference depth,
                                         qz::qzOpenGLPassRenderingContext* context, int kind, bool sameDepth) {
  mFrame.captureCamera(context);
  if (visibleValue != 0) mPending.mTestFlags |= ofLoader::VisibilityTestFlagValue(kind);
  mTester->testVisibility(visibleValue, cutValue, depth, context, sameDepth);
}

void OcclusionHZBManager::finishTests(qz::qzOpenGLPassRenderingContext* context) {
  mFrame.captureCamera(context);
  mFrame.snapStamp(context);
  mTester->endTest(context);
}

bool OcclusionHZBManager::onNewDMU() {
  mTester->updateBoxes();
  return true;
}

} // namespace kv
