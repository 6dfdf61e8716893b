#pragma once

// Loading VRML text in the tests: through a driver of the test's own (what
// the mesh manager would do) or through the reader alone, whose owner here
// records the messages and makes copies as the driver does.

#include "VrmlTestSupport.h"

#include <qzSceneGraph/qzErrorMessage.h>
#include <qzVrmlDriver/VrmlReader.h>
#include <qzVrmlDriver/VrmlReaderOwner.h>

#include <zlib.h>

#include <string>
#include <vector>

namespace qztest {

struct Message {
  std::int64_t kind;
  std::int64_t line;
  std::string text;
  bool operator==(const Message&) const = default;
};

inline void PrintTo(const Message& m, std::ostream* out) {
  *out << "{" << m.kind << ", " << m.line << ", \"" << m.text << "\"}";
}

/// bytes gzip-compressed, as a file.
inline void writeGzipFile(const std::string& path, const std::string& bytes) {
  gzFile file = gzopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  if (!bytes.empty()) {
    ASSERT_EQ(gzwrite(file, bytes.data(), unsigned(bytes.size())), int(bytes.size()));
  }
  ASSERT_EQ(gzclose(file), Z_OK);
}

struct Loaded {
  bool ok = false;
  tObjects objects;
  std::vector<Message> messages;
};

inline Loaded loadPath(const qz::qzVrmlMeshDriver& driver, const std::string& path,
                       qz::qzProgressNotifierInterface* notifier = nullptr) {
  Loaded loaded;
  qz::qzCatalog<qz::qzImage> images("images");
  loaded.ok = driver.loadMeshes(loaded.objects, path, notifier, {}, images);
  std::vector<qz::qzErrorMessage> messages;
  driver.getLastErrorsAndWarnings(messages);
  for (const auto& m : messages) loaded.messages.push_back({m.mCode, m.mLine, m.mMessage});
  return loaded;
}

/// The text written as name in a fresh folder (gzip-compressed when asked)
/// and loaded through a new driver.
inline Loaded loadText(const std::string& text, bool gzip = false,
                       const std::string& name = "scene.wrl") {
  ScopedTempDir dir;
  const std::string path = dir.file(name);
  if (gzip) {
    writeGzipFile(path, text);
  } else {
    writeFile(path, text);
  }
  qz::qzVrmlMeshDriver driver;
  return loadPath(driver, path);
}

/// The one spatial a load gave (null when it gave none or several).
inline qz::qzSpatial* rootOf(const Loaded& loaded) {
  if (loaded.objects.size() != 1 || !loaded.objects.front()->IsDerived(qz::qzSpatial::TYPE))
    return nullptr;
  return static_cast<qz::qzSpatial*>(loaded.objects.front().get());
}

/// The n-th child of a node, or null.
inline qz::qzSpatial* childOf(qz::qzSpatial* spatial, int n) {
  if (!spatial || !spatial->IsDerived(qz::qzNode::TYPE)) return nullptr;
  auto* node = static_cast<qz::qzNode*>(spatial);
  return n < node->getNbChildren() ? node->getChild(n) : nullptr;
}

/// The first geometry below spatial, depth first.
inline qz::qzGeometry* firstGeometry(qz::qzSpatial* spatial) {
  if (!spatial) return nullptr;
  if (spatial->IsDerived(qz::qzGeometry::TYPE)) return static_cast<qz::qzGeometry*>(spatial);
  if (!spatial->IsDerived(qz::qzNode::TYPE)) return nullptr;
  auto* node = static_cast<qz::qzNode*>(spatial);
  for (int i = 0; i < node->getNbChildren(); ++i)
    if (qz::qzGeometry* found = firstGeometry(node->getChild(i))) return found;
  return nullptr;
}

/// An owner for the reader alone, doing what the driver does.
class RecordingOwner : public qz::VrmlReaderOwner, private qz::qzVrmlMeshDriver {
public:
  void addErrorMessage(int kind, int line, const std::string& text) override {
    messages.push_back({kind, line, text});
  }
  bool shouldLoadShapeAsNode() const override { return false; }
  qz::qzSpatial* copyNode(qz::qzSpatial* spatial) override {
    return qz::qzVrmlMeshDriver::copyNode(spatial);
  }
  qz::qzSpatial* instanciateComponent(qz::qzSpatial* spatial) override {
    return qz::qzVrmlMeshDriver::instanciateComponent(spatial);
  }
  qz::qzSpatial* addXRefComponent(const std::string& path) override {
    return qz::qzVrmlMeshDriver::addXRefComponent(path);
  }

  std::vector<Message> messages;
};

/// The top-level objects the reader alone makes of text.
struct ReaderRun {
  bool ok = false;
  std::vector<qz::qzPointer<qz::qzObject>> objects;
  std::vector<Message> messages;
};

inline ReaderRun readText(const std::string& text) {
  ScopedTempDir dir;
  const std::string path = dir.file("scene.wrl");
  writeFile(path, text);
  RecordingOwner owner;
  qz::VrmlReader reader(owner);
  ReaderRun run;
  run.ok = reader.load(path, nullptr, nullptr);
  run.objects = reader.getObjects();
  run.messages = owner.messages;
  return run;
}

inline const std::string kHeader = "#VRML V2.0 utf8\n";

} // namespace qztest
