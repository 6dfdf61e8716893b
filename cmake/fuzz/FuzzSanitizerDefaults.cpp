// Linked into every fuzz harness. Some libraries the harnesses reach ask for
// more memory than any input can justify on purpose and handle the refusal
// (Qt's byte arrays check a huge request that way): the harness must take
// the refusal as the program does, not stop on it, whoever starts it and
// with whatever ASAN_OPTIONS. Options set in the environment still apply
// on top of these.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}

// The leak checker's built-in suppressions, beside any file named in
// LSAN_OPTIONS: caches that libraries outside the project keep for the
// whole process and never free (fontconfig's, which Qt's font database
// fills; the desktop bus client's, which Qt's platform plug-ins load). An
// entry matches an allocation with a frame inside that library: memory
// those libraries allocate for themselves, never an object of ours.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}
