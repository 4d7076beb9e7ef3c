// Reading the command line into Options; every mistake becomes one plain sentence.
#include "tools/txsim/options.h"

#include <arpa/inet.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

namespace txsim {
namespace {

using Error = std::optional<std::string>;

// Turns the argument list into an Options value, a request for help or the version, or a usage
// error with one sentence. A table holds one rule per option: its name, the modes it fits and a
// function that checks the text and stores the value. parseOptions walks the arguments, looks each
// option up and lets its rule write into Options. Whether an option fits the mode is checked only
// after the walk, because the mode word may stand anywhere on the line. The first mistake found
// ends the parse.
enum class Applies { Both, SerialOnly, TcpOnly };

// One row of the option table. The name includes its dashes, and set returns nothing on success or
// the sentence to show the user.
struct OptionRule {
    std::string_view name;
    Applies applies;
    std::function<Error(Options&, std::string_view)> set;
};

// The whole text must be a number: "1.5x" is refused because reading stops before the x, and so is
// an empty text. from_chars also reads "inf" and "nan", which the isfinite test keeps out. Unlike
// strtod it ignores the locale, so the decimal sign is always a point.
std::optional<double> toDouble(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Takes plain decimal digits only. "-1" fails because the type is unsigned, "1.5" because reading
// stops at the point, and a number above 64 bits because from_chars reports it as out of range.
std::optional<std::uint64_t> toWhole(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::string badNumber(std::string_view option, std::string_view text) {
    return "bad number for " + std::string(option) + ": '" + std::string(text) + "'";
}

// Writes a limit the way a user would type it: 0.01 stays 0.01 and 2e6 becomes 2000000, where
// std::to_string would add trailing zeros.
std::string plain(double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", value);
    return buf;
}

// Stands for "no upper end": no finite value is above it, and number() leaves the upper half out
// of its message when it sees it.
constexpr double kNoLimit = std::numeric_limits<double>::infinity();
// Timers count whole milliseconds in an int: a frame at least every 100 s, a run of under 23 days.
constexpr double kSlowestRate = 0.01;
// 2e6 seconds are 2,000,000,000 ms, just below 2,147,483,647, the largest 32-bit int. A larger
// limit would overflow the conversion to the timer's milliseconds.
constexpr double kLongestRun = 2e6;

// A number from lo (or above lo when lo is open) up to hi, else the reason it is not.
Error number(std::string_view option, std::string_view text, double lo, double hi, bool loOpen, double& out) {
    const auto value = toDouble(text);
    if (!value) return badNumber(option, text);
    // Both ends belong to the range unless loOpen is set. For --duration, with 0 as an open end,
    // "0" gives "--duration must be above 0 and at most 2000000", while --rate takes 80 itself.
    if (*value < lo || (loOpen && *value == lo) || *value > hi)
        return std::string(option) + " must be " + (loOpen ? "above " : "at least ") + plain(lo) +
               (hi == kNoLimit ? "" : " and at most " + plain(hi));
    // Written only on success, so a refused text leaves the caller's value as it was.
    out = *value;
    return std::nullopt;
}

template <typename T>
Error whole(std::string_view option, std::string_view text, std::uint64_t lo, std::uint64_t hi, T& out) {
    const auto value = toWhole(text);
    if (!value) return badNumber(option, text);
    if (*value < lo || *value > hi)
        return std::string(option) + " must be from " + std::to_string(lo) + " to " + std::to_string(hi);
    // The range check comes first because the cast would silently cut a number too large for T.
    // Whoever adds an option must therefore pass a hi that fits its field.
    out = static_cast<T>(*value);
    return std::nullopt;
}

// The same for an option that is absent unless given.
template <typename T>
Error whole(std::string_view option, std::string_view text, std::uint64_t lo, std::uint64_t hi, std::optional<T>& out) {
    // Reads into a plain T, which selects the overload above rather than this one again. The
    // optional is filled only when that succeeds, so an absent value still means that the option
    // was not given.
    T value{};
    auto error = whole(option, text, lo, hi, value);
    if (!error) out = value;
    return error;
}

// inet_pton accepts numeric addresses only and looks up no names, so a host name is refused at
// once without waiting for the network. The 16 bytes hold an IPv6 address, the larger of the two
// kinds.
bool isIpLiteral(const std::string& host) {
    unsigned char buf[16];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// [HOST:]PORT, HOST an address literal ("[...]" for IPv6) or localhost.
Error setListen(Options& o, std::string_view text) {
    const std::string bad = "bad listen address '" + std::string(text) + "' (want [HOST:]PORT, HOST an IP address)";
    // The last colon separates the port, since an IPv6 address has colons of its own: "[::1]:8080"
    // splits into "[::1]" and "8080". Without a colon the whole text is the port and the host
    // already in Options stays.
    const auto colon = text.rfind(':');
    std::string host = o.listenHost;
    std::string_view port = text;
    if (colon != std::string_view::npos) {
        host = std::string(text.substr(0, colon));
        port = text.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        // The one name accepted; it is turned into an address because the check below takes only
        // literals.
        if (host == "localhost") host = "127.0.0.1";
    }
    const auto value = toWhole(port);
    // Every mistake shares the one sentence built above. ":8080" is refused too, as its empty host
    // is no address. Port 0 passes and leaves the choice of a port to the system.
    if (!value || *value > 65535 || !isIpLiteral(host)) return bad;
    o.listenHost = host;
    o.listenPort = static_cast<std::uint16_t>(*value);
    return std::nullopt;
}

Error setScenario(Options& o, std::string_view text) {
    const auto scenario = parseScenario(text);
    if (!scenario) return "unknown scenario '" + std::string(text) + "' (" + scenarioList() + ")";
    o.scenario = *scenario;
    return std::nullopt;
}

Error setPower(Options& o, std::string_view text) {
    if (text != "on" && text != "off") return "--power must be on or off";
    o.initial.powerOn = text == "on";
    return std::nullopt;
}

// Stores hundredths of a megahertz, so 98.7 becomes 9870. Rounding matters because the product may
// come out a hair below the whole number, which a plain cast would cut to 9869. The limits 87 and
// 108 give 8700 to 10800, well within 16 bits.
Error setFreq(Options& o, std::string_view text) {
    double mhz = 0;
    if (auto error = number("--freq", text, 87, 108, false, mhz)) return error;
    o.initial.freq = static_cast<std::uint16_t>(std::lround(mhz * 100));
    return std::nullopt;
}

// Built at the first call and never changed afterwards, so the pointers that findRule hands out
// stay valid until the program ends. A new option needs a row here and its lines in helpText.
const std::vector<OptionRule>& optionRules() {
    static const std::vector<OptionRule> table = {
        {"--link", Applies::SerialOnly,
         [](Options& o, std::string_view v) -> Error {
             if (v.empty()) return "--link needs a path";
             o.link = v;
             return std::nullopt;
         }},
        {"--listen", Applies::TcpOnly, setListen},
        {"--rate", Applies::Both,
         [](Options& o, std::string_view v) {
             return number("--rate", v, kSlowestRate, kLineFramesPerSecond, false, o.rate);
         }},
        {"--scenario", Applies::Both, setScenario},
        {"--seed", Applies::Both,
         [](Options& o, std::string_view v) { return whole("--seed", v, 0, UINT32_MAX, o.seed); }},
        {"--address", Applies::Both,
         [](Options& o, std::string_view v) { return whole("--address", v, 0, 32767, o.address); }},
        {"--frames", Applies::Both,
         [](Options& o, std::string_view v) { return whole("--frames", v, 1, UINT64_MAX, o.frames); }},
        {"--duration", Applies::Both,
         [](Options& o, std::string_view v) {
             // number() writes a plain double but the field is optional, so the value goes through
             // a local and is stored only when it is good.
             double seconds = 0;
             auto error = number("--duration", v, 0, kLongestRun, true, seconds);
             if (!error) o.duration = seconds;
             return error;
         }},
        {"--dropout-after", Applies::Both,
         [](Options& o, std::string_view v) {
             // Zero is allowed here, for a dropout from the very start, but not for --dropout-for,
             // whose lower end is open.
             return number("--dropout-after", v, 0, kNoLimit, false, o.dropoutAfter);
         }},
        {"--dropout-for", Applies::Both,
         [](Options& o, std::string_view v) { return number("--dropout-for", v, 0, kNoLimit, true, o.dropoutFor); }},
        {"--speed", Applies::Both,
         [](Options& o, std::string_view v) { return number("--speed", v, 1, 3600, false, o.speed); }},
        {"--failure-after", Applies::Both,
         [](Options& o, std::string_view v) {
             return number("--failure-after", v, 0, kNoLimit, false, o.failureAfter);
         }},
        {"--power", Applies::Both, setPower},
        {"--freq", Applies::Both, setFreq},
        {"--forward", Applies::Both,
         [](Options& o, std::string_view v) { return whole("--forward", v, 0, 6553, o.initial.forward); }},
    };
    return table;
}

// Matches the full name only: a shortened option such as "--freq" for "--frames" is never guessed
// at but looked up as written.
const OptionRule* findRule(std::string_view name) {
    for (const auto& rule : optionRules())
        if (rule.name == name) return &rule;
    return nullptr;
}

// The first plain word sets the mode; another is refused even if it repeats the same one. The
// caller keeps mode as an optional because Options by itself cannot tell a chosen mode from its
// default.
Error applyMode(Options& o, std::optional<Mode>& mode, std::string_view word) {
    if (mode) return "unexpected argument '" + std::string(word) + "'";
    if (word == "serial")
        mode = Mode::Serial;
    else if (word == "tcp")
        mode = Mode::Tcp;
    else
        return "unknown mode '" + std::string(word) + "' (serial or tcp)";
    o.mode = *mode;
    return std::nullopt;
}

Error checkModeFits(Mode mode, Applies applies, std::string_view name) {
    if (applies == Applies::SerialOnly && mode != Mode::Serial) return std::string(name) + " is for serial mode only";
    if (applies == Applies::TcpOnly && mode != Mode::Tcp) return std::string(name) + " is for tcp mode only";
    return std::nullopt;
}

}  // namespace

ParseResult parseOptions(const std::vector<std::string_view>& args) {
    // Asking for help or the version is never an error, whatever else the line holds.
    for (const std::string_view arg : args)
        if (arg == "--help" || arg == "-h") return HelpRequest{};
    // A separate pass after the one for help, so help wins when both are asked for. Both passes
    // look at every argument, even one standing where an option's value belongs: "--link --help"
    // prints the help.
    for (const std::string_view arg : args)
        if (arg == "--version") return VersionRequest{};
    Options o;
    std::optional<Mode> mode;
    // Remembers the rules used, in the order given, for the mode check after the loop. In "--link
    // PATH tcp" the mode is not yet known when --link is read.
    std::vector<const OptionRule*> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A word without a leading dash can only be the mode here, because the values of options
        // are consumed further down together with their names.
        if (!arg.starts_with("-")) {
            if (auto error = applyMode(o, mode, arg)) return UsageError{*error};
            continue;
        }
        const auto eq = arg.find('=');
        // Without "=" the search gives npos and the name is the whole argument. Only the first "="
        // separates, so "--link=a=b" has the value "a=b".
        const std::string_view name = arg.substr(0, eq);
        const OptionRule* rule = findRule(name);
        if (!rule) return UsageError{"unknown option " + std::string(name)};
        std::string_view value;
        // "--seed=" counts as a value that is empty and is left to the rule to refuse. In the
        // other form the next argument is taken whatever it looks like: "--frames -1" ends in "bad
        // number for --frames: '-1'", not in an unknown option.
        if (eq != std::string_view::npos)
            value = arg.substr(eq + 1);
        else if (i + 1 < args.size())
            value = args[++i];
        else
            return UsageError{std::string(name) + " needs a value"};
        // The rule runs once for each time the option is given, so for a repeated --rate the last
        // value holds, though each of them must be valid.
        if (auto error = rule->set(o, value)) return UsageError{*error};
        given.push_back(rule);
    }
    // Comes after the loop, so a mistake in an option is reported before a missing mode.
    if (!mode) return UsageError{"missing mode: serial or tcp (see --help)"};
    for (const OptionRule* rule : given)
        if (auto error = checkModeFits(*mode, rule->applies, rule->name)) return UsageError{*error};
    // Only serial mode needs a path. An empty one given on the line was already refused by the
    // rule, so an empty link here means that --link was absent.
    if (*mode == Mode::Serial && o.link.empty()) return UsageError{"serial needs --link PATH"};
    return o;
}

// The limits and defaults in this text are typed by hand, not taken from the rules, so a change to
// either must be made in both: the range 0.01 to 80 of --rate, for example, comes from
// kSlowestRate and kLineFramesPerSecond. The text ends in a line break and printLine adds one
// more, which leaves a blank line before the replay help that main prints next.
std::string helpText() {
    return R"(txsim: a simulated FM transmitter for the txwatch station.

Usage:
  txsim serial --link PATH [options]
  txsim tcp [--listen [HOST:]PORT] [options]

serial  Opens a pseudo-terminal pair set to 19200 bit/s 8N1 raw, makes PATH a symbolic link to
        its terminal side (an existing symbolic link is replaced, any other file is refused; the
        link is removed on exit, also on SIGINT, SIGTERM and SIGHUP), prints "ready PATH" and
        sends a 24-byte telemetry frame every 1/rate seconds. What the station writes to the
        line is decoded and printed, one line each:
          setpoints power=ON freq=98.70 forward=1000 reflect=100 temp=50
          address 258
          junk 3 bytes: 53 31 26
        Telling the commands apart: "S" followed by "0" or "1" starts a set-point frame of nine
        bytes ending CR, which may come one byte at a time as long as no byte is more than 1 s
        late. Other bytes are grouped until the line has been quiet for 50 ms; a group of two
        bytes is an address frame (high byte first), any other group is junk. A set-point frame
        that stalls after two bytes was the address frame "S0" or "S1".
        Frames that nobody reads are not saved up: when more than two seconds of frames wait
        unread on the line, they are dropped, as they would be on a real wire.

tcp     Listens on HOST:PORT (default 127.0.0.1:0; any other address only when given) and prints
        "listening HOST:PORT" with the port chosen. Each 16-byte status request ("=vS", an IPv4
        address, a 16-bit number, CR LF, five blanks) is printed as "status A.B.C.D:N" and
        answered with one 48-character line of the current readings: the groups
          identifier(5) on-air(1) freq*100(5) lock(1) forward*10(4) reflect*10(3) temp*10(3)
          volt*10(3) current*10(3) modulation(3) left(3) right(3)
        zero-padded, a blank after each but the last, no line end. A value too big for its group
        is sent as the group's largest number. Network set-point frames ("=v91", 13 bytes) are
        printed like serial ones; other bytes are printed as junk.

Options:
  --rate HZ           frames (and model steps) per second, 0.01 to 80, the most a 19200 bit/s
                      line carries (default 1)
  --scenario S        normal (default): readings drift a little around the set-points
                      overheat: the temperature passes 45.0 C within about 4 s and stays high
                      high-vswr: reflected power between 7.5 % and 10 % of forward
                      off-air: the transmitter reports off air, no forward power
                      unlock: the frequency synthesiser reports unlocked
                      dropout: no frames (no status replies over tcp) from --dropout-after
                      seconds for --dropout-for seconds, then as before
                      garbage: partial frames, lines of wrong length and frames split over
                      several reads, each piece of junk ending CR LF; every good frame still
                      goes out whole and correct (serial only; tcp replies stay whole)
                      fan-failure: after --failure-after seconds the fan stops and the
                      temperature climbs 0.5 C a minute, past the 45.0 C alarm
                      icing: after --failure-after seconds the reflected share creeps up a
                      tenth of a point a minute, past the 6 % alarm
                      supply-sag: after --failure-after seconds the supply sags 0.2 V a minute
                      down to 30 V
  --failure-after S   seconds of healthy readings before a slow failure begins (default 600)
  --speed X           the transmitter's time runs X times faster than the clock, 1 to 3600
                      (default 1): a slow failure in seconds; the frame rate and the dropout
                      stay in seconds of the clock
  --dropout-after S   seconds of frames before the dropout (default 10)
  --dropout-for S     seconds the dropout lasts (default 12)
  --seed N            seed of the random readings, 0 to 4294967295 (default: from the clock)
  --address N         identifier in the readings, 0 to 32767 (default 1); an address frame
                      from the station sets a new one (one above 32767 is printed but kept out
                      of the readings, which carry the identifier as a signed 16-bit number)
  --power on|off      initial power set-point (default on)
  --freq MHZ          initial frequency set-point, 87 to 108 (default 98.70)
  --forward W         initial forward power target, 0 to 6553 (default 500)
  --frames N          stop after N telemetry frames (serial) or N status replies (tcp)
  --duration S        stop after S seconds (up to 2000000)
  -h, --help          this text
  --version           print the version and exit

A set-point from the station changes the readings: power on or off, frequency, forward power.
Readings are in the wire's units: frequency exact to the set-point, forward power near its
target, reflected power 1.2 % to 2.8 % of forward, temperature following the power slowly,
voltage and current matching the power, modulation and audio levels wandering from 30 to 100.

After "ready PATH" or "listening HOST:PORT" comes "seed N", the seed in use. The last line,
"end frames=N", tells how many frames or replies went out.

Exit status: 0 after a normal end or a signal; 2 on a bad command line or a link, path or port
that cannot be used, with one line "txsim: ..." on stderr.
)";
}

}  // namespace txsim
