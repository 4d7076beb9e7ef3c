/*
 * Splits a tool's command line into classified arguments and supplies the answers the tools share.
 * The scan refuses nothing itself: it marks each argument, and the tool turns the marks into its
 * own actions or an `Asked`. From that, earlyAnswer builds the text and exit status, which give()
 * prints, before any work starts.
 */
#include "station/core/tool_options.h"

#include <algorithm>
#include <cstdio>

namespace txw::tooloptions {

std::vector<Argument> scanArguments(const std::vector<std::string>& arguments, std::span<const Option> options) {
    std::vector<Argument> scanned;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        Argument a;
        a.text = arguments[i];
        a.name = a.text;
        // Only the first '=' splits, so "--to=a=b" has the value "a=b"; "-h=1" is looked up whole.
        if (const auto eq = a.text.find('='); a.text.starts_with("--") && eq != std::string::npos) {
            a.name = a.text.substr(0, eq);
            a.value = a.text.substr(eq + 1);
        }
        const auto known =
            std::find_if(options.begin(), options.end(), [&](const Option& o) { return o.name == a.name; });
        if (known == options.end())
            a.found = Found::Unknown;
        else if (!known->takesValue)
            a.found = a.value ? Found::UnwantedValue : Found::Option;
        else if (a.value)
            a.found = Found::Option;
        else if (i + 1 < arguments.size())
            a.found = Found::Option, a.value = arguments[++i];
        else
            a.found = Found::MissingValue;
        scanned.push_back(std::move(a));
    }
    return scanned;
}

std::vector<std::string> argumentsOf(int argc, char** argv) {
    // With argc 0 the range below would run backwards.
    if (argc < 2) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::string missingValueError(std::string_view name) { return std::string(name) + " needs a value"; }

std::optional<std::string> rangeRefusal(std::optional<std::int64_t> from, std::optional<std::int64_t> to) {
    if (!from) return "--from is missing";
    if (!to) return "--to is missing";
    // Equal bounds are refused too, as a range without its end would hold nothing.
    if (*from >= *to) return "--from must lie before --to";
    return std::nullopt;
}

std::optional<EarlyAnswer> earlyAnswer(const Asked& asked, std::string_view tool, std::string_view usage,
                                       std::string_view version) {
    const std::string name(tool);
    if (asked.help) return EarlyAnswer{0, std::string(usage), {}};
    if (asked.version) return EarlyAnswer{0, name + " " + std::string(version) + "\n", {}};
    if (!asked.error.empty()) return EarlyAnswer{2, {}, name + ": " + asked.error + "\nTry '" + name + " --help'.\n"};
    return std::nullopt;
}

int give(const EarlyAnswer& answer) {
    std::fwrite(answer.out.data(), 1, answer.out.size(), stdout);
    std::fwrite(answer.err.data(), 1, answer.err.size(), stderr);
    return answer.status;
}

}  // namespace txw::tooloptions
