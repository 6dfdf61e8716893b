#pragma once

#include <qzSystem/qzSystemExport.h>

#include <string>

namespace qz {

/// A three-part version number (major, minor, revision) with a description
/// and two extra numbers that are carried along but never compared. Ordered
/// by (major, minor, revision). A plain value: copy it freely; no locking.
class QZSYSTEM_EXPORT qzVersion {
public:
  qzVersion() = default;
  qzVersion(unsigned major, unsigned minor, unsigned revision, const std::string& description,
            unsigned extra1, unsigned extra2);
  qzVersion(const qzVersion& other) = default;
  qzVersion& operator=(const qzVersion& other) = default;
  virtual ~qzVersion();

  void setVersion(unsigned major, unsigned minor, unsigned revision, const std::string& description,
                  unsigned extra1, unsigned extra2);

  unsigned getMajorVersion() const { return mMajor; }
  unsigned getMinorVersion() const { return mMinor; }
  unsigned getRevision() const { return mRevision; }
  const std::string& getDescription() const { return mDescription; }

  bool operator==(const qzVersion& other) const;
  bool operator!=(const qzVersion& other) const { return !(*this == other); }
  bool operator<(const qzVersion& other) const;
  bool operator<=(const qzVersion& other) const { return !(other < *this); }
  bool operator>(const qzVersion& other) const { return other < *this; }
  bool operator>=(const qzVersion& other) const { return !(*this < other); }

private:
  unsigned mMajor = 0;
  unsigned mMinor = 0;
  unsigned mRevision = 0;
  unsigned mExtra1 = 0;
  unsigned mExtra2 = 0;
  std::string mDescription;
};

} // namespace qz
