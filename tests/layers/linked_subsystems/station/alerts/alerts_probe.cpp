// Returns a constant 2, different from the events and journal probes' values.
int probeAlerts() { return 2; }
