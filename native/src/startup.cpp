/*
 * Takes the process from its first step to the event loop. The context is made on a thread of its
 * own, given the updater settings and the wrapped asset provider, and then moved into a builder
 * whose two hooks share a slot for the application. That order matters, because the context is
 * gone from app_start once the builder has it. A failure on the way is written to err and comes
 * back as an exit code.
 */
#include "startup.h"

#include <pthread.h>

#include <exception>
#include <optional>
#include <ostream>
#include <utility>

#include "config.h"
#include "invoke.h"
#include "one_copy.h"
#include "pack_assets.h"
#include "setup.h"
#include "update_live.h"
#include "updates.h"


namespace wf {

namespace {

// Lives on the stack of run_context_thread and borrows the body; both stay valid because that
// function joins the thread before it returns.
struct ContextJob {
    const std::function<shell::Context()>* body;
    std::optional<shell::Context> context;
};

void* context_job(void* arg) {
    auto* job = static_cast<ContextJob*>(arg);
    try {
        job->context = (*job->body)();
    } catch (...) {
        // An exception leaving a thread's start function would end the process, so it becomes an
        // empty context, which the caller reports.
        job->context.reset();
    }
    return nullptr;
}

}  // namespace

std::expected<shell::Context, int> run_context_thread(const std::function<shell::Context()>& body, std::ostream& err) {
    ContextJob job{&body, std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, CONTEXT_STACK_SIZE);
    pthread_t thread;
    const int made = pthread_create(&thread, &attr, &context_job, &job);
    pthread_attr_destroy(&attr);
    // pthread_create returns its error and does not set errno. No thread exists then, so there is
    // nothing to join.
    if (made != 0) {
        err << "unable to create thread with 8MiB stack" << std::endl;
        return std::unexpected(EXIT_CONTEXT_FAILED);
    }
    // After the join the context written by the thread can be read here without a lock.
    pthread_join(thread, nullptr);
    if (!job.context) {
        err << "the generated application context failed during its creation" << std::endl;
        return std::unexpected(EXIT_CONTEXT_FAILED);
    }
    return std::move(*job.context);
}

void add_update_settings(shell::Context& context) {
    context.plugins[UPDATER_PLUGIN] = {
        {"pubkey", update_public_keys()[0]},
        {"require_signed_version", true},
        {"install_mode", "quiet"},
    };
}

std::unique_ptr<shell::AssetProvider> program_assets(std::unique_ptr<shell::AssetProvider> embedded) {
    return std::make_unique<PackAssets>(std::move(embedded));
}

shell::Builder make_builder(shell::Context context) {
    // Commands arrive only after the setup hook ran, which tells the entry the application.
    auto app_slot = std::make_shared<shell::App*>(nullptr);
    shell::Builder b;
    b.context = std::move(context);
    // Both lambdas hold the slot, so it lives as long as either of them. While it is still null an
    // invocation is answered with false.
    b.invoke = [app_slot](shell::Invocation& inv) { return *app_slot && handle_invoke(**app_slot, inv); };
    b.setup = [app_slot](shell::App& app) {
        *app_slot = &app;
        return setup_hook(app);
    };
    return b;
}

void on_run_event(shell::App&, shell::RunEvent& event) {
    if (event.kind == shell::RunEvent::Kind::ExitRequested && !event.code) event.prevent_exit = true;
}

std::expected<std::shared_ptr<shell::App>, int> build_application(shell::Builder builder, std::ostream& err) {
    auto app = shell::build(std::move(builder));
    if (!app) {
        err << "error while building " << DISPLAY_NAME << ": " << app.error() << std::endl;
        return std::unexpected(EXIT_BUILD_FAILED);
    }
    return *app;
}

int app_start(std::ostream& err) {
    (void)installed_executable();  // before any update can move it
    // An answer from the install watch ends the run with its code before any context is made.
    if (auto watched = run_install_watch()) return *watched;
    auto context = run_context_thread(context_thread, err);
    if (!context) return context.error();
    add_update_settings(*context);
    // The provider is moved out, wrapped and put back, so this has to come before the context goes
    // to the builder.
    context->assets = program_assets(std::move(context->assets));
    auto app = build_application(make_builder(std::move(*context)), err);
    if (!app) return app.error();
    (*app)->run(on_run_event);
    std::unreachable();
}

}  // namespace wf
