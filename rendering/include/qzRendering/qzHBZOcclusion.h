#pragma once

#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/qzRenderingExport.h>
#include <qzRendering/qzTestData.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzPointer.h>

#include <Wm4/Vector2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qz {

class FrameBufferObject;
class qzCamera;
class qzCuller;
class qzCutPlane;
class qzOpenGLPassRenderingContext;
class qzShader;
class qzSpatial;
class qzVertexBuffer;

/// The GPU side of one qzTestData: one point per item, at its result slot
/// (static boxes, then light nodes, then dynamic boxes), carrying the box
/// centre and extent. Owned by the caller and registered with a tester; the
/// test data must outlive it. Render thread only.
class QZRENDERING_EXPORT qzHBZTestData {
public:
  qzHBZTestData(const qzTestData& base, unsigned resultWidth);
  ~qzHBZTestData();
  qzHBZTestData(const qzHBZTestData&) = delete;
  qzHBZTestData& operator=(const qzHBZTestData&) = delete;

  const qzTestData& getBaseData() const { return *mBase; }
  qzVertexBuffer* getStaticItemListVBO() const { return mStaticItems.get(); }
  qzVertexBuffer* getDynamicItemListVBO() const { return mDynamicItems.get(); }
  qzVertexBuffer* getStaticLightListVBO() const { return mLights.get(); }
  unsigned getResultWidth() const { return mResultWidth; }
  unsigned getTheoriticalHeight() const { return mTotalItems / mResultWidth + 1; }

  /// Recreates a buffer whose list changed size (which withholds the next
  /// results), rewrites the lists whose change flag is set (dynamic boxes
  /// only where they moved) and drops their copies on the card.
  void updateVertexBuffer();
  /// The withhold flag, cleared.
  bool discardResults();

private:
  Wm4::Vector2<float> slotPosition(std::uint32_t slot) const;

  const qzTestData* mBase;
  qzAttributes mAttributes;
  qzPointer<qzVertexBuffer> mStaticItems;
  qzPointer<qzVertexBuffer> mDynamicItems;
  qzPointer<qzVertexBuffer> mLights;
  bool mDiscard = true;
  unsigned mResultWidth;
  std::uint32_t mTotalItems = 0;
  // The first slot the light and dynamic points were last placed from.
  std::uint32_t mLightSlotBase = 0;
  std::uint32_t mDynamicSlotBase = 0;
};

/// The hierarchical depth-buffer occlusion tester. Each frame it reduces a
/// depth texture to an 8-level maximum-depth pyramid (512 x 256 at level 0,
/// "HBZ_0" to "HBZ_7"), draws one point per item of the tests into the
/// result texture "HBZ_CULLING" (the frustum, the cut planes and a
/// conservative box-against-pyramid test write the item's output value,
/// outputs of one frame adding up, saturated at 255) and starts copying it
/// to a pixel buffer; the next frame's getResult maps the copy: results are
/// one frame late, with the camera and viewport that made them.
///
/// Per frame: getResult, beginTests, testVisibility (one or more), endTest.
/// The registered test data are not owned. Needs the GL renderer and a
/// current context for every call but the constructor and getResult's
/// early answers. Render thread only.
class QZRENDERING_EXPORT qzHBZOcclusion {
public:
  struct DataToTest {
    DataToTest() = default;
    DataToTest(int visibleValue, int cutValue, qzHBZTestData* testData)
        : mVisibleValue(visibleValue), mCutValue(cutValue), mTestData(testData) {}
    /// Written for a visible item, in 1/255.
    int mVisibleValue = 0;
    /// Written for a visible item that cut planes remove wholly; 0 reports
    /// such items as not visible.
    int mCutValue = 0;
    qzHBZTestData* mTestData = nullptr;
  };

  static constexpr int kLevels = 8;

  qzHBZOcclusion();
  ~qzHBZOcclusion();
  qzHBZOcclusion(const qzHBZOcclusion&) = delete;
  qzHBZOcclusion& operator=(const qzHBZOcclusion&) = delete;

