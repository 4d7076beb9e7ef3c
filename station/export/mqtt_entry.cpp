// The entry of libtxmqtt.so: libmosquitto's functions, as the publisher calls them.
#include "station/export/mqtt_library.h"

extern "C" Q_DECL_EXPORT const txw::MosquittoFunctions* txw_mosquitto_functions() {
    static const txw::MosquittoFunctions functions{
        txw::kMosquittoFunctionsVersion,
#define TXW_MOSQUITTO_POINTER(name) &mosquitto_##name,
        TXW_MOSQUITTO_FUNCTIONS(TXW_MOSQUITTO_POINTER)
#undef TXW_MOSQUITTO_POINTER
    };
    return &functions;
}
