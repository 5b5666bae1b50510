// The art state, also written to the standard error as "art sent: <json>" each time it goes out to
// the windows, so the packs' desktop test reads what the bar was told.
#include <cstdio>
#define WF_ART_SENT(state) std::fprintf(stderr, "art sent: %s\n", (state).dump().c_str())
#include "../../src/art_state.cpp"
