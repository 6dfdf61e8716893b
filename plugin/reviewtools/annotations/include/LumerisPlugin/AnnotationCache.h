#pragma once

#include <LumerisPlugin/ElementCache.h>
#include <LumerisPlugin/InstanceData.h>
#include <LumerisPlugin/RasterData.h>
#include <LumerisPlugin/ViewData.h>

#include <TaskCore/TypedId.h>

#include <cstdint>

namespace kv::client {

/// The view, instance and raster caches and their limits.
struct AnnotationCache {
  ElementCache<std::uint32_t, ViewData> views;
  ElementCache<tPartInstanceId, InstanceData> instances;
  ElementCache<std::uint32_t, RasterData> rasters;
  std::uint64_t viewKeepCount = 10;
  std::uint64_t instanceKeepCount = 20;
  std::uint64_t rasterKeepCount = 3;
  std::uint64_t viewSizeLimit = 10485760;
  std::uint64_t rasterSizeLimit = 5242880;
  // Instance entries count no bytes: beyond their keep count, released
  // instance entries go whatever their size.
};

} // namespace kv::client
