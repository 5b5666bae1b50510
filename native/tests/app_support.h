// A fake-shell application wired with the program's own configuration and command entry.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "config.h"
#include "fake_shell.h"
#include "invoke.h"
#include "temp_dir.h"

namespace wf::fixture {

// Puts a process-wide setting back as it was when the test ends.
template <class T>
struct Restore {
    T& ref;
    T saved;
    explicit Restore(T& r) : ref(r), saved(r) {}
    ~Restore() { ref = saved; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;
};

// A fresh folder that lasts until the test program ends.
inline std::filesystem::path scratch_dir() {
    static std::vector<std::unique_ptr<TempDir>> made;
    made.push_back(std::make_unique<TempDir>());
    return made.back()->path;
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The app as the program builds it, with its permission table and its one command entry.
inline std::shared_ptr<shell::fake::FakeApp> program_app(const std::filesystem::path& dir) {
    auto app_slot = std::make_shared<shell::App*>(nullptr);
    shell::Builder b;
    b.context = context_thread();
    b.invoke = [app_slot](shell::Invocation& inv) { return handle_invoke(**app_slot, inv); };
    auto built = shell::build(std::move(b));
    EXPECT_TRUE(built.has_value());
    auto app = shell::fake::last_app();
    *app_slot = app.get();
    std::lock_guard lock(app->mutex());
    app->data_dir = dir / "data";
    app->log_dir = dir / "logs";
    return app;
}

}  // namespace wf::fixture
