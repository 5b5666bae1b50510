#include "dispatch.h"

namespace wf {

bool dispatch_command(shell::App&, shell::Invocation&) { return false; }

}  // namespace wf
