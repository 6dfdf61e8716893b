// A library with a plug-in's name that exports no `getPlugin`.
extern "C" __attribute__((visibility("default"))) int notAPlugin() { return 42; }
