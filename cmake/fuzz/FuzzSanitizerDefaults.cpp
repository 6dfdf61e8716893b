// Linked into every fuzz harness. Some libraries the harnesses reach ask for
// more memory than any input can justify on purpose and handle the refusal
// (Qt's byte arrays check a huge request that way): the harness must take
// the refusal as the program does, not stop on it, whoever starts it and
// with whatever ASAN_OPTIONS. Options set in the environment still apply
// on top of these.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
