#include "folder_install.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

extern char** environ;

namespace updater {

namespace {

namespace fs = std::filesystem;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

std::expected<void, std::string> write_package(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) return fail("cannot write " + file.string());
    return {};
}

// tar, quietly, without taking owners from the archive; it refuses names that climb out with "..".
std::expected<void, std::string> untar(const fs::path& archive, const fs::path& into) {
    std::string a = archive.string(), d = into.string();
    char tar[] = "tar", x[] = "-xf", c[] = "-C", owner[] = "--no-same-owner";
    char* argv[] = {tar, x, a.data(), c, d.data(), owner, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "tar", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return fail(std::string("cannot start tar: ") + std::strerror(spawned));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return fail("lost tar");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail("tar could not unpack the package");
    return {};
}

}  // namespace

std::expected<void, std::string> install_folder(const fs::path& folder, std::string_view executable,
                                                std::string_view package) {
    if (folder.empty() || executable.empty()) return fail("no installed folder");
    const fs::path parent = folder.parent_path();
    const std::string name = folder.filename().string();
    const fs::path staging = parent / ("." + name + ".update");
    const fs::path archive = parent / ("." + name + ".update.pkg");
    std::error_code ec;
    fs::remove_all(staging, ec);
    if (!fs::create_directory(staging, ec) || ec) return fail("cannot make " + staging.string());

    auto done = [&](std::expected<void, std::string> result) {
        std::error_code ignored;
        fs::remove(archive, ignored);
        fs::remove_all(staging, ignored);
        return result;
    };
    if (auto written = write_package(archive, package); !written) return done(written);
    if (auto unpacked = untar(archive, staging); !unpacked) return done(unpacked);
    const fs::path program = staging / executable;
    struct stat st {};
    if (::lstat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
        return done(fail("the package holds no program " + std::string(executable)));
    // One step: the installed path names either the old folder or the new one, never neither.
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0)
        return done(fail(std::string("cannot swap the folders: ") + std::strerror(errno)));
    return done({});  // the old program now sits in the staging folder
}

}  // namespace updater
