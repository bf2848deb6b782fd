/* A library for the probe to load: it only has to be one. */
int hull_probe_library(void) { return 1; }
