// The target that compiles the test binaries' precompiled headers (cmake/TxwatchTesting.cmake);
// the headers are all it brings, this program does nothing.
int main() { return 0; }
