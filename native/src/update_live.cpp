/*
 * Updates the program from a background thread: it asks the update addresses for an offer,
 * downloads and verifies the package, keeps it on disk, and installs it at a start or once the
 * user is idle. update_start loads the saved state and deals with an earlier install before
 * update_cycle loops over waiting, checking and installing, so it has to run first. UpdateState
 * passes by reference through these steps and is saved as it changes, so that counts outlast the
 * process. The install record is a file shared by the old program, the new one and the watch
 * process; its stage and process id decide who may finish the swap or undo it.
 */
#include "update_live.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

#include "folder_install.h"
#include "install_record.h"
#include "setup.h"
#include "startup.h"
#include "state_file.h"
#include "stayoff.h"

// The update thread's clocks and idle probe.
#ifndef WF_UPDATE_TIME
#define WF_UPDATE_TIME &unix_now, system_wait_clock(), &idle_ms
#endif
// How the install watch is started.
#ifndef WF_START_INSTALL_WATCH
#define WF_START_INSTALL_WATCH start_with_environment
#endif

extern char** environ;

namespace wf {

namespace {

using updater::Update;

template <class F>
auto on_runtime(F task) {
    return shell::runtime().block_on(std::move(task));
}

// Chosen when the program is built, so a 32-bit x86 build reports i686 even on a 64-bit system.
// select_update_key joins the value to the target with a dash to find the signing key.
const char* processor() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i686";
#else
    return "unknown";
#endif
}

// Swaps the package's folder in and hands the running lock to the new program. The old folder is
// kept, and the install record says so, until the new program is up: a watch started from the old
// program puts it back when the new one does not get there.
updater::Status install_and_hand_over(shell::App& app, std::string_view package) {
    const std::filesystem::path& exe = installed_executable();
    const auto dir = app.app_data_dir();
    if (!dir) return std::unexpected("no data folder");
    const auto record_file = *dir / INSTALL_RECORD_FILE;
    InstallRecord record;
    // The callback receives the planned folders and saves them at stage Unpacked; its result goes
    // back to install_folder. The last field is this process's id, which stands as the watcher
    // until leave_install_watch puts another there.
    auto swap = updater::install_folder(exe.parent_path(), exe.filename().string(), package,
                                        [&](const updater::Swap& planned) {
                                            record = {InstallStage::Unpacked, planned.folder, planned.staging, planned.old,
                                                      folder_id(planned.old), ::getpid()};
                                            return save_install_record(record_file, record);
                                        });
    std::error_code ec;
    if (!swap) {
        std::filesystem::remove(record_file, ec);  // nothing was swapped, and the staging folder is gone
        return std::unexpected(swap.error());
    }
    record.stage = InstallStage::Swapped;
    (void)save_install_record(record_file, record);  // unsaved, the unpacked record's folder id tells
    // The folders are already swapped, so exe now names the new program. The value handed back is
    // that program's process id.
    auto handed = hand_over(running_lock_fd(), *dir / RUNNING_LOCK_FILE, exe, system_wait_clock(), HAND_OVER_WAIT);
    if (!handed) {
        // When undoing fails too, the record stays on disk for a later settling to work from, and
        // both errors are reported together. It is removed once the old folder is back.
        if (auto back = updater::undo_install(*swap); !back) return std::unexpected(handed.error() + "; " + back.error());
        std::filesystem::remove(record_file, ec);
        return std::unexpected(handed.error());
    }
    auto env = handoff_environment(environ);
    env.pop_back();  // the watch is no relaunched copy
    env.push_back(std::string(INSTALL_WATCH_VARIABLE) + "=" + record_file.string());
    env.push_back(std::string(INSTALL_NEW_VARIABLE) + "=" + std::to_string(*handed));
    // The watch runs the old folder's copy of the program, because the installed path now holds
    // the new one. The callback moves env away, so it can be called once. A watch that cannot be
    // started is logged and does not fail the install.
    auto watched = leave_install_watch(record_file, record, *handed, [&] {
        return WF_START_INSTALL_WATCH(swap->old / exe.filename(), std::move(env));
    });
    if (!watched) std::fprintf(stderr, "update: the new program is not watched: %s\n", watched.error().c_str());
    return {};
}

}  // namespace

// The reason for a failed build is dropped here; callers see none and skip the address or stop.
std::optional<updater::Updater> build_updater(const UpdateEnv& env, const std::string& key,
                                              std::vector<std::string> addresses, std::chrono::seconds timeout) {
    updater::Config config{std::move(addresses), key, timeout, &configure_update_client, &update_version_differs};
    auto built = updater::build(env.platform, std::move(config));
    if (!built) return std::nullopt;
    return std::move(*built);
}

