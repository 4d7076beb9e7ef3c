// A shared library without the registration entry point, as a wrongly built
// control library would be.
extern "C" __attribute__((visibility("default"))) int noentry_marker() { return 1; }
