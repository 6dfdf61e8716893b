#pragma once

/// The program's exit status, read by the plug-in that started it. Linux
/// keeps the low 8 bits of a process's status, so the negative codes arrive
/// as 255, 254, 253 and 251; the plug-in reads them as signed 8-bit values.
enum ScreenshotExitCode : int {
  SCREENSHOT_OK = 0,
  /// No job file: the dialog was cancelled or gave an empty name.
  SCREENSHOT_NO_JOB_FILE = -1,
  /// The job file could not be opened for reading.
  SCREENSHOT_JOB_NOT_READABLE = -2,
  /// An image could not be assembled: no memory, an unknown pixel format, or
  /// a tile file missing, truncated or inconsistent.
  SCREENSHOT_ASSEMBLY_FAILED = -3,
  /// An image could not be written, or the channel swap ran out of memory.
  SCREENSHOT_WRITE_FAILED = -5
};
