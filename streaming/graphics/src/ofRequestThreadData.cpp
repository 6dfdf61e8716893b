/*
 * Pairs a retriever slave with its master, so that Request::executeLoad() can spot one made by
 * another master.
 */
#include <LiveGenGraphics/ofRequestThreadData.h>

namespace ofLoader {

ofRequestThreadData::ofRequestThreadData(GeometricDataRetrieverInterface* retriever,
                                         const GeometricDataRetrieverInterface* master)
    : mRetriever(retriever), mMaster(master) {}
ofRequestThreadData::~ofRequestThreadData() = default;

} // namespace ofLoader
