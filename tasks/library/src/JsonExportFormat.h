#pragma once

// The JSON file format the task exports register under their own ids.

#include <TaskCore/SuffixesAndDescription.h>

#include <QByteArray>

namespace kv::client::jsonexport {

/// The ".json" format with its translated descriptions, under `id`.
SuffixesAndDescription Format(const QByteArray& id);

} // namespace kv::client::jsonexport
