// The trend window's library, loaded once it is first asked for.
#include "station/history/trend_module.h"

#include "station/core/private_library.h"

namespace txw::history {

TrendWindowEntry trendWindowEntry(QString* error) {
    static PrivateModule module(kTrendsLibrary, kTrendsEntry);
    return reinterpret_cast<TrendWindowEntry>(module.entry(error));
}

}  // namespace txw::history
