/*
 * Keeps a version as numbers with a description and compares two of them by major, then minor,
 * then revision. The description and the two extra numbers are stored but take no part in either
 * comparison.
 */
#include <qzSystem/qzVersion.h>

#include <tuple>

namespace qz {

qzVersion::qzVersion(unsigned major, unsigned minor, unsigned revision,
                     const std::string& description, unsigned extra1, unsigned extra2)
    : mMajor(major), mMinor(minor), mRevision(revision), mExtra1(extra1), mExtra2(extra2),
      mDescription(description) {}

qzVersion::~qzVersion() = default;

void qzVersion::setVersion(unsigned major, unsigned minor, unsigned revision,
                           const std::string& description, unsigned extra1, unsigned extra2) {
  mMajor = major;
  mMinor = minor;
  mRevision = revision;
  mDescription = description;
  mExtra1 = extra1;
  mExtra2 = extra2;
}

bool qzVersion::operator==(const qzVersion& other) const {
  return std::tie(mMajor, mMinor, mRevision) ==
         std::tie(other.mMajor, other.mMinor, other.mRevision);
}

bool qzVersion::operator<(const qzVersion& other) const {
  // The tuples compare from left to right, so 1.10.0 sorts after 1.9.5: the minor numbers settle
  // it.
  return std::tie(mMajor, mMinor, mRevision) <
         std::tie(other.mMajor, other.mMinor, other.mRevision);
}

} // namespace qz
