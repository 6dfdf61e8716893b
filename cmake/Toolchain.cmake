# Compiler launcher, linker and the flags every target of the project shares.

find_program(QZ_CCACHE ccache)
if(QZ_CCACHE)
  # The base folder and NOHASHDIR make a fresh clone in another folder hit the
  # same cache entries as this checkout. The sloppiness lets ccache cache the
  # files compiled with a precompiled header (the test programs'): without it
  # each of them is a miss, and a header just built counts as too new.
  set(_qz_launcher env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=1
    "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime" "${QZ_CCACHE}")
  set(CMAKE_C_COMPILER_LAUNCHER ${_qz_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_qz_launcher})
endif()

find_program(QZ_MOLD mold)
if(QZ_MOLD)
  # Without --no-fork the linker answers before its background child has let
  # go of the output, and a test program run right after its link (test
  # discovery) can fail with "Text file busy".
  add_link_options(-fuse-ld=mold -Wl,--no-fork)
endif()

# Reproducible floating point: no contraction into fused multiply-adds, no fast math.
add_compile_options(-ffp-contract=off)
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wall> $<$<COMPILE_LANGUAGE:CXX>:-Wextra>)

set(QZ_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread")
if(QZ_SANITIZE)
  add_compile_options(-fsanitize=${QZ_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${QZ_SANITIZE})
endif()
