// Builds live documents from arbitrary bytes read as a stored document:
// JSON text to Qt values, through the version chain into a record, then
// the content factory's containers with contents of the tests' own types
// (which aggregate each other and reference resources). Every content is
// then looked up with what goes with it and copied, and the document is
// written back to a record. Whatever the input, each step must succeed or
// fail cleanly.

#include <TaskCore/Container.h>
#include <TaskCore/Content.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/Session.h>
#include <TaskCore/factory.h>

#include <JsonQtKit/Json2Qt.h>

#include "QzQuietLog.h"

#include "PrivateContainerAccess.h"
#include "TestContents.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#ifndef QZ_CONTAINER_FUZZ_ENTRY
#define QZ_CONTAINER_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

using kv::asset::Container;
using kv::asset::ContainerInterface;
using kv::asset::Content;
using kv::asset::PrivateContainer;
using kv::asset::PrivateContainerAccess;

void Check(bool condition) {
  if (!condition) std::abort();
}

void Exercise(const ContainerInterface& document) {
  PrivateContainer written;
  document.toPrivateContainer(written);
  for (const PrivateContainer::ContentRecord& record : PrivateContainerAccess::contents(written)) {
    const QByteArray& id = record.mRevisionInformation.mContentId;
    kv::asset::tResourceMap resources;
    std::vector<Content*> contents;
    Content* content = document.getContent(id, &resources, &contents);
    Check(!content || (!contents.empty() && contents.front() == content));
    for (const auto& [resourceId, bytes] : resources) {
      QByteArray held;
      Check(document.getResource(resourceId, held) && held == bytes);
    }
    std::vector<Content*> clones;
    Content* clone = document.cloneContent(id, clones);
    Check(clone == (clones.empty() ? nullptr : clones.front()));
    for (Content* made : clones) {
      Check(made->getContainer() == nullptr);
      delete made;
    }
  }
  if (const auto* session = qobject_cast<const kv::asset::Session*>(&document))
    for (const Container* container : session->getContainers()) Exercise(*container);
}

/// What one input runs with, put back after it so that the harness can run
/// inside a test program: the test types registered, "configuration"
/// ignored, and the log quiet (refused documents, unknown types and cycles
/// are logged). Callers hold no registration of these types themselves.
class HarnessScope {
public:
  HarnessScope() { kv::asset::factory::RegisterContentToIgnore("configuration"); }
  ~HarnessScope() { kv::asset::factory::UnRegisterContentToIgnore("configuration"); }
  HarnessScope(const HarnessScope&) = delete;
  HarnessScope& operator=(const HarnessScope&) = delete;

private:
  qztest::QuietLog mQuiet;
  tasktest::RegisteredTestContents mTypes;
};

} // namespace

extern "C" int QZ_CONTAINER_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  const HarnessScope scope;
  QVariantMap document;
  if (!qz::json::Json2Qt::Convert(reinterpret_cast<const char*>(data), size, document)) return 0;
  PrivateContainer record;
  if (!PrivateContainerAccess::readAndPatchVariantMap(record, document, nullptr)) return 0;
  const std::unique_ptr<ContainerInterface> built(kv::asset::factory::BuildContainer(record));
  if (!built) return 0;
  Check(built->isSession() == record.isSession());
  Exercise(*built);
  return 0;
}
