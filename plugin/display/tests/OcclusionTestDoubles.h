#pragma once

// Stand-ins for the card's side of the occlusion tests: a depth-buffer
// tester that hands back scripted result bytes and a query tester whose
// queries answer scripted sample counts (no GL needed), and an engine that
// only draws stamps. The manager and the validator run for real over them,
// with boxes read back from a visiblers file.

#include <LumerisPlugin/OcclusionDepthTester.h>
#include <LumerisPlugin/OcclusionManager.h>
#include <LumerisPlugin/OcclusionQueryTester.h>

#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzEngineInterface.h>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace occlusiontest {

/// What the depth-buffer double answers and what it was asked.
struct DepthScript {
  /// One byte per box, at stride 2 as the card's tester lays them out.
  std::vector<std::uint8_t> bytes;
  /// The count reported; -1 for bytes.size().
  int count = -1;
  bool hasResult = true;
  bool discard = false;
  int updates = 0;
  std::vector<int> testedValues;
};

class DepthDouble : public kv::OcclusionDepthTester {
public:
  explicit DepthDouble(std::shared_ptr<DepthScript> script) : mScript(std::move(script)) {}
  void beginTests(qz::qzOpenGLPassRenderingContext*) override {}
  void testVisibility(int visibleValue, int, qz::TextureReference, qz::qzOpenGLPassRenderingContext*,
                      bool) override {
    mScript->testedValues.push_back(visibleValue);
  }
  void endTest(qz::qzOpenGLPassRenderingContext*) override {}
  bool getResult(const std::uint8_t*& data, int& count, int& stride, qz::qzCamera&,
                 Wm4::Vector2<unsigned>& viewport) override {
    viewport = Wm4::Vector2<unsigned>(64, 32);
    if (!mScript->hasResult) return false;
    mLaidOut.assign(mScript->bytes.size() * 2, 0);
    for (std::size_t i = 0; i < mScript->bytes.size(); ++i) mLaidOut[2 * i] = mScript->bytes[i];
    data = mLaidOut.data();
    count = mScript->count < 0 ? int(mScript->bytes.size()) : mScript->count;
    stride = 2;
    return true;
  }
  bool discardResults() override { return std::exchange(mScript->discard, false); }
  void updateBoxes() override { ++mScript->updates; }

private:
  std::shared_ptr<DepthScript> mScript;
  std::vector<std::uint8_t> mLaidOut;
};

/// What the query double answers (samples by kind index and box, 1 when
/// not listed) and what it was asked, frame by frame.
struct QueryScript {
  std::map<std::pair<std::uint64_t, std::uint32_t>, std::int32_t> samples;
  /// Per frame (beginTests), the ids queried per kind index.
  std::vector<std::map<std::uint64_t, std::vector<std::uint32_t>>> frames;
  /// Replaces the stamp that endTest records, when valid.
  qz::Stamp stampOverride = qz::Stamp::Invalid();
};

class QueryDouble : public kv::OcclusionQueryTester {
public:
  explicit QueryDouble(std::shared_ptr<QueryScript> script) : mScript(std::move(script)) {}
  void beginTests(qz::qzOpenGLPassRenderingContext*) override {
    mScript->frames.emplace_back();
    mInFlight.clear();
  }
  void testVisibility(qz::qzOpenGLPassRenderingContext*, const std::vector<std::uint32_t>& ids,
                      std::uint64_t kind) override {
    std::vector<std::uint32_t>& queried = mScript->frames.back()[kind];
    queried.insert(queried.end(), ids.begin(), ids.end());
    for (std::uint32_t id : ids) {
      qz::OcclusionQueryResult result;
      result.mBoxIndex = id;
      result.mUserValue = kind;
      const auto known = mScript->samples.find({kind, id});
      result.mSamples = known == mScript->samples.end() ? 1 : known->second;
      mInFlight.push_back(result);
    }
  }
  void endTest(qz::qzOpenGLPassRenderingContext* context, const qz::Stamp& stamp) override {
    mDelivered.swap(mInFlight);
    mInFlight.clear();
    context->getCamera()->copyCameraInfoTo(mCamera);
    mStamp = mScript->stampOverride.isValid() ? mScript->stampOverride : stamp;
  }
  const std::vector<qz::OcclusionQueryResult>& getResult(const qz::qzCamera*& camera, qz::Stamp& stamp) override {
    camera = &mCamera;
    stamp = mStamp;
    return mDelivered;
  }
  void enableActiveWaitMode(bool) override {}

private:
  std::shared_ptr<QueryScript> mScript;
  std::vector<qz::OcclusionQueryResult> mInFlight;
  std::vector<qz::OcclusionQueryResult> mDelivered;
  qz::qzCamera mCamera;
  qz::Stamp mStamp = qz::Stamp::Invalid();
};

/// An engine that draws nothing; the frame steps take their stamps from it.
class StampEngine : public qz::qzEngineInterface {
public:
  bool needOpenGL() const override { return false; }
  bool isReady() const override { return true; }
  bool loadCoreSettings(const std::string&) override { return true; }
  void initializeEngine() override {}
  void privateRestorePreviousFrame() override {}
  void privateDraw() override {}
};

/// At (x, 0, 0) looking down +x, near 0.1.
inline void lookAlongX(qz::qzCamera& camera, float x) {
  camera.SetFrame({x, 0.0f, 0.0f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  camera.SetFrustum(60.f, 1.f, 0.1f, 1000.f);
}

/// A rendering context with the engine and a camera at x = 0.
struct Frame {
  Frame() {
    lookAlongX(camera, 0.0f);
    context.mEngine = &engine;
    context.setCamera(&camera);
  }
  StampEngine engine;
  qz::qzCamera camera;
  qz::qzOpenGLPassRenderingContext context;
};

} // namespace occlusiontest
