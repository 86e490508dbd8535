// A small run-time library that the loader tests find beside the test program.
extern "C" int TalveProbeAnswer() { return 42; }
