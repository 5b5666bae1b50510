#include "config.h"

#include "embedded.h"
#include "updater.h"

#ifndef WF_RUNNING_VERSION
#define WF_RUNNING_VERSION VERSION
#endif

namespace wf {

std::string content_policy() {
    // The shell's command channel rides its own scheme; it listens on no local address. No page
    // needs a base address or a form, so neither can send it elsewhere.
    return std::string(BASE_CONTENT_POLICY) + " " + std::string(shell::kScheme) + ":; base-uri 'none'; form-action 'none'";
}

std::vector<shell::Permission> permission_table() {
    shell::Permission stage;
    stage.labels.assign(STAGE_LABELS.begin(), STAGE_LABELS.end());
    stage.commands.assign(STAGE_COMMANDS.begin(), STAGE_COMMANDS.end());
    // a pet whose picture moved in place asks for its trace to be cleared
    stage.commands.emplace_back("shell:repaint");
    // and shows its page only where the pets are
    stage.commands.emplace_back("shell:part");

    shell::Permission bar;
    bar.labels = {std::string(BAR_LABEL)};
    bar.commands.assign(TEAM_COMMANDS.begin(), TEAM_COMMANDS.end());
    bar.commands.insert(bar.commands.end(), shell::kWindowOperations.begin(), shell::kWindowOperations.end());
    bar.shell_sets.assign(shell::kShellSets.begin(), shell::kShellSets.end());
    return {stage, bar};
}

std::optional<shell::Rgba> embedded_picture(std::string_view key, uint32_t width, uint32_t height) {
    auto bytes = shell::embedded::read(shell::embedded::table(), key);
    if (!bytes || bytes->size() != size_t(width) * height * 4) return std::nullopt;
    return shell::Rgba{width, height, std::move(*bytes)};
}

shell::Context context_thread() {
    shell::Context c;
    c.product_name = PRODUCT_NAME;
    c.identifier = IDENTIFIER;
    c.version = WF_RUNNING_VERSION;
    c.csp = content_policy();
    c.assets = std::make_unique<shell::EmbeddedAssets>(shell::embedded::table());
    c.default_icon = embedded_picture(WINDOW_ICON_KEY, WINDOW_ICON_SIZE, WINDOW_ICON_SIZE);
    c.init_scripts = {std::string(updater::kPageScript)};
    c.permissions = permission_table();
    return c;
}

}  // namespace wf
