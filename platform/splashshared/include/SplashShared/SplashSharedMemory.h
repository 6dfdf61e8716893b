#pragma once

#include <SplashShared/SplashSharedExport.h>

#include <QByteArray>
#include <QString>
#include <QVariant>

/// The start-up block shared by the splash program and the viewer, named by
/// a key that the splash program hands to the viewer on its command line.
/// The first object made on a key creates the block (state 0, progress 0,
/// no message, no user data) and removes its name again when destroyed; a
/// later one attaches to it. Every object holds the block for its lifetime,
/// so that a creator also removes the blocks of this user that no live
/// object holds any more: those whose creator was killed before it could. A block of another user, or one that others may
/// open, is refused: the object then stays invalid, every getter answers as
/// for a fresh block (state -1) and every setter returns false.
///
/// Each call locks the block for its own read or write only; a read, add and
/// write made of several calls is not atomic against the other process. An
/// object is used by one thread at a time.
class SPLASHSHARED_EXPORT SplashSharedMemory {
public:
  /// Longest message kept, in UTF-16 units; a longer one is cut there.
  static constexpr int kMessageCapacity = 2048;
  /// Largest encoded user data accepted, in bytes.
  static constexpr int kUserDataCapacity = 60 * 1024;

  explicit SplashSharedMemory(const QString& key);
  virtual ~SplashSharedMemory();
  SplashSharedMemory(const SplashSharedMemory&) = delete;
  SplashSharedMemory& operator=(const SplashSharedMemory&) = delete;

  bool isValid() const { return mData != nullptr; }
  /// True for the object that created the block.
  bool isCreator() const { return mCreator; }
  /// Why the object is invalid; empty when it is valid.
  const QString& getErrorString() const { return mError; }
  const QString& getUUID() const { return mKey; }

  /// -1 when invalid.
  int state() const;
  bool setState(int state);
  QString message() const;
  /// False when invalid or when the text had to be cut.
  bool setMessage(const QString& message);
  float progress() const;
  bool setProgress(float progress);
  /// Invalid when none was stored or the stored bytes do not decode.
  QVariant userData() const;
  /// False when invalid or when the encoded value exceeds kUserDataCapacity
  /// (the stored value is then left as it was).
  bool setUserData(const QVariant& data);

  /// The block's form of a value; both processes use these two.
  static QByteArray EncodeUserData(const QVariant& data);
  /// Invalid for bytes that do not hold exactly one value of that form, and
  /// for values of types outside what a hand-over holds (numbers, texts, byte
  /// and bit arrays, dates and times, URLs, locales, UUIDs, QtCore geometry,
  /// and lists, maps and hashes of these nested at most 64 deep): each count
  /// is checked against the bytes left before Qt, which reserves counts up
  /// front, reads them.
  static QVariant DecodeUserData(const QByteArray& bytes);
  /// The system object's name for a key ("/" and a name of at most 64
  /// characters made of the user id and a hash of the key).
  static QByteArray ObjectName(const QString& key);

private:
  struct Header;
  class Lock;

  Header* header() const;

  QString mKey;
  QByteArray mName;
  QString mError;
  unsigned char* mData = nullptr;
  int mFd = -1;
  bool mCreator = false;
};
