// The registry of control classes, one per process (it lives in this library so
// the program and every control library it loads share it).
#include "ctlhost/registry.h"

#include <QLibrary>
#include <algorithm>

#include "ctlhost/host_error.h"

namespace ctlhost {

Registry& Registry::instance() {
    static Registry registry;
    return registry;
}

void Registry::registerClass(const std::string& className, ControlFactory factory) {
    factories_.insert_or_assign(className, std::move(factory));
}

bool Registry::has(std::string_view className) const { return factories_.find(className) != factories_.end(); }

std::unique_ptr<Control> Registry::create(std::string_view className, ControlSite& site) const {
    auto it = factories_.find(className);
    if (it == factories_.end()) throw HostError(429, "Control class " + std::string(className) + " is not registered");
    return it->second(site);
}

void Registry::loadLibrary(const QString& dir, const QString& baseName) {
    const QString file = dir + "/lib" + baseName + ".so";
    const std::string key = file.toStdString();
    if (std::find(loaded_.begin(), loaded_.end(), key) != loaded_.end()) return;

    // The library stays loaded for the life of the process: its classes are in use
    // until the last window closes, and QLibrary's destructor does not unload.
    QLibrary library(file);
    auto fail = [&file](const QString& reason) {
        return HostError(48, ("Cannot load control library " + file + ": " + reason).toStdString());
    };
    if (!library.load()) throw fail(library.errorString());
    using RegisterFn = void (*)(Registry&);
    auto registerFn = reinterpret_cast<RegisterFn>(library.resolve("ctlhost_register"));
    if (!registerFn) {
        HostError error = fail(library.errorString());
        library.unload();
        throw error;
    }
    registerFn(*this);
    loaded_.push_back(key);
}

}  // namespace ctlhost