std::optional<updater::Updater> build_updater_for_key(const UpdateEnv& env, const std::string& key, uint8_t bucket) {
    return build_updater(env, key, update_endpoints(bucket, false), kUpdateTimeout);
}

// Tries the addresses in turn and stops at the first that answers, and "no update" counts as an
// answer. Success stores the present time as last_check; if the addresses that were tried failed,
// the stored time is worked out from kCheckRetry instead and the last error is returned. When no
// updater could be built, the state is left as it was.
UpdateCheck check_for_update(const UpdateEnv& env, const UpdatePaths& paths, UpdateState& state, uint8_t bucket,
                             bool bad, std::chrono::seconds timeout) {
    std::optional<std::string> error;
    for (std::string& address : update_endpoints(bucket, bad)) {
        // The first key is enough to ask for an offer; select_update_key finds the one that really
        // signed it. env.keys must hold at least one key.
        auto u = build_updater(env, env.keys[0], {std::move(address)}, timeout);
        if (!u) continue;
        UpdateCheck answer = on_runtime([&] { return updater::check(*u); });
        if (answer) {
            state.last_check = env.unix_now();
            (void)save_update_state(paths.state, state);
            return answer;
        }
        error = answer.error();
    }
    if (!error) return std::unexpected("no updater");
    state.last_check = last_check_for_next(env.unix_now(), kCheckRetry);
    (void)save_update_state(paths.state, state);
    return std::unexpected(*error);
}

// Finds which key signed the offer and reads the same manifest again through an updater built with
// that key, so that the later verify uses it. If the signature matches keys[1], for example, the
// update returned is tied to keys[1]. None means a download address that is not allowed, a
// signature matching no key, or a manifest that yields no update.
std::optional<Update> select_update_key(const UpdateEnv& env, const Update& update, uint8_t bucket) {
    if (!is_allowed_download_url(update.url)) return std::nullopt;
    const auto index = signing_key_index(update.signature, env.keys, env.platform->target + "-" + env.platform->arch);
    if (!index) return std::nullopt;
    auto u = build_updater_for_key(env, env.keys[*index], bucket);
    if (!u) return std::nullopt;
    auto remade = updater::update_from_manifest(*u, update.manifest);
    if (!remade || !*remade) return std::nullopt;
    return std::move(**remade);
}

std::expected<void, std::string> keep_update_package(const std::filesystem::path& package, std::string_view bytes) {
    return write_file_whole(package, bytes);
}

void note_download_failure(const UpdateEnv& env, const UpdatePaths& paths, UpdateState& state) {
    // The count stops at its maximum; wrapping to 0 would make a long run of failures look like
    // none.
    if (state.download_fails < std::numeric_limits<uint32_t>::max()) ++state.download_fails;
    state.last_check = last_check_for_next(env.unix_now(), download_back_off(state.download_fails));
    (void)save_update_state(paths.state, state);
}

// A failed check leaves a pending update alone, while an answer without an offer drops it. An
// offer then passes the give-up, already-pending, key and can-install tests before anything is
// downloaded.
void check_and_download_update(const UpdateEnv& env, const UpdatePaths& paths, UpdateState& state, uint8_t bucket,
                               bool bad) {
    UpdateCheck answer = check_for_update(env, paths, state, bucket, bad, kUpdateTimeout);
    if (!answer) return;
    if (!*answer) {
        if (state.pending) drop_pending_update(paths, state);  // the feed withdrew it
        return;
    }
    const Update& offer = **answer;
    const uint64_t now = env.unix_now();
    // A version given up on is passed over until kGiveUpWindow has gone by. If the clock was set
    // back, say now is 100 and the give-up was at 200, the middle test fails and the version may
    // be tried again.
    if (offer.version == state.gave_up.version && now >= state.gave_up.at && now - state.gave_up.at < kGiveUpWindow)
        return;
    // This version's package is already kept, so it is not fetched again and its count of tries
    // stands. A different version goes on and replaces the pending one.
    if (state.pending && state.pending->version == offer.version) return;
    auto chosen = select_update_key(env, offer, bucket);
    if (!chosen) return;
    // A package that could not be installed where the program runs is not fetched at all.
    if (auto here = env.platform->can_install ? env.platform->can_install() : updater::Status{}; !here) {
        // Once per version: the refusal stands at every check until the user mends the folder.
        if (state.refusal_logged != offer.version)
            std::fprintf(stderr, "update: %s not downloaded: %s\n", offer.version.c_str(), here.error().c_str());
        // A refusal does not count as a download failure, so the back-off stays as it is.
        state.refusal_logged = offer.version;
        return;
    }
    auto bytes = on_runtime([&] { return updater::download(*chosen); });
    // The order matters: the bytes are verified before they are written, so a package that fails
    // the test does not replace the one kept on disk. A failure in any of the three steps
    // lengthens the wait in the same way.
    if (!bytes || !updater::verify(*chosen, *bytes) || !keep_update_package(paths.package, *bytes)) {
        note_download_failure(env, paths, state);
        return;
    }
    // Set after the package is written, so that a saved pending update has its file. The manifest
    // is kept with it because installing reads the update from it again.
    state.pending = PendingUpdate{offer.version, offer.manifest, 0};
    state.download_fails = 0;
    (void)save_update_state(paths.state, state);
}

