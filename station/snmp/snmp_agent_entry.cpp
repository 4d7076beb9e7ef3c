// The module that holds net-snmp's agent library: the subagent's loop on the agent's thread.
// Everything here runs on that one thread.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "station/snmp/snmp_module.h"

// The library's AgentX session to the master and the call that opens it: not in its public
// headers, but exported, and what its own reconnect alarm calls.
extern "C" {
// The loop in run() takes a non-null pointer as connected and compares it with its own state after
// each pass.
extern netsnmp_session* main_session;
int subagent_open_master_session(void);
}

namespace txw::snmp {
namespace {

constexpr const char* kAppName = "txwatch";

// Copies number by number, since the elements of Oid need not have the width of the library's oid,
// and the library measures in its own.
std::vector<oid> toLib(const Oid& o) { return std::vector<oid>(o.begin(), o.end()); }

// The library copies what it is given, so the locals in these cases may go out of scope. The size
// passed must be that of the C type the library expects for the ASN type, hence the casts to long
// and u_long.
void setValue(netsnmp_variable_list* vb, const Value& v) {
    switch (v.type) {
    case ValueType::Integer: {
        const long n = static_cast<long>(v.number);
        snmp_set_var_typed_value(vb, ASN_INTEGER, &n, sizeof n);
        break;
    }
    case ValueType::OctetString:
        snmp_set_var_typed_value(vb, ASN_OCTET_STR, v.bytes.data(), v.bytes.size());
        break;
    case ValueType::ObjectId: {
        const std::vector<oid> o = toLib(v.oid);
        snmp_set_var_typed_value(vb, ASN_OBJECT_ID, o.data(), o.size() * sizeof(oid));
        break;
    }
    // The library wants two halves of 32 bits: 4294967301, which is 2^32 + 5, becomes high 1 and
    // low 5.
    case ValueType::Counter64: {
        const auto u = static_cast<std::uint64_t>(v.number);
        struct counter64 c;
        c.high = static_cast<u_long>(u >> 32);
        c.low = static_cast<u_long>(u & 0xffffffffu);
        snmp_set_var_typed_value(vb, ASN_COUNTER64, &c, sizeof c);
        break;
    }
    case ValueType::Gauge32:
    case ValueType::Unsigned32: {
        const u_long n = static_cast<u_long>(v.number);
        snmp_set_var_typed_value(vb, v.type == ValueType::Gauge32 ? ASN_GAUGE : ASN_UNSIGNED, &n, sizeof n);
        break;
    }
    }
}

// Called by the library for requests under a registered root. Each variable gets its own value or
// its own error.
int answer(netsnmp_mib_handler* handler, netsnmp_handler_registration* reg, netsnmp_agent_request_info* info,
           netsnmp_request_info* requests) {
    auto* host = static_cast<AgentHost*>(handler->myvoid);
    // Fetched once for the whole call, so the variables of one request agree with each other even
    // if the station changes meanwhile. The shared pointer also keeps the rows found below alive.
    const std::shared_ptr<const Tree> tree = host->tree();
    const Oid root(reg->rootoid, reg->rootoid + reg->rootoid_len);
    for (netsnmp_request_info* r = requests; r; r = r->next) {
        // The library may have settled some variables already, and those must be left as they are.
        if (r->processed) continue;
        netsnmp_variable_list* vb = r->requestvb;
        const Oid asked(vb->name, vb->name + vb->name_length);
        if (info->mode == MODE_GET) {
            if (const Row* row = tree->get(asked))
                setValue(vb, row->value);
            else
                netsnmp_set_request_error(info, r, SNMP_NOSUCHINSTANCE);
        } else if (info->mode == MODE_GETNEXT) {
            // The root bounds the search. When no row follows within it the variable is left
            // untouched, which tells the library to go on with whatever is registered after this
            // root.
            if (const Row* row = tree->next(asked, root)) {
                const std::vector<oid> name = toLib(row->oid);
                snmp_set_var_objid(vb, name.data(), name.size());
                setValue(vb, row->value);
            }
        } else {
            netsnmp_set_request_error(info, r, SNMP_ERR_NOTWRITABLE);
        }
    }
    // The errors were set on the single variables; an error returned here would fail the whole
    // request, including the values that were found.
    return SNMP_ERR_NOERROR;
}

// The handlers keep a plain pointer to the host, which must therefore live until the library has
// shut down; run() sees to that by shutting it down before it returns. The names are numbered from
// 1: txwatch1, txwatch2 and so on.
void registerRoots(AgentHost& host) {
    int n = 0;
    for (const Oid& root : registeredRoots()) {
        const std::vector<oid> o = toLib(root);
        const std::string name = "txwatch" + std::to_string(++n);
        netsnmp_handler_registration* reg =
            netsnmp_create_handler_registration(name.c_str(), answer, o.data(), o.size(), HANDLER_CAN_RONLY);
        reg->handler->myvoid = &host;
        netsnmp_register_handler(reg);
    }
}

// send_v2trap() learns which notification it is from the snmpTrapOID.0 variable, so that one is
// added ahead of the rows.
void send(const Notification& n) {
    static const oid trapOid[] = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
    netsnmp_variable_list* vars = nullptr;
    const std::vector<oid> trap = toLib(n.trap);
    snmp_varlist_add_variable(&vars, trapOid, OID_LENGTH(trapOid), ASN_OBJECT_ID, trap.data(),
                              trap.size() * sizeof(oid));
    for (const Row& row : n.varbinds) {
        const std::vector<oid> name = toLib(row.oid);
        // Added as a null and filled by setValue(), so that the mapping from value types to ASN
        // types stays in one place. A variable that could not be added is left out and the rest
        // still goes.
        netsnmp_variable_list* vb = snmp_varlist_add_variable(&vars, name.data(), name.size(), ASN_NULL, nullptr, 0);
        if (vb) setValue(vb, row.value);
    }
    send_v2trap(vars);
    // The library sends from copies, so the list still belongs to this function.
    snmp_free_varbind(vars);
}

// For messages only. run() leaves the library's own default socket in place when the address is
// empty.
std::string masterText(const std::string& address) {
    return address.empty() ? std::string("/var/agentx/master") : address;
}

// Why the master could not be reached, as a person reads it.
std::string unreachable(const std::string& address, int error) {
    // This text is not empty even when the address is, so its first character can be read below.
    const std::string where = masterText(address);
    // Only a path can be looked up on disk; an address of another form, such as tcp:localhost:705,
    // goes straight to the error number. A missing socket is told apart from one without
    // permission because each needs a different remedy.
    if (where[0] == '/') {
        struct stat st {};
        if (::stat(where.c_str(), &st) != 0)
            return "no AgentX master at " + where + " (" + std::strerror(errno) +
                   "): is snmpd running with \"master agentx\"?";
        if (::access(where.c_str(), R_OK | W_OK) != 0)
            return "the station's user may not open the AgentX socket " + where + " (" + std::strerror(errno) +
                   "): see agentXPerms in snmpd.conf";
    }
    if (error == EACCES || error == EPERM)
        return "the AgentX master at " + where + " refuses the station: " + std::strerror(error);
    return "no AgentX master answers at " + where +
           (error ? std::string(" (") + std::strerror(error) + ")" : std::string());
}

// Sets up the library, tries the master, then loops until a stop is requested. The options come
// before init_agent() and init_snmp(), which act on them.
void run(AgentHost& host) {
    const std::string address = host.masterAddress();
    // No configuration files of the user's or the system's, nothing written back, no
    // messages of the library's own: the station says what matters itself.
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIBDIRS, "");
    // With the variable present in the environment, whatever its value, the library keeps its own
    // logging.
    if (!getenv("TXWATCH_SNMP_TRACE")) netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_DEBUG);
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_NO_CONNECTION_WARNINGS, 1);
    // The reconnects are the loop's own (with a back-off), not the library's fixed alarm.
    netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_PING_INTERVAL, 0);
    if (!address.empty()) netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET, address.c_str());

    init_agent(kAppName);
    registerRoots(host);
    // Cleared so that the number saved after init_snmp() is not left over from an earlier call,
    // and saved at once because later calls may change it.
    errno = 0;
    init_snmp(kAppName);  // tries the master once
    const int firstError = errno;

    using Clock = std::chrono::steady_clock;
    bool up = main_session != nullptr;
    if (up) register_mib_reattach();
    host.masterChanged(up, up ? "AgentX master at " + masterText(address) : unreachable(address, firstError));
    int failures = up ? 0 : 1;
    Clock::time_point retryAt = Clock::now() + std::chrono::seconds(retrySeconds(failures - 1));

    while (!host.stopRequested()) {
        int fdCount = 0;
        // Goes in as 1, meaning no limit of our own. The library sets it to 0 when it has a timer
        // running, and only then does tv hold a wait to respect.
        int block = 1;
        fd_set fds;
        FD_ZERO(&fds);
        struct timeval tv {
            1, 0
        };
        snmp_select_info(&fdCount, &fds, &tv, &block);
        const int wake = host.wakeFd();
        FD_SET(wake, &fds);
        // select() wants the highest descriptor plus one, and the library has counted only its
        // own.
        fdCount = std::max(fdCount, wake + 1);
        // Asleep until the master speaks, a notification is queued or the agent stops: no
        // wake-ups while idle. Only the library's own timers and the next attempt at an absent
        // master bound the wait.
        struct timeval wait {};
        struct timeval* bound = nullptr;
        if (!block) {
            wait = tv;
            bound = &wait;
        }
        if (!up) {
            // Held at 0 or above, because select() rejects a negative time; an attempt that is
            // overdue makes it return at once. 2500000 microseconds left become 2 s and 500000
            // microseconds.
            const auto left = std::max<long long>(
                std::chrono::duration_cast<std::chrono::microseconds>(retryAt - Clock::now()).count(), 0);
            const struct timeval retry {
                static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)
            };
            // The earlier of the two wins: with a library timer in 3 s and the next attempt in 1.5
            // s the wait is 1.5 s.
            if (!bound || retry.tv_sec < wait.tv_sec || (retry.tv_sec == wait.tv_sec && retry.tv_usec < wait.tv_usec))
                wait = retry;
            bound = &wait;
        }
        const int count = ::select(fdCount, &fds, nullptr, nullptr, bound);
        // When select() fails, as on a signal, neither branch runs: the descriptor sets are not
        // valid then and no timer is known to have run out. The loop simply comes round again.
        if (count > 0) {
            if (FD_ISSET(wake, &fds)) {
                char drain[64];
                // The first read sets the counter back to zero and the next one fails, which ends
                // this loop. Left unread, the descriptor would stay ready and the outer loop would
                // spin.
                while (::read(wake, drain, sizeof drain) > 0) {}
                // snmp_read() should find only the library's own descriptors in the set.
                FD_CLR(wake, &fds);
            }
            snmp_read(&fds);
        } else if (count == 0) {
            snmp_timeout();
        }
        run_alarms();
        netsnmp_check_outstanding_agent_requests();

        // Looked at after the library has done its work, since it is during those calls that a
        // lost session is noticed.
        const bool nowUp = main_session != nullptr;
        if (up && !nowUp) {
            up = false;
            failures = 0;
            retryAt = Clock::now() + std::chrono::seconds(retrySeconds(failures));
            host.masterChanged(false, "lost the AgentX master at " + masterText(address));
        } else if (!up && Clock::now() >= retryAt) {
            if (subagent_open_master_session() == 0) {
                // A new session knows nothing of the roots registered earlier, so they are
                // announced to the master again.
                register_mib_reattach();
                up = true;
                failures = 0;
                host.masterChanged(true, "AgentX master at " + masterText(address));
            } else {
                // A failed attempt is not reported, since the master was already said to be away;
                // it just moves the next attempt. After a loss the first failure waits
                // retrySeconds(1), the second retrySeconds(2).
                retryAt = Clock::now() + std::chrono::seconds(retrySeconds(++failures));
            }
        }
        // Notifications are taken from the host only while the master is there. Until then they
        // stay in its queue and go out in the same pass that reconnects.
        if (up)
            for (const Notification& n : host.takeNotifications()) send(n);
    }
    snmp_shutdown(kAppName);
}

const AgentModule kModule{kAgentModuleVersion, run};

}  // namespace
}  // namespace txw::snmp

// C linkage keeps the name plain, so that it can be looked up as a string, and the visibility
// attribute exports it even when the library hides its symbols by default. The table is static and
// stays valid while the library is loaded.
extern "C" __attribute__((visibility("default"))) const txw::snmp::AgentModule* txsnmp_agent_module() {
    return &txw::snmp::kModule;
}
