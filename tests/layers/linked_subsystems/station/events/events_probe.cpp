// Needs no header or state; its constant 3 identifies this probe.
int probeEvents() { return 3; }
