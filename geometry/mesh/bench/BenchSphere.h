#pragma once

// The closed sphere the mesh benchmarks share: a cube of QZ_BENCH_SQUARES
// squares a side (else 289, 1,002,252 triangles) projected onto the unit
// sphere, made once per process.

#include "MeshProcessingTestMeshes.h"

#include <cstdlib>

inline const meshtest::tSoup& benchSphere() {
  static const meshtest::tSoup soup = [] {
    const char* squares = std::getenv("QZ_BENCH_SQUARES");
    return meshtest::cubeSphere(squares && std::atoi(squares) > 0 ? std::atoi(squares) : 289);
  }();
  return soup;
}
