// The texts a settings group accepts for its plain values: a switch ("true", "1", "yes", "on"
// and their opposites, in any case) and a finite number. Nothing for anything else.
#pragma once

#include <QString>

#include <optional>

namespace txw {

std::optional<bool> settingBool(const QString& text);
std::optional<double> settingNumber(const QString& text);

}  // namespace txw
