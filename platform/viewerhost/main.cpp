/*
 * Hands the command line to launch and exits with its result.
 */
#include <KalViewer/KalViewerLaunch.h>

extern "C" __attribute__((visibility("default"))) int isConsole() { return 1; }

int main(int argc, char** argv) { return launch(argc, argv); }
