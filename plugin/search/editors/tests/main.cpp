// The filter editors' tests run offscreen, as the plug-in's other tests.
#include "PluginTestMain.h"

int main(int argc, char** argv) { return plugintest::RunTests(argc, argv); }
