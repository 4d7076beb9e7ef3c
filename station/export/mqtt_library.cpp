/*
 * Loads the MQTT function table on the first call, initialises libmosquitto once if that worked,
 * and hands later callers the same result.
 */
#include "station/export/mqtt_library.h"

#include "station/core/private_library.h"

#include <mutex>

namespace txw {

const MosquittoFunctions* mosquittoFunctions(QString* error) {
    static const MosquittoFunctions* functions = nullptr;
    static QString loadError;
    static std::once_flag once;
    std::call_once(once, [] {
        functions = privateLibraryTable<MosquittoFunctions>(kMqttLibrary, kMqttEntry, kMosquittoFunctionsVersion,
                                                            &loadError);
        if (functions) functions->lib_init_();
    });
    // A failed load is not tried again; later callers get the stored text.
    if (!functions && error) *error = loadError;
    return functions;
}

}  // namespace txw
