// The update thread on the test's fast clocks and idle file.
#include "test_build.h"
#define WF_UPDATE_TIME &wf::test_build::unix_now, wf::test_build::clock(), &wf::test_build::idle_ms
#include "../../src/update_live.cpp"
