/*
 * Keeps the one installed factory in a function-local static and hands each layer to it, returning
 * null when there is no factory or no layer.
 */
#include "chart/PriceMarkSource.h"

namespace chart {

namespace {

PriceMarkSourceFactory& Factory() {
    static PriceMarkSourceFactory factory;
    return factory;
}

}  // namespace

void SetPriceMarkSourceFactory(PriceMarkSourceFactory factory) { Factory() = std::move(factory); }

std::shared_ptr<PriceMarkSource> MakePriceMarkSource(PicDataLayer* layer) {
    if (!layer || !Factory()) return nullptr;
    return Factory()(layer);
}

}  // namespace chart
