#pragma once

// Test-side pieces of the controller and animation tests: key arrays from
// lists and a sliding transform track.

#include "SceneTestSupport.h"

#include <qzSceneGraph/qzKeyframeController.h>

#include <algorithm>
#include <initializer_list>

namespace qztest {

template <class T> qz::qzPointer<qz::qzTSharedArray<T>> keys(std::initializer_list<T> values) {
  auto* data = new T[values.size()];
  std::copy(values.begin(), values.end(), data);
  return new qz::qzTSharedArray<T>(int(values.size()), data);
}

/// The scene registry holds the controllers too.
using ControllerRegistry = SceneRegistry;

/// A transform key-frame controller moving along X from 0 to `length`
/// over `length` seconds, keys every second.
inline qz::qzPointer<qz::qzKeyframeController> slide(int length) {
  qz::qzPointer<qz::qzKeyframeController> controller(new qz::qzKeyframeController());
  auto* times = new float[std::size_t(length) + 1];
  auto* positions = new Wm4::Vector3<float>[std::size_t(length) + 1];
  for (int i = 0; i <= length; ++i) {
    times[i] = float(i);
    positions[i] = Wm4::Vector3<float>(float(i), 0.0f, 0.0f);
  }
  controller->mTranslationTimes = new qz::qzFloatArray(length + 1, times);
  controller->mTranslationData = new qz::qzVector3fArray(length + 1, positions);
  controller->mMaxTime = length;
  return controller;
}

} // namespace qztest
