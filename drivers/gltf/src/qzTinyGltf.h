#pragma once

// The one way the library's sources include tinygltf, so that every source
// sees the same configuration as the source that compiles its implementation
// (TinyGltfImplementation.cpp).
//
// Draco decoding is on. Images are never decoded and never written, so the
// stb image reader and writer are left out; external image files are not even
// read (TINYGLTF_NO_EXTERNAL_IMAGE): only their URIs are kept.

#ifndef TINYGLTF_ENABLE_DRACO
#define TINYGLTF_ENABLE_DRACO
#endif
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE

#include <tiny_gltf.h>
