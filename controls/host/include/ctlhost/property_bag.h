// The property bag a host keeps for each embedded control: what a stored layout
// holds for an instance, and what the control saves itself into.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ctlhost {

// A property value as it crosses the control interface. Booleans travel as
// 16-bit integers, True = -1 and False = 0.
using PropValue = std::variant<std::string, std::int16_t, std::int32_t>;

class PropertyBag {
public:
    // Reads give the default when the key is absent. Keys match without regard to case.
    std::string readText(std::string_view key, std::string_view def) const;
    std::int16_t readInt16(std::string_view key, std::int16_t def) const;
    std::int32_t readInt32(std::string_view key, std::int32_t def) const;
    std::int16_t readBool(std::string_view key, std::int16_t def) const;  // -1 or 0

    // Writes store nothing when the value equals its default (and drop an older entry).
    void writeText(std::string_view key, std::string_view value, std::string_view def);
    void writeInt16(std::string_view key, std::int16_t value, std::int16_t def);
    void writeInt32(std::string_view key, std::int32_t value, std::int32_t def);
    void writeBool(std::string_view key, std::int16_t value, std::int16_t def);

    bool contains(std::string_view key) const;
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    // Entries in the order they were first written.
    const std::vector<std::pair<std::string, PropValue>>& entries() const { return entries_; }
    void set(std::string_view key, PropValue value);  // raw store, no default rule
    void remove(std::string_view key);                // no effect when absent

    // Text form, one "Key = value" per line; texts quoted with \" \\ \n \t \xNN escapes,
    // integers plain (read back as 32-bit). Blank lines and lines starting with '#' are
    // skipped. fromText throws HostError(380, ...) naming the line of malformed input.
    std::string toText() const;
    static PropertyBag fromText(std::string_view text);

private:
    std::vector<std::pair<std::string, PropValue>> entries_;
};

}  // namespace ctlhost