void install_pending_update(shell::App& app, const UpdateEnv& env, const UpdatePaths& paths, UpdateState& state,
                            uint8_t bucket, bool crash_loop) {
    if (!state.pending) return;
    // Nothing goes in while an earlier install is under way or has just been undone.
    if (!settle_earlier_install(app, env, paths, std::nullopt)) return;
    if (load_install_record(paths.record)) return;
    const std::string version = state.pending->version;

    // A failed recheck, as when offline, lets the install go on with what is kept. An answer with
    // no offer or another version drops the pending one; a newer version is then left to a later
    // check to download.
    UpdateCheck recheck = check_for_update(env, paths, state, bucket, crash_loop, kRecheckTimeout);
    if (recheck && (!*recheck || (*recheck)->version != version)) {
        drop_pending_update(paths, state);
        return;
    }
    // The count goes up before an install begins, so reaching the limit means that many attempts
    // were started with this version still pending. Noting it in gave_up keeps the next check from
    // downloading it straight away.
    if (state.pending->tries >= kInstallAttempts) {
        state.gave_up = {version, env.unix_now()};
        drop_pending_update(paths, state);
        return;
    }
    // This updater serves to read the saved manifest; select_update_key then picks the signing key
    // anew. The package is verified again below because the file may have changed since it was
    // downloaded.
    auto u = build_updater_for_key(env, env.keys[0], 0);
    if (!u) return;
    auto remade = updater::update_from_manifest(*u, state.pending->json);
    if (!remade || !*remade) return drop_pending_update(paths, state);
    auto chosen = select_update_key(env, **remade, 0);
    if (!chosen) return drop_pending_update(paths, state);
    // The size test refuses a file above kPackageMaxBytes, so an oversized one is not used.
    auto bytes = read_plain_file<std::string>(paths.package, [](uint64_t n) { return n <= updater::kPackageMaxBytes; });
    if (!bytes || !updater::verify(*chosen, *bytes)) return drop_pending_update(paths, state);

    if (!crash_loop) env.clock.sleep(kInstallPause);
    ++state.pending->tries;
    // This start is about to end through the install, not a crash, so it is taken off the count of
    // starts. The test keeps the count from going below 0.
    if (state.boot_starts > 0) --state.boot_starts;
    // The attempt is on disk before the process may end; uncounted, a failing install could loop.
    if (!save_update_state(paths.state, state)) return;
    // The install function from system_update_env does not return after a success, because the
    // process ends around it. The relaunch serves a platform whose install does return.
    if (updater::install(*chosen, *bytes)) env.relaunch(app);
}

// None ends the update thread: there is no usable data folder, or the old program was put back and
// is being relaunched.
std::optional<UpdateRun> update_start(shell::App& app, const UpdateEnv& env) {
    auto dir = app.app_data_dir();
    if (!dir || dir->empty()) return std::nullopt;
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    if (ec) return std::nullopt;
    UpdateRun run;
    run.paths = update_paths(*dir);
    run.version = app.context().version;
    run.state = load_update_state(run.paths.state);
    run.bucket = update_bucket(run.state);
    // Noted and saved before any install work, so a start that dies early is still counted towards
    // a crash loop.
    run.crash_loop = note_boot(run.state, run.version);
    (void)save_update_state(run.paths.state, run.state);
    // Both the kUpAfter wait for a new program and the kBootLived test in update_cycle are
    // measured from here.
    run.t0 = env.clock.now();
    if (!settle_earlier_install(app, env, run.paths, run.t0)) return std::nullopt;
    install_pending_update(app, env, run.paths, run.state, run.bucket, run.crash_loop);
    return run;
}

