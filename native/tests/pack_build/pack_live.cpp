// The pack thread on the test's fast clock (WF_TEST_TIME_SCALE), so back-offs and the failed set's
// ageing pass in moments.
#include "test_build.h"
#define WF_PACK_TIME                                                                                       \
    [] { return wf::test_build::clock().now(); }, [](wf::PackStore& store, std::chrono::seconds limit) {   \
        const auto scaled = std::chrono::duration_cast<std::chrono::milliseconds>(limit / wf::test_build::scale()); \
        wf::wait_for_design_request(store, std::max(scaled, std::chrono::milliseconds(1)));              \
        return true;                                                                                       \
    }
#include "../../src/pack_live.cpp"
