#pragma once

class QGraphicsScene;
class QQmlEngine;
class QUrl;

namespace qz {
class qzDeclarativeItem;
}

namespace kv::client {

/// Makes the item of one of the plug-in's QML documents on `engine`, at
/// `z`, in `scene` (when given) and sized to the scene's rectangle. Each
/// error of the document is logged as a CRITICAL line "QML error " and the
/// error's text. Null, with nothing added, without an engine or when no
/// visual item results; the caller owns the item.
qz::qzDeclarativeItem* makeDeclarativeItem(QQmlEngine* engine, const QUrl& url, double z, QGraphicsScene* scene);

} // namespace kv::client
