/*
 * Answers lookups from its own copy of the job's map, turning the byte-array id into the map's
 * string key.
 */
#include <Screenshot/ScreenshotExtResources.h>

#include <QByteArray>
#include <QString>

ScreenshotExtResources::ScreenshotExtResources(const QVariantMap& resources) : mResources(resources) {}

ScreenshotExtResources::~ScreenshotExtResources() = default;

bool ScreenshotExtResources::addResource(const QByteArray&, const QByteArray&) { return false; }

bool ScreenshotExtResources::getResource(const QByteArray& id, QByteArray& bytes) const {
  const auto found = mResources.constFind(QString::fromUtf8(id));
  if (found == mResources.constEnd()) return false;
  // A value that does not convert to bytes gives an empty array, still with true.
  bytes = found.value().toByteArray();
  return true;
}
