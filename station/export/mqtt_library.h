// libmosquitto, reached through a library of the program's own (libtxmqtt.so, in its private
// folder) that the publisher loads when it starts: a station without MQTT never maps
// libmosquitto and the TLS stack it pulls in. The header gives the types and constants; the
// functions come from the table below.
#pragma once

#include <QString>
#include <mosquitto.h>

namespace txw {

// The functions the publisher calls, each under its name without the "mosquitto_" prefix.
#define TXW_MOSQUITTO_FUNCTIONS(X)                                                                \
    X(lib_init) X(new) X(destroy) X(int_option) X(connect_callback_set) X(disconnect_callback_set) \
    X(reconnect_delay_set) X(will_set) X(username_pw_set) X(tls_set) X(connect_async) X(loop_start) \
    X(loop_stop) X(disconnect) X(publish) X(strerror) X(connack_string)

struct MosquittoFunctions {
    int version;
#define TXW_MOSQUITTO_MEMBER(name) decltype(&mosquitto_##name) name##_;
    TXW_MOSQUITTO_FUNCTIONS(TXW_MOSQUITTO_MEMBER)
#undef TXW_MOSQUITTO_MEMBER
};
inline constexpr int kMosquittoFunctionsVersion = 1;
inline constexpr const char* kMqttLibrary = "txmqtt";
inline constexpr const char* kMqttEntry = "txw_mosquitto_functions";

// The table, loaded once (any thread; mosquitto_lib_init already called); nullptr with
// `error` set when the library cannot be loaded.
const MosquittoFunctions* mosquittoFunctions(QString* error);

}  // namespace txw
