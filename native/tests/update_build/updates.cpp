// The update code trusting the test's keys.
#include "test_build.h"
#define WF_UPDATE_PUBKEY wf::test_build::update_key(0)
#define WF_UPDATE_PUBKEY_2 wf::test_build::update_key(1)
#include "../../src/updates.cpp"
