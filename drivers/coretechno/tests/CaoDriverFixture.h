/*
 * Runs the mesh driver against a scripted kit in place of the real implementation. Setup binds the
 * kit's library and fetches the kit; a test then fills it with objects, calls `load` and looks at
 * the resulting objects, the error messages and the captured output. Binding does not start the
 * kernel. Teardown unbinds again, which matters because loading answers true at once while
 * something is still bound, and the next test would run on the old kit.
 */
#pragma once

// The driver over the scripted kit (fake/ScriptedKit.h), bound as the
// library's implementation for one test, with the console captured.

#include "QzLogCapture.h"
#include "fake/ScriptedKit.h"

#include <qzCoreTechno/qzCaoMeshDriver.h>
#include <qzCoreTechno/qzCoreTechnoInit.h>

#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace qzcttest {

/// The driver with its protected steps in reach, counting the building
/// calls the walk makes.
class TestDriver : public qz::qzCaoMeshDriver {
public:
  using qzCaoMeshDriver::buildFace;
  using qzCaoMeshDriver::cloneForInstancing;
  using qzCaoMeshDriver::instanciateComponent;
  using qzCaoMeshDriver::mSession;
  using qzCaoMeshDriver::readNamedValueAttributes;
  using qzCaoMeshDriver::updateAnnotationGeometryReferences;
  using qzCaoMeshDriver::makeUniqueComponentName;
  using qzCaoMeshDriver::mMarkupTexts;

  // Running totals over the driver's lifetime: `load` does not reset them, so a test that loads
  // twice sees the sum.
  int components = 0;
  int instances = 0;
  std::vector<std::uint64_t> hookedComponents;

protected:
  qz::qzSpatial* addComponent(std::uint64_t id, const std::string& name, const tTransform& transform,
                              const tMetadataList& metadata, bool hasParent, bool isPart, bool isAssembly) override {
    ++components;
    return qzCaoMeshDriver::addComponent(id, name, transform, metadata, hasParent, isPart, isAssembly);
  }
  qz::qzSpatial* instanciateComponent(std::uint64_t instanceId, qz::qzNode* parent, const tTransform& transform,
                                      const std::string& name, std::uint64_t objectId, qz::qzSpatial* built,
                                      const qz::qzVariant::qzVariantMapImpl& attributes) override {
    ++instances;
    return qzCaoMeshDriver::instanciateComponent(instanceId, parent, transform, name, objectId, built, attributes);
  }
  // Only records the id, in the order of the calls, and does not pass the call on to the base
  // class.
  void onComponent(std::uint64_t objectId, std::uint64_t, const tTransform&, const tMetadataList&,
                   const std::string&, bool) override {
    hookedComponents.push_back(objectId);
  }
};

/// Redirects std::cout into a buffer for its lifetime.
class ConsoleCapture {
public:
  // rdbuf installs the new buffer and answers the old one. `mBuffer` must stay declared before
  // `mOld`, since members are built in that order and the buffer is needed here.
  ConsoleCapture() : mOld(std::cout.rdbuf(mBuffer.rdbuf())) {}
  // The old buffer goes back before `mBuffer` is destroyed, so std::cout never points at a dead
  // buffer.
  ~ConsoleCapture() { std::cout.rdbuf(mOld); }
  std::string text() const { return mBuffer.str(); }
  // Matches text that ends a line, so the tail of a longer line counts too: "b" is found in "ab".
  bool has(const std::string& line) const { return text().find(line + "\n") != std::string::npos; }

private:
  std::ostringstream mBuffer;
  std::streambuf* mOld;
};

class CaoDriverTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(qz::loadCoreTechnoInterface(QZCT_FAKE_SCRIPTED));
    kit = ScriptedKit::current();
    ASSERT_NE(kit, nullptr);
  }
  // Also runs after a failed setup, where unloading with nothing bound does no harm.
  void TearDown() override { qz::unloadCoreTechnoInterface(); }

  /// Loads "model.stp" (or the given path) through the driver's path form.
  bool load(const qz::qzVariant::qzVariantMapImpl& options = {}, const std::string& path = "/models/model.stp") {
    // Results and messages of an earlier load are dropped, so what a test reads afterwards belongs
    // to this load alone.
    out.clear();
    driver.clearErrorMessages();
    qz::qzCatalog<qz::qzImage> images("images");
    return driver.loadMeshes(out, path, nullptr, options, images);
  }
  std::vector<qz::qzErrorMessage> errors() const {
    std::vector<qz::qzErrorMessage> messages;
    driver.getLastErrorsAndWarnings(messages);
    return messages;
  }
  // Answers null for an index out of range, an empty entry or an object that is not a node, so
  // tests should assert on it before use.
  qz::qzNode* topNode(std::size_t i = 0) const {
    return i < out.size() && out[i] && out[i]->IsDerived(qz::qzNode::TYPE) ? static_cast<qz::qzNode*>(out[i].get())
                                                                          : nullptr;
  }

  ScriptedKit* kit = nullptr;
  TestDriver driver;
  qz::qzCoreMeshDriver::tObjects out;
  ConsoleCapture console;
  qztest::LogCapture log;
};

} // namespace qzcttest
