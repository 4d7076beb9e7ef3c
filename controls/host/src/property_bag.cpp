// The property bag of one control instance: typed reads with defaults, and
// writes that keep only what differs from the default.
#include "ctlhost/property_bag.h"

#include <algorithm>

#include "ascii_text.h"
#include "ctlhost/prop_value.h"

namespace ctlhost {
namespace {

using Entries = std::vector<std::pair<std::string, PropValue>>;

// Linear search that returns the first match. Since set looks here before it appends, a key has at
// most one entry, whatever its case.
Entries::const_iterator findKey(const Entries& entries, std::string_view key) {
    return std::find_if(entries.begin(), entries.end(),
                        [key](const auto& e) { return detail::equalsNoCase(e.first, key); });
}

// Reduces a 16-bit Boolean to its truth, so 1 and -1 count as the same value.
bool truth(std::int16_t v) { return v != 0; }

}  // namespace

std::string PropertyBag::readText(std::string_view key, std::string_view def) const {
    auto it = findKey(entries_, key);
    // The qualified name is needed: inside the class, plain toText would find the member that
    // writes out the whole bag.
    return it == entries_.end() ? std::string(def) : ctlhost::toText(it->second);
}

std::int16_t PropertyBag::readInt16(std::string_view key, std::int16_t def) const {
    auto it = findKey(entries_, key);
    // The default covers only an absent key. An entry that cannot convert, such as the text "abc",
    // throws HostError from toInt16.
    return it == entries_.end() ? def : toInt16(it->second);
}

std::int32_t PropertyBag::readInt32(std::string_view key, std::int32_t def) const {
    auto it = findKey(entries_, key);
    return it == entries_.end() ? def : toInt32(it->second);
}

std::int16_t PropertyBag::readBool(std::string_view key, std::int16_t def) const {
    auto it = findKey(entries_, key);
    // The default is normalised too, so a default of 1 comes back as -1, like a stored True.
    return it == entries_.end() ? (truth(def) ? -1 : 0) : toBool(it->second);
}

void PropertyBag::writeText(std::string_view key, std::string_view value, std::string_view def) {
    // Removing matters when an older entry exists: left in place, it would be read instead of the
    // default. Texts compare exactly, so a change of case alone is stored.
    if (value == def)
        remove(key);
    else
        set(key, std::string(value));
}

void PropertyBag::writeInt16(std::string_view key, std::int16_t value, std::int16_t def) {
    if (value == def)
        remove(key);
    else
        set(key, value);
}

void PropertyBag::writeInt32(std::string_view key, std::int32_t value, std::int32_t def) {
    if (value == def)
        remove(key);
    else
        set(key, value);
}

// Booleans compare by truth, so a stored -1 and a default of 1 count as equal.
void PropertyBag::writeBool(std::string_view key, std::int16_t value, std::int16_t def) {
    // The cast makes the variant hold its 16-bit alternative; a plain int would be stored as
    // 32-bit. Value 5 with default 0 is stored as -1.
    if (truth(value) == truth(def))
        remove(key);
    else
        set(key, static_cast<std::int16_t>(truth(value) ? -1 : 0));
}

bool PropertyBag::contains(std::string_view key) const { return findKey(entries_, key) != entries_.end(); }

// A key written again keeps its place and its first spelling.
void PropertyBag::set(std::string_view key, PropValue value) {
    // findKey gives a const iterator, so an existing entry is reached for writing through its
    // index. The new value may be of another type than the old one.
    auto it = findKey(entries_, key);
    if (it == entries_.end())
        entries_.emplace_back(std::string(key), std::move(value));
    else
        entries_[static_cast<std::size_t>(it - entries_.begin())].second = std::move(value);
}

void PropertyBag::remove(std::string_view key) {
    auto it = findKey(entries_, key);
    // Erasing shifts later entries down and keeps their order; a key removed and then set again
    // goes to the end.
    if (it != entries_.end()) entries_.erase(it);
}

}  // namespace ctlhost
