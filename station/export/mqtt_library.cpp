/*
 * Hands out the function table through one static module object that every call shares.
 */
#include "station/export/mqtt_library.h"

#include "station/core/private_library.h"

namespace txw {

const MosquittoFunctions* mosquittoFunctions(QString* error) {
    static PrivateModule module(kMqttLibrary, kMqttEntry);
    // The lambda reaches lib_init through the table, so this code names no libmosquitto symbol
    // directly.
    return module.table<MosquittoFunctions>(kMosquittoFunctionsVersion, error,
                                            [](const MosquittoFunctions& f) { f.lib_init_(); });
}

}  // namespace txw