  unsigned getResultsWidth() const { return mResultsWidth; }
  unsigned getResultsHeight() const { return mResultsHeight; }
  std::uint32_t getResultCapacity() const { return mResultCapacity; }
  void registerHBZTestData(qzHBZTestData* data) { mRegistered.insert(data); }
  void unregisterHBZTestData(qzHBZTestData* data) { mRegistered.erase(data); }

  void beginTests(qzOpenGLPassRenderingContext* context);
  /// The depth texture is released on return. With sameDepth the caller
  /// vouches that nothing drew into the depth since the frame's previous
  /// test: the pyramid that test built is used again when it came from the
  /// same texture at the same viewport size (otherwise, and without
  /// sameDepth, it is built from the depth). When none of the tests given
  /// has a box or a light to draw, nothing is built or drawn (the cut planes
  /// are still collected) and the next test builds its own pyramid; with no
  /// test at all the pyramid is built.
  void testVisibility(const std::vector<DataToTest>& tests, TextureReference depth,
                      qzOpenGLPassRenderingContext* context, bool sameDepth = false);
  void testVisibility(int visibleValue, int cutValue, qzHBZTestData& data, TextureReference depth,
                      qzOpenGLPassRenderingContext* context);
  void endTest(qzOpenGLPassRenderingContext* context);
  /// The previous frame's bytes: slot s at data[2 s]; count slots, stride 2.
  /// Null data while results are withheld or before any test data; the
  /// camera and viewport (either may be null) are filled in any case. The
  /// bytes stay valid until a beginTests grows the capacity.
  void getResult(const std::uint8_t*& data, int& count, int& stride, qzCamera* camera,
                 Wm4::Vector2<unsigned>* viewport);

  /// A pyramid level's framebuffer, for inspection.
  FrameBufferObject* getLevel(int level) const { return mPyramid[std::size_t(level)].get(); }

private:
  struct Level {
    int mWidth = 0, mHeight = 0;
    float mSize[2] = {0, 0};
    float mTexel[2] = {0, 0};
    float mHalfTexel[2] = {0, 0};
  };

  void collectCutPlanes(qzOpenGLPassRenderingContext* context);
  void buildPyramid(TextureReference& depth, qzOpenGLPassRenderingContext* context);
  qzShader* boxProgram(bool& grouped);
  void sendFrustum(qzShader* shader, qzOpenGLPassRenderingContext* context);
  void drawPoints(qzVertexBuffer* buffer, std::size_t count);
  /// Whether the test has a box or a light whose point it would draw.
  static bool HasItems(const DataToTest& test);

  qzShader* mFirstLevel = nullptr;
  qzShader* mMidLevels = nullptr;
  qzShader* mLastLevel = nullptr;
  qzShader* mBoxes = nullptr;
  qzShader* mBoxesCut = nullptr;
  qzShader* mBoxesCutGrouped = nullptr;
  qzShader* mLightBoxes = nullptr;
  std::uint32_t mResultCapacity = 0;
  unsigned mResultsWidth = 256;
  unsigned mResultsHeight = 1;
  std::unique_ptr<qzCuller> mCuller;
  qzPointer<qzCamera> mTestCamera;
  unsigned mTestViewport[2] = {0, 0};
  std::array<qzPointer<FrameBufferObject>, kLevels> mPyramid;
  std::array<Level, kLevels> mLevels;
  std::array<std::string, kLevels> mSamplerNames;
  qzPointer<FrameBufferObject> mResults;
  std::vector<std::string> mPlaneNames;
  std::set<qzHBZTestData*> mRegistered;
  std::vector<qzCutPlane*> mCutPlanes;
  /// Keeps the planes listed alive: a plane freed while the list is kept
  /// (the root reported no change) must not be read.
  std::vector<qzPointer<qzCutPlane>> mCutPlaneRefs;
  /// The root the list was walked from (compared, never read).
  const qzSpatial* mCutPlanesRoot = nullptr;
  std::vector<std::uint8_t> mResultBuffer;
  /// What the pyramid was built from since beginTests: the depth texture's
  /// name and the viewport's size (a name of 0: not built this frame).
  std::uint32_t mPyramidDepth = 0;
  int mPyramidSize[2] = {0, 0};
  bool mDiscard = false;
};

} // namespace qz
