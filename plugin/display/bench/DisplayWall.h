#pragma once

// The display benchmarks' scene: a wall of instances of one patch filling
// the view, the eye in front of it and the orbit round it; and the two
// llvmpipe frames of that wall which the standard-frame benchmark draws
// (StandardFrameBench.cpp), for the other engines' benchmarks of this
// program to draw beside theirs in the same process.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace displaybench {

/// A wall of across x down instances of one patch of columns x rows
/// quads (two triangles each), filling a view of width x height pixels.
struct Wall {
  int width, height;
  int columns, rows;
  int across, down;
  float patchWidth, patchHeight;

  int instances() const { return across * down; }
  int triangles() const { return columns * rows * 2; }

  /// The patch's corners, centred on the origin facing +z, row by row.
  std::vector<std::array<float, 3>> patchPositions() const {
    std::vector<std::array<float, 3>> positions;
    for (int row = 0; row <= rows; ++row)
      for (int column = 0; column <= columns; ++column)
        positions.push_back({patchWidth * (float(column) / float(columns) - 0.5f),
                             patchHeight * (float(row) / float(rows) - 0.5f), 0.f});
    return positions;
  }
  std::vector<std::uint32_t> patchIndices() const {
    std::vector<std::uint32_t> indices;
    const auto at = [&](int column, int row) {
      return std::uint32_t(row * (columns + 1) + column);
    };
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < columns; ++column)
        indices.insert(indices.end(),
                       {at(column, row), at(column + 1, row), at(column + 1, row + 1),
                        at(column, row), at(column + 1, row + 1), at(column, row + 1)});
    return indices;
  }
  /// Where instance k (0-based) sits.
  std::array<float, 3> patchCentre(int k) const {
    return {patchWidth * (float(k % across) - float(across - 1) / 2.f),
            patchHeight * (float(k / across) - float(down - 1) / 2.f), stepped() && k % 2 == 1 ? -0.3f : 0.f};
  }
  /// STANDARD_FRAME_STATES=1: the comparison scene's steps and states.
  static bool stepped() {
    static const bool on = [] {
      const char* value = std::getenv("STANDARD_FRAME_STATES");
      return value && std::string(value) == "1";
    }();
    return on;
  }
};

// Both walls are 14 x 8 wide, in a view about 14.7 x 8.3 at the wall.
inline const Wall kWalls[] = {{1280, 720, 100, 50, 10, 10, 1.4f, 0.8f},
                              {1920, 1080, 50, 25, 50, 40, 0.28f, 0.2f}};

// The eye 10 from the wall's centre, 45 degrees vertically.
inline constexpr float kEye = 10.0f, kFovY = 45.0f, kNear = 1.0f, kFar = 100.0f;

/// The eye of orbit frame `frame`, turned round the wall's vertical axis.
inline std::array<float, 3> OrbitEye(int frame) {
  const float turn = 20.0f * std::sin(float(frame) * 0.4f) * 3.14159265f / 180.0f;
  return {kEye * std::sin(turn), 0.f, kEye * std::cos(turn)};
}

/// One llvmpipe frame of a wall, drawn on the calling thread (the
/// benchmark's, which made it).
class WallFrame {
public:
  virtual ~WallFrame() = default;
  /// Makes the frame's GLX context current, where its drawing does not do
  /// it itself: outside what a caller times, as the standard-frame
  /// benchmark does.
  virtual void makeCurrent() = 0;
  /// The eye at `eye`, looking at the wall's centre.
  virtual void look(const std::array<float, 3>& eye) = 0;
  /// A whole frame, ended by glFinish.
  virtual void draw() = 0;
};

/// The display's standard frame and OpenSceneGraph's forward frame of one
/// wall, both already drawn once (their buffers uploaded).
struct LlvmpipeFrames {
  WallFrame* standard = nullptr;
  WallFrame* forward = nullptr;
};

/// The llvmpipe frames of wall `index` (into kWalls), made by the first
/// call of a process and kept to its end, the same ones the standard-frame
/// benchmark draws; a process holds one wall's. Null members, with `error`
/// set, when they could not be made or another wall's are held. Also
/// initialises the engine's statics and enters the program folder. The
/// benchmark's thread only.
LlvmpipeFrames LlvmpipeFramesOf(std::size_t index, std::string& error);

} // namespace displaybench
