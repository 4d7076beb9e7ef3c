// Yields a fixed 1, so a caller can recognise this probe's result.
int probeJournal() { return 1; }
