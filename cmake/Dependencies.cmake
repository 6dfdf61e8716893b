# Every third-party package of the project, found once (Debian 12 packages,
# installed by tools/install-deps.sh).

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets OpenGL Xml Script Qml Quick Network Concurrent Test DBus)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(uriparser 0.9 CONFIG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(LibLZMA REQUIRED)
find_package(PostgreSQL REQUIRED)
# The server headers of the server modules (platform/pgextensions).
include(${CMAKE_CURRENT_LIST_DIR}/PostgreSQLServer.cmake)
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(GLEW REQUIRED)
find_package(Freetype REQUIRED)
find_package(nlohmann_json 3.11 CONFIG REQUIRED)
find_package(TinyGLTF CONFIG REQUIRED)
find_package(draco CONFIG REQUIRED)
find_package(utf8cpp CONFIG REQUIRED)
find_package(Eigen3 3.4 CONFIG REQUIRED)
# Benchmarks only: the JSON parser and writer are measured beside it.
find_package(RapidJSON CONFIG REQUIRED)

pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(OSMESA IMPORTED_TARGET osmesa)
# Benchmarks only: the PostgreSQL reads and statements are measured beside it.
pkg_check_modules(PQXX REQUIRED IMPORTED_TARGET libpqxx)
# Benchmarks only: token creation and verification are measured beside it.
pkg_check_modules(LIBJWT REQUIRED IMPORTED_TARGET libjwt)
# Test only: the programs test finds the programs' windows and clicks in
# them through the X server (Xlib and its test extension).
pkg_check_modules(XTEST REQUIRED IMPORTED_TARGET x11 xtst)

# libsquish: its .pc file has an empty prefix that CMake rejects.
find_path(SQUISH_INCLUDE_DIR squish.h REQUIRED)
find_library(SQUISH_LIBRARY squish REQUIRED)
add_library(squish::squish UNKNOWN IMPORTED)
set_target_properties(squish::squish PROPERTIES IMPORTED_LOCATION "${SQUISH_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${SQUISH_INCLUDE_DIR}")

# Wild Magic 5: no CMake config and no .pc file. Its headers are system headers
# (they warn under -Wextra).
find_path(WM5_INCLUDE_DIR Wm5Vector3.h PATH_SUFFIXES libwildmagic REQUIRED)
find_library(WM5_CORE_LIBRARY Wm5Core REQUIRED)
find_library(WM5_MATH_LIBRARY Wm5Mathematics REQUIRED)
add_library(Wm5::Mathematics UNKNOWN IMPORTED)
set_target_properties(Wm5::Mathematics PROPERTIES IMPORTED_LOCATION "${WM5_MATH_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${WM5_INCLUDE_DIR}"
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${WM5_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "${WM5_CORE_LIBRARY}")

# LZMA SDK: lzma-dev ships the encoder and decoder sources only.
find_path(LZMASDK_DIR LzmaEnc.h PATH_SUFFIXES lzma REQUIRED)
add_library(lzmasdk STATIC EXCLUDE_FROM_ALL "${LZMASDK_DIR}/LzmaEnc.c" "${LZMASDK_DIR}/LzmaDec.c" "${LZMASDK_DIR}/LzFind.c")
target_include_directories(lzmasdk SYSTEM PUBLIC "${LZMASDK_DIR}")
target_compile_definitions(lzmasdk PRIVATE _7ZIP_ST)
set_target_properties(lzmasdk PROPERTIES POSITION_INDEPENDENT_CODE ON)
# Under ThreadSanitizer the encoder's match finder, instrumented at every
# byte it compares, turns a 10 s dump test into more than 5 minutes. The
# coder is single-threaded (_7ZIP_ST) and reaches our buffers only through
# our stream callbacks, which stay instrumented: left uninstrumented like the
# system's other C libraries.
if(QZ_SANITIZE MATCHES "thread")
  target_compile_options(lzmasdk PRIVATE -fno-sanitize=thread)
endif()

# Open CASCADE: the CAD kit stand-in (platform/cadkit) reads and writes CAD
# files through its XCAF documents and meshes them with BRepMesh; the tests
# of the STEP export read what it writes with its STEP readers.
find_package(OpenCASCADE CONFIG REQUIRED COMPONENTS FoundationClasses ModelingData
  ModelingAlgorithms Visualization ApplicationFramework DataExchange)

find_package(GTest CONFIG REQUIRED)
find_package(benchmark CONFIG REQUIRED)
# The index-coding benchmark of the scene graph runs beside its encoder.
find_package(meshoptimizer CONFIG REQUIRED)
# The geometry benchmark of the scene graph runs beside its normal and
# tangent generation.
find_package(assimp 5.2 CONFIG REQUIRED)
# Tests and benchmarks only: the hierarchy builders are measured beside it.
find_package(embree 3.13 CONFIG REQUIRED)
# Benchmarks only: the collision trees are measured beside its AABB tree.
find_package(CGAL CONFIG REQUIRED)
# Benchmarks only: the point hierarchy's neighbour search is measured beside
# its k-d tree.
find_package(nanoflann CONFIG REQUIRED)
# Benchmarks only: the dual octree's vertex table is measured beside its
# node hash map.
find_package(absl CONFIG REQUIRED)
# Benchmarks only: the single-mesh simplification is measured beside its
# quadric decimater.
find_package(OpenMesh CONFIG REQUIRED)
# Benchmarks only: the id-list set operations are measured beside it.
find_package(roaring CONFIG REQUIRED)
# Tests and benchmarks only: VRML files we write are read back through its
# Inventor plug-in; the display's standard frame is measured beside its
# forward drawing of the same triangles.
find_package(OpenSceneGraph 3.6 REQUIRED COMPONENTS osgDB osgViewer osgGA osgUtil)
include(GoogleTest)