void update_cycle(shell::App& app, const UpdateEnv& env, UpdateRun& run) {
    const bool first = !run.first_cycle_done;
    env.clock.sleep(first ? (run.crash_loop ? kCrashLoopFirstWait : kFirstWait) : kCycleWait);
    // Having lived this long, the start was no crash, so the count is cleared, provided it belongs
    // to the running version.
    if (env.clock.now() - run.t0 >= kBootLived && run.state.boot_starts != 0) {
        if (run.state.boot_version == run.version) run.state.boot_starts = 0;
        (void)save_update_state(run.paths.state, run.state);
    }
    const uint64_t now = env.unix_now();
    const uint64_t last = run.state.last_check;
    // A last check later than now means the clock was set back; waiting for it to catch up could
    // hold checks off for long, so one is made at once.
    if (first || last == 0 || last > now || now - last >= kCheckInterval)
        check_and_download_update(env, run.paths, run.state, run.bucket, first && run.crash_loop);
    run.first_cycle_done = true;
    // An unknown idle time counts as not idle, so nothing is installed then.
    if (auto idle = env.idle_ms(); idle && *idle >= kInstallIdleMs && run.state.pending)
        install_pending_update(app, env, run.paths, run.state, run.bucket, false);
}

std::expected<void, std::string> leave_install_watch(const std::filesystem::path& record_file, InstallRecord record,
                                                     pid_t new_program, const std::function<StartedProcess()>& start_watch) {
    auto watch = start_watch();
    if (watch) {
        // The watch waits until the record names its own process id, so this save is what sets it
        // to work. If the save fails the watch is killed, as it would have no claim on the
        // install.
        record.watcher = *watch;
        auto saved = save_install_record(record_file, record);
        if (saved) return {};
        ::kill(*watch, SIGKILL);
        watch = std::unexpected("the record naming it was not saved: " + saved.error());
    }
    // The install is not up for want of a watch: the record names the new program in its place, so
    // the old folder stays while it runs, and once it has ended without coming up the next start
    // puts the old program back. Unsaved, the record still names this program, which ends now.
    record.watcher = new_program;
    (void)save_install_record(record_file, record);
    return std::unexpected(watch.error());
}

// True lets the caller carry on, even after an error; false means a relaunch was asked for and the
// update thread should stop. Without t0 a hand-over in progress is left alone, so update_start is
// the caller that can confirm the new program.
bool settle_earlier_install(shell::App& app, const UpdateEnv& env, const UpdatePaths& paths,
                            std::optional<std::chrono::steady_clock::time_point> t0) {
    const std::filesystem::path folder = env.installed.empty() ? std::filesystem::path() : env.installed.parent_path();
    auto settled = settle_install(paths.record, folder, process_alive);
    if (!settled) {
        std::fprintf(stderr, "update: an earlier install is left as it is: %s\n", settled.error().c_str());
        return true;
    }
    if (*settled == Settled::SwappedBack) {
        std::fprintf(stderr, "update: not installed: the new program did not come up; the old one is back\n");
        if (!runs_installed(env.installed)) {
            env.relaunch(app);
            return false;
        }
        return true;
    }
    // This is the new program of an install handing over: once it has lived 30 s holding the lock
    // (taken before this thread started) and its main loop answers, it is up and the old one goes.
    if (*settled != Settled::HandOver || !t0 || !runs_installed(env.installed)) return true;
    // Sleeps for what is left of the time: after 10 s of the 30, another 20 s.
    if (const auto lived = env.clock.now() - *t0; lived < kUpAfter)
        env.clock.sleep(std::chrono::duration_cast<std::chrono::milliseconds>(kUpAfter - lived));
    if (!env.main_loop_answers || !env.main_loop_answers()) return true;  // the watch will put the old one back
    // Read again because the watch may have changed or settled the record during the wait. A
    // record for another folder is left alone.
    auto record = load_install_record(paths.record);
    if (!record || record->folder != folder) return true;
    record->stage = InstallStage::Up;
    // Up has to be on disk before the old folder is settled: once the watch reads that stage it
    // ends without putting the old program back.
    if (!save_install_record(paths.record, *record)) return true;
    if (auto done = settle_install(paths.record, folder, process_alive); !done)
        std::fprintf(stderr, "update: the old program stays: %s\n", done.error().c_str());
    return true;
}

