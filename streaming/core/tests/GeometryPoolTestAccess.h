/*
 * Forwards test calls to single steps of the pool manager through stateless static functions, so a
 * test can run one step alone and check its bare result.
 */
#pragma once

// The pool manager's private steps that the tests drive directly.

#include <LiveGenCore/WebFileBuilder.h>
#include <LiveGenCore/ofGeometryPoolManager.h>

#include <string>

namespace of {

struct ofGeometryPoolManagerTestAccess {
  static bool addBytes(ofGeometryPoolManager& pool, std::uint64_t descriptor, const std::string& bytes,
                       std::string& error) {
    // The size travels beside the pointer, so zero bytes inside the string count as content.
    return pool.addFileToPool(descriptor, bytes.data(), bytes.size(), error);
  }
  static bool saveFileList(const std::string& path, const ofGeometryPoolManager::tDescriptorSet& files) {
    return ofGeometryPoolManager::SaveFileListCache(path, files);
  }
  static bool registerResults(ofGeometryPoolManager& pool, WebFileBuilder& builder) {
    return pool.waitForResultAndRegisterFiles(builder);
  }
};

} // namespace of
