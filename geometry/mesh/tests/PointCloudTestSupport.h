#pragma once

// Point clouds made in code for the point-set tests and benchmarks: records
// of a chosen stride (x, y, z first, the rest a tag that must travel with
// its point), sampled spheres and planes, and a progress notifier that
// keeps what it was told.

#include <qzMeshLib/qzPointSetProcessing.h>

#include <qzSystem/qzProgressNotifier.h>

#include <Wm4/Vector3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace meshtest {

/// count records of `stride` floats; float 3 of a record (when there is
/// one) is its original index, so tests can follow points through sorts.
struct Cloud {
  unsigned stride = 3;
  std::vector<float> data;

  unsigned count() const { return unsigned(data.size() / stride); }
  float* record(std::size_t i) { return data.data() + i * stride; }
  const float* record(std::size_t i) const { return data.data() + i * stride; }
  Wm4::Vector3<float> position(std::size_t i) const {
    const float* p = record(i);
    return Wm4::Vector3<float>(p[0], p[1], p[2]);
  }
  void add(const Wm4::Vector3<float>& p) {
    const std::size_t at = data.size();
    data.resize(at + stride, 0.0f);
    data[at] = p[0];
    data[at + 1] = p[1];
    data[at + 2] = p[2];
    if (stride > 3) data[at + 3] = float(at / stride);
  }
};

/// n points spread evenly over a sphere (a Fibonacci spiral).
inline Cloud sphereCloud(unsigned n, const Wm4::Vector3<float>& centre, float radius, unsigned stride = 3) {
  Cloud cloud;
  cloud.stride = stride;
  const double golden = 3.14159265358979 * (3.0 - std::sqrt(5.0));
  for (unsigned i = 0; i < n; ++i) {
    const double z = 1.0 - 2.0 * (i + 0.5) / n, r = std::sqrt(1.0 - z * z), phi = golden * i;
    cloud.add(centre + radius * Wm4::Vector3<float>(float(r * std::cos(phi)), float(r * std::sin(phi)), float(z)));
  }
  return cloud;
}

/// Points with coordinates uniform in [low, high]^3.
inline Cloud randomCloud(unsigned n, std::mt19937& random, float low = -1.0f, float high = 1.0f, unsigned stride = 3) {
  Cloud cloud;
  cloud.stride = stride;
  std::uniform_real_distribution<float> value(low, high);
  for (unsigned i = 0; i < n; ++i) cloud.add(Wm4::Vector3<float>(value(random), value(random), value(random)));
  return cloud;
}

/// Points of a surface with noise: a sphere of radius 1 whose samples are
/// moved along the radius by up to `noise`.
inline Cloud noisySphereCloud(unsigned n, std::mt19937& random, float noise, unsigned stride = 3) {
  Cloud cloud;
  cloud.stride = stride;
  std::normal_distribution<float> direction(0.0f, 1.0f);
  std::uniform_real_distribution<float> offset(-noise, noise);
  for (unsigned i = 0; i < n; ++i) {
    Wm4::Vector3<float> d(direction(random), direction(random), direction(random));
    d.Normalize();
    cloud.add((1.0f + offset(random)) * d);
  }
  return cloud;
}

/// The notifier of the system library, keeping every value it is given.
class RecordingNotifier : public qz::qzProgressNotifier {
public:
  void resetNotifier() override {
    ++resets;
    qz::qzProgressNotifier::resetNotifier();
  }
  void setCurrentStepProgress(double progress) override {
    values.push_back(progress);
    qz::qzProgressNotifier::setCurrentStepProgress(progress);
  }
  int resets = 0;
  std::vector<double> values;
};

/// A cloud sorted into a hierarchy (bits per axis, leaf threshold) with
/// tight node boxes and its neighbour table.
struct Indexed {
  Cloud cloud;
  qzPointSetProcessing::qzMiniBVH bvh;
  qzPointSetProcessing::KNN knn;

  Indexed(Cloud points, unsigned K, unsigned bits = 21, unsigned leaf = 16) : cloud(std::move(points)) {
    bvh.build(cloud.data.data(), cloud.count(), cloud.stride, bits, leaf);
    const float zero = 0.0f;
    bvh.computeBBoxes(&zero, 0);
    qzPointSetProcessing::ComputeKNN(cloud.data.data(), cloud.count(), cloud.stride, bvh, K, knn, nullptr);
  }
  std::vector<unsigned> neighbours(std::size_t i) const {
    std::vector<unsigned> list(knn.mRanges[2 * i]);
    std::copy_n(knn.mNeighbours.get() + knn.mRanges[2 * i + 1], list.size(), list.begin());
    return list;
  }
};

} // namespace meshtest
