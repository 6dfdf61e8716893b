// Writes the display's installation images into <folder>/resources: the
// environment map of the BRDF lighting (Envmaps/shinyglass_e/
// shiny_m0<level>_c0<face>.jpg, six faces of seven levels, 64 to 1 texels,
// a sky over a darker ground that flattens towards the average at the
// rougher levels) and the ground texture of the procedural background
// (textures/metal.jpg, brushed grey metal). The output is the same on every
// run. Usage: GenerateDisplayImages <folder>; exit status 1 when a file
// cannot be written (its path is printed).

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

using Direction = std::array<double, 3>;

constexpr int kLevels = 7;
constexpr int kFaceSize = 64;

/// The direction through texel (u, v) in [-1, 1] of a cube face, in the
/// order +x, -x, +y, -y, +z, -z.
Direction FaceDirection(int face, double u, double v) {
  switch (face) {
  case 0: return {1.0, -v, -u};
  case 1: return {-1.0, -v, u};
  case 2: return {u, 1.0, v};
  case 3: return {u, -1.0, -v};
  case 4: return {u, -v, 1.0};
  default: return {-u, -v, -1.0};
  }
}

/// Sky above the horizon (y up), ground below; roughness 0 to 1 mixes it
/// towards the average colour.
QColor Environment(const Direction& d, double roughness) {
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const double up = d[1] / length;
  using Colour = std::array<double, 3>;
  const auto mix = [](const Colour& a, const Colour& b, double t) {
    return Colour{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
  };
  const Colour sky = up >= 0.0 ? mix({0.85, 0.88, 0.92}, {0.45, 0.6, 0.85}, up)
                               : mix({0.55, 0.52, 0.5}, {0.25, 0.24, 0.23}, -up);
  const Colour colour = mix(sky, {0.6, 0.62, 0.65}, roughness);
  return QColor::fromRgbF(std::clamp(colour[0], 0.0, 1.0), std::clamp(colour[1], 0.0, 1.0),
                          std::clamp(colour[2], 0.0, 1.0));
}

bool Save(const QImage& image, const QString& path) {
  if (image.save(path, "JPG", 95)) return true;
  std::fprintf(stderr, "GenerateDisplayImages: cannot write %s\n", qPrintable(path));
  return false;
}

bool WriteEnvironment(const QDir& resources) {
  const QString folder = resources.filePath(QStringLiteral("Envmaps/shinyglass_e"));
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "GenerateDisplayImages: cannot make %s\n", qPrintable(folder));
    return false;
  }
  for (int face = 0; face < 6; ++face)
    for (int level = 0; level < kLevels; ++level) {
      const int size = kFaceSize >> level;
      QImage image(size, size, QImage::Format_RGB32);
      const double roughness = double(level) / double(kLevels - 1);
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
          const double u = 2.0 * (x + 0.5) / size - 1.0, v = 2.0 * (y + 0.5) / size - 1.0;
          image.setPixelColor(x, y, Environment(FaceDirection(face, u, v), roughness));
        }
      const QString name = QStringLiteral("shiny_m0%1_c0%2.jpg").arg(level).arg(face);
      if (!Save(image, folder + QLatin1Char('/') + name)) return false;
    }
  return true;
}

bool WriteMetal(const QDir& resources) {
  const QString folder = resources.filePath(QStringLiteral("textures"));
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "GenerateDisplayImages: cannot make %s\n", qPrintable(folder));
    return false;
  }
  constexpr int kSize = 256;
  QImage image(kSize, kSize, QImage::Format_RGB32);
  // Streaks along x: each row's brightness drifts slowly, with fine grain.
  std::uint32_t state = 12345u;
  const auto next = [&state]() {
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 24);
  };
  for (int y = 0; y < kSize; ++y) {
    const double row = 0.55 + 0.06 * (next() - 0.5);
    for (int x = 0; x < kSize; ++x) {
      const double value = std::clamp(row + 0.04 * (next() - 0.5) + 0.02 * std::sin(x * 0.05 + y), 0.0, 1.0);
      image.setPixelColor(x, y, QColor::fromRgbF(value, value, value * 1.02 > 1.0 ? 1.0 : value * 1.02));
    }
  }
  return Save(image, folder + QStringLiteral("/metal.jpg"));
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: GenerateDisplayImages <folder>\n");
    return 2;
  }
  const QDir resources(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/resources"));
  return WriteEnvironment(resources) && WriteMetal(resources) ? 0 : 1;
}
