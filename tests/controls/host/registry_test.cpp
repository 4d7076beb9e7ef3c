// The control class registry: creation by name, and loading control libraries
// from a folder with their registration entry point.
#include <gtest/gtest.h>

#include <QLibrary>
#include <functional>
#include <QString>

#include "ctlhost/host_error.h"
#include "ctlhost/registry.h"
#include "host_error_of.h"
#include "probe_control.h"

namespace {

using ctlhost::HostError;
using ctlhost::Registry;

// The build must define the macro as a string literal, since QStringLiteral accepts nothing else.
// It names the folder that holds the libraries loaded below.
const QString kPluginDir = QStringLiteral(CTLHOST_TEST_PLUGIN_DIR);

// Sites are not touched by these tests' controls except through create().
class NullSite : public ctlhost::ControlSite {
public:
    void propertyChanged(std::string_view) override {}
    int widthPx() const override { return 0; }
    int heightPx() const override { return 0; }
    double twipsPerPixelX() const override { return 15; }
    double twipsPerPixelY() const override { return 15; }
    void setWidthUnits(int) override {}
    void setHeightUnits(int) override {}
    void repaintNow() override {}
    void surfaceChanged() override {}
    ctlhost::Surface& surface() override { return surface_; }
    const ctlhost::SystemColors& systemColors() const override { return colors_; }

private:
    ctlhost::Surface surface_;
    ctlhost::SystemColors colors_;
};

// Turns "nothing was thrown" into an error with number 0, so a test that expected a failure
// reports a wrong number instead of reading an empty optional.
HostError errorOf(const std::function<void()>& f) {
    return ctlhost::testing::hostErrorOf(f).value_or(HostError(0, "no error"));
}

TEST(CtlhostRegistry, UnknownClassIsRefusedByName) {
    NullSite site;
    HostError e = errorOf([&] { Registry::instance().create("NoSuchControl", site); });
    EXPECT_EQ(e.number(), 429);
    EXPECT_EQ(e.description(), "Control class NoSuchControl is not registered");
}

TEST(CtlhostRegistry, CreatesARegisteredClassOnTheGivenSite) {
    // The registry is one object for the whole process, so this entry outlives the test. A name
    // other than "Probe" keeps it from standing in for the class that the library test expects the
    // plugin to register.
    Registry::instance().registerClass(
        "InlineProbe", [](ctlhost::ControlSite& site) { return std::make_unique<probe::ProbeControl>(site); });
    EXPECT_TRUE(Registry::instance().has("InlineProbe"));
    EXPECT_FALSE(Registry::instance().has("inlineprobe")) << "class names are exact";
    // Declared before the control, and so destroyed after it: the control reaches its site through
    // a reference for as long as it lives.
    NullSite site;
    auto control = Registry::instance().create("InlineProbe", site);
    ASSERT_NE(dynamic_cast<probe::ProbeControl*>(control.get()), nullptr);
}

TEST(CtlhostRegistry, MissingLibraryNamesTheFile) {
    HostError e = errorOf([&] { Registry::instance().loadLibrary(kPluginDir, "NoSuchLibrary"); });
    EXPECT_EQ(e.number(), 48);
    // loadLibrary takes the bare name and builds the file name itself: folder, "/lib", name,
    // ".so".
    const std::string prefix = "Cannot load control library " + kPluginDir.toStdString() + "/libNoSuchLibrary.so: ";
    EXPECT_EQ(e.description().substr(0, prefix.size()), prefix) << e.description();
    // The rest of the message is the reason for the failed load. Its wording varies between
    // systems, so the test only requires that there is some.
    EXPECT_GT(e.description().size(), prefix.size()) << "the reason follows";
}

TEST(CtlhostRegistry, LibraryWithoutEntryPointIsRefused) {
    // A library that lacks the registration function gives the same number, 48, as a missing file;
    // the message still names the file.
    HostError e = errorOf([&] { Registry::instance().loadLibrary(kPluginDir, "ctlhost_noentry"); });
    EXPECT_EQ(e.number(), 48);
    EXPECT_NE(e.description().find("libctlhost_noentry.so: "), std::string::npos) << e.description();
}

TEST(CtlhostRegistry, LoadsALibraryOnceAndSharesTheOneRegistry) {
    Registry::instance().loadLibrary(kPluginDir, "ctlhost_probe");
    // The second call must not run the library's registration function again; the call counter
    // checked below would then show 2.
    Registry::instance().loadLibrary(kPluginDir, "ctlhost_probe");
    EXPECT_TRUE(Registry::instance().has("Probe"));

    // Opening the same file again attaches to the library already in the process, so the functions
    // resolved here read the counters that loadLibrary changed and not a fresh copy.
    QLibrary plugin(kPluginDir + "/libctlhost_probe.so");
    auto calls = reinterpret_cast<int (*)()>(plugin.resolve("probe_register_calls"));
    auto seen = reinterpret_cast<const Registry* (*)()>(plugin.resolve("probe_seen_registry"));
    ASSERT_TRUE(calls && seen) << plugin.errorString().toStdString();
    EXPECT_EQ(calls(), 1);
    // The plugin records what Registry::instance() returns inside its own code, not the reference
    // passed to it. A second copy of the singleton linked into the library would therefore show up
    // here as a different address.
    EXPECT_EQ(seen(), &Registry::instance()) << "the library sees the program's registry";

    NullSite site;
    EXPECT_NE(Registry::instance().create("Probe", site), nullptr);
}

}  // namespace
