#pragma once

#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemExport.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <ostream>
#include <string>

namespace qz {

/// Gathers one log message by stream insertion and writes it when destroyed,
/// normally at the end of the statement that made it:
///
///     qzLogObject(WARNING, "Cache", qzLog::editPtr(), nullptr) << "cannot open " << path;
///
/// An object whose level is off, or a DEBUG object whose qualifier is
/// blacklisted, does nothing at all. The message goes to the given logger;
/// with an event source also to the system log; with neither, to standard
/// output. Values are inserted as an output string stream in the "C" locale
/// inserts them; a format manipulator holds for the rest of this object only.
/// An object into which nothing was inserted writes nothing. Used by one thread.
class QZSYSTEM_EXPORT qzLogObject {
public:
  static constexpr std::int32_t kSilent = 4;

  /// `qualifier` and `eventSource` may be null; an empty qualifier is none.
  qzLogObject(qzLogType type, const char* qualifier, qzLog* log, const char* eventSource = nullptr);
  qzLogObject(qzLogObject&& other) noexcept;
  qzLogObject(const qzLogObject&) = delete;
  qzLogObject& operator=(const qzLogObject&) = delete;
  qzLogObject& operator=(qzLogObject&&) = delete;
  ~qzLogObject();

  /// A null pointer inserts "[NullPtr]".
  qzLogObject& operator<<(const char* text);
  qzLogObject& operator<<(char* text) { return *this << static_cast<const char*>(text); }
  qzLogObject& operator<<(std::ios_base& (*manipulator)(std::ios_base&));

  template <class T> qzLogObject& operator<<(const T& value) {
    if (mType != kSilent) buffer() << value;
    return *this;
  }

private:
  std::ostream& buffer();

  std::unique_ptr<std::string> mQualifier;
  std::unique_ptr<std::string> mEventSource;
  qzLog* mLog = nullptr;
  std::unique_ptr<std::ostringstream> mBuffer;
  std::int32_t mType;
};

} // namespace qz
