// The update thread on the test's fast clocks and idle file, and its install watch that the test
// may keep from starting.
#include "test_build.h"
#define WF_UPDATE_TIME &wf::test_build::unix_now, wf::test_build::clock(), &wf::test_build::idle_ms
#define WF_START_INSTALL_WATCH wf::test_build::start_install_watch
#include "../../src/update_live.cpp"
