#pragma once

#include <KalViewer/KalViewerExport.h>

/// The viewer's entry: runs the start-up, the event loop and the shutdown
/// on the calling thread, which becomes the GUI thread, and returns the
/// process's exit code: the event loop's result after a normal run, 0 for a
/// forwarded second start and for the starts that the plug-in ends itself,
/// 1 to 8 for the start-up failures (settings, model, renderer, GUI, 3D
/// window, OpenGL capabilities, plug-ins, splash screen). An exception
/// escaping the viewer is logged and passed on to the caller.
extern "C" KALVIEWER_EXPORT int launch(int argc, char** argv);
