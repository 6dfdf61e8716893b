#pragma once

/// The libraries the screenshot program runs on, initialised in order by the
/// constructor (system, scene graph, FBX and glTF drivers, VRML drivers,
/// simplification, OpenGL view, image drivers, rendering, viewer kernel)
/// and terminated in the exact reverse order by the destructor. One at a
/// time, on the main thread, inside the application object's life.
class ScreenshotLibraries {
public:
  ScreenshotLibraries();
  ~ScreenshotLibraries();
  ScreenshotLibraries(const ScreenshotLibraries&) = delete;
  ScreenshotLibraries& operator=(const ScreenshotLibraries&) = delete;
};
