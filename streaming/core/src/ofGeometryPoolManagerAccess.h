#pragma once

// The pool manager's private steps, for the tests and the fuzz harness to
// drive one at a time: adding bytes, the list cache, and the hand-over of a
// web-file builder's results.

#include "ofGeometryPoolManagerData.h"

#include <LiveGenCore/WebFileBuilder.h>

#include <cstdint>
#include <set>
#include <string>

namespace of::impl {

struct ofGeometryPoolManagerAccess {
  static bool addBytes(ofGeometryPoolManager& pool, std::uint64_t descriptor, const std::string& bytes,
                       std::string& error) {
    return ofGeometryPoolManager::tData::Of(pool).addFileToPool(descriptor, bytes.data(), bytes.size(), error);
  }
  static bool saveFileList(const std::string& path, const std::set<std::uint64_t>& files) {
    return ofGeometryPoolManager::tData::SaveFileListCache(path, files);
  }
  static bool loadFileList(const std::string& path, std::set<std::uint64_t>& files) {
    return ofGeometryPoolManager::tData::LoadFileListCache(path, files);
  }
  static bool registerResults(ofGeometryPoolManager& pool, WebFileBuilder& builder) {
    return ofGeometryPoolManager::tData::Of(pool).waitForResultAndRegisterFiles(builder);
  }
};

} // namespace of::impl
