// Wendlefox: the program's entry.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "startup.h"

namespace {

[[noreturn]] void app_main() {
    const int code = wf::app_start(std::cerr);
    // Background threads may still run: end without static destructors, so the code holds.
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace

int main() { app_main(); }