// None means the two variables are not both set, so this process is no watch and starts as usual;
// otherwise the number is the exit code. The watch first waits to be named in the record, then
// polls until the new program is marked Up, ends, or runs out of time.
std::optional<int> run_install_watch() {
    const char* record_text = std::getenv(INSTALL_WATCH_VARIABLE);
    const char* new_text = std::getenv(INSTALL_NEW_VARIABLE);
    if (!record_text || !new_text) return std::nullopt;
    const std::filesystem::path record_file = record_text;
    const int64_t new_pid = std::atoll(new_text);
    const std::string exe_name = installed_executable().filename().string();
    const WaitClock clock = system_wait_clock();
    // The new program's time to come up, and its main loop's to answer, with room to spare.
    const auto deadline = clock.now() + 2 * (kUpAfter + kMainLoopAnswer);
    for (;;) {
        auto record = load_install_record(record_file);
        // The old program names this watch in the record just after starting it.
        if (record && record->watcher == ::getppid() && record->stage != InstallStage::Up) {
            clock.sleep(LOCK_RETRY);
            continue;
        }
        // Once the old program has ended, getppid no longer gives its id, so a record that still
        // names it ends the watch here. So does one naming the new program, and the folders stay
        // as they are.
        if (!record || record->stage == InstallStage::Up || record->watcher != ::getpid()) return 0;
        const bool ended = !process_alive(new_pid);
        if (ended || clock.now() >= deadline) {
            if (!ended) {
                ::kill(pid_t(new_pid), SIGKILL);
                // Gives the killed program up to 100 rounds of LOCK_RETRY to disappear before its
                // folder is swapped out.
                for (int i = 0; i < 100 && process_alive(new_pid); ++i) clock.sleep(LOCK_RETRY);
            }
            // Answers "not alive" for every id, because the record names this watch, which is
            // running and would otherwise make the install look under way. The copy of the record
            // read earlier still gives the folder to start the old program from.
            auto settled = settle_install(record_file, {}, [](int64_t) { return false; });
            if (!settled) {
                std::fprintf(stderr, "update: the new program did not come up, and %s\n", settled.error().c_str());
                return 1;
            }
            std::fprintf(stderr, "update: not installed: the new program %s; the old one is back\n",
                         ended ? "ended before it came up" : "did not come up in time");
            (void)start_handoff_copy(record->folder / exe_name);
            return 0;
        }
        clock.sleep(LOCK_RETRY);
    }
}

// The functions stored here hold app by reference, so app must outlive the returned value.
UpdateEnv system_update_env(shell::App& app) {
    auto platform = std::make_shared<updater::Platform>();
    platform->arch = processor();
    platform->current_version = app.context().version;
    const auto& settings = app.context().plugins;
    // An object without the setting requires a signed version; with no such object the platform's
    // own default stands.
    if (auto it = settings.find(UPDATER_PLUGIN); it != settings.end() && it->is_object())
        platform->require_signed_version = it->value("require_signed_version", true);
    platform->make_client = [](const http::Settings& s) { return http::make_client(s); };
    platform->install = [&app](const Update&, std::string_view package) -> updater::Status {
        // The error goes back to install_pending_update's call, which then does not relaunch. The
        // attempt was already counted, so repeated failures reach the limit.
        if (auto installed = install_and_hand_over(app, package); !installed) {
            std::fprintf(stderr, "update: not installed: %s\n", installed.error().c_str());
            return installed;
        }
        app.exit(0);
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));  // the process ends around this thread
    };
    platform->can_install = [] { return updater::check_can_install(installed_executable().parent_path()); };
    auto main_loop_answers = [&app] {
        // Shared with the posted task, because a slow main loop may run it after the wait has
        // timed out and this function has returned.
        auto answered = std::make_shared<std::promise<void>>();
        auto future = answered->get_future();
        app.post([answered] { answered->set_value(); });
        return future.wait_for(kMainLoopAnswer) == std::future_status::ready;
    };
    // WF_UPDATE_TIME expands to three values, so the order here must match the fields of
    // UpdateEnv.
    return {WF_UPDATE_TIME,       update_public_keys(),  std::move(platform), &relaunch_with_handoff,
            installed_executable(), main_loop_answers};
}

// After a good start the loop has no way out, so the thread lasts as long as the process.
void update_thread(shell::App& app) {
    const UpdateEnv env = system_update_env(app);
    auto run = update_start(app, env);
    if (!run) return;
    for (;;) update_cycle(app, env, *run);
}

void spawn_update_thread(shell::App& app) {
    static std::once_flag started;
    // Later calls do nothing, so two threads cannot work on the same state file and package from
    // this process. The thread keeps a reference to app.
    std::call_once(started, [&app] { spawn_thread([&app] { update_thread(app); }); });
}

}  // namespace wf
