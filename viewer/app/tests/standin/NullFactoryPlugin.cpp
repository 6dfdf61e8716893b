// A plug-in library whose factory makes no plug-in.
extern "C" __attribute__((visibility("default"))) void* getPlugin() { return nullptr; }
