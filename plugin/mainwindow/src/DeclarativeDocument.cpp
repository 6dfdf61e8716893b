/*
 * Loads a QML document into a graphics item, which a unique_ptr holds until the end so that a
 * failed load frees it.
 */
#include "DeclarativeDocument.h"

#include "PluginLog.h"

#include <DeclarativeItem/qzDeclarativeItem.h>

#include <QGraphicsScene>
#include <QUrl>

#include <memory>

namespace kv::client {

qz::qzDeclarativeItem* makeDeclarativeItem(QQmlEngine* engine, const QUrl& url, double z, QGraphicsScene* scene) {
  if (!engine) return nullptr;
  auto item = std::make_unique<qz::qzDeclarativeItem>(engine);
  const bool loaded = item->load(url);
  // Logged before the result is tested, so that the errors of a failed load reach the log too.
  for (const QQmlError& error : item->errors())
    pluginlog::Line(qz::CRITICAL) << "QML error " << error.toString().toStdString();
  if (!loaded) return nullptr;
  item->setZValue(z);
  if (scene) {
    item->setSize(scene->sceneRect().size());
    scene->addItem(item.get());
  }
  return item.release();
}

} // namespace kv::client
