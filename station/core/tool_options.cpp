#include "station/core/tool_options.h"

#include <algorithm>

namespace txw::tooloptions {

std::vector<Argument> scanArguments(const std::vector<std::string>& arguments, std::span<const Option> options) {
    std::vector<Argument> scanned;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        Argument a;
        a.text = arguments[i];
        a.name = a.text;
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
    if (argc < 2) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::string missingValueError(std::string_view name) { return std::string(name) + " needs a value"; }

}  // namespace txw::tooloptions
