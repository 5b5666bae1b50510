// The configuration with the version of the installed folder.
#include "test_build.h"
#define WF_RUNNING_VERSION wf::test_build::folder_version()
#include "../../src/config.cpp"
