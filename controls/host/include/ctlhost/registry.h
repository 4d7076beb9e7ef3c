// Control classes by name. Each control library exports
//   extern "C" void ctlhost_register(ctlhost::Registry&);
// which registers its one class; the program loads the libraries when its main window is created.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ctlhost/control.h"

class QString;

namespace ctlhost {

using ControlFactory = std::function<std::unique_ptr<Control>(ControlSite&)>;

class Registry {
public:
    static Registry& instance();
    void registerClass(const std::string& className, ControlFactory factory);
    bool has(std::string_view className) const;
    // Throws HostError(429, ...) for a class nobody registered.
    std::unique_ptr<Control> create(std::string_view className, ControlSite& site) const;

    // Loads lib<name>.so from dir and calls its ctlhost_register; a library already
    // loaded is not loaded twice. Throws HostError naming the file and the reason.
    void loadLibrary(const QString& dir, const QString& baseName);

private:
    std::map<std::string, ControlFactory, std::less<>> factories_;
    std::vector<std::string> loaded_;
};

}  // namespace ctlhost

#define CTLHOST_EXPORT extern "C" __attribute__((visibility("default")))
