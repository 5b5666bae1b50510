/*
 * Creates the bar window hidden on first use, and later shows the existing one and sends it the
 * page word. Window events pass through one listener that serves both the stage windows and the
 * bar. Visibility is noted along the way, and the tray and the home-page thread lead to the same
 * opening function.
 */
#include "open_bar.h"

#include <mutex>
#include <string>

#include "bar_place.h"
#include "config.h"
#include "menubar_icon.h"
#include "stage.h"
#include "stayoff.h"

namespace wf {

// The shell keeps one window-event listener: the program's, for the bar and the stage windows.
void listen_for_window_events(shell::App& app) {
    // Both link_bar and a first opening come here; the flag keeps a second call from installing
    // again. The listener keeps a reference to app, which must outlive it.
    static std::once_flag once;
    std::call_once(once, [&app] {
        app.on_window_event([&app](const shell::WindowEvent& event) {
            // Runs before the label check, because stage windows have other labels.
            on_stage_window_event(app, event);
            if (event.label != BAR_LABEL) return;
            if (event.kind == shell::WindowEvent::Kind::Destroyed) note_bar_visible(false);
            on_team_window_moved(app, event);
        });
    });
}

shell::Status open_bar_window(shell::App& app, std::string_view word) {
    if (!app.has_window(BAR_LABEL)) {
        shell::WindowOptions o;
        o.label = std::string(BAR_LABEL);
        o.page = "team.html?page=" + std::string(word);
        o.title = std::string(BAR_TITLE);
        o.width = BAR_START_WIDTH;
        o.height = BAR_START_HEIGHT;
        o.visible = false;
        o.focusable = true;
        o.transparent = true;
        o.decorations = false;
        o.resizable = false;
        o.always_on_top = true;
        o.skip_taskbar = true;
        o.shadow = false;
        o.autoplay = true;
        // A failed creation returns before the visibility note and the listener.
        if (auto made = app.create_window(std::move(o)); !made) return made;
        note_bar_visible(false);
        listen_for_window_events(app);
        return {};
    }
    if (auto shown = app.show(BAR_LABEL); !shown) return shown;
    // Noted only once show has succeeded; failures to focus or emit are ignored.
    note_bar_visible(true);
    (void)app.focus(BAR_LABEL);
    (void)app.emit(std::string(TEAM_OPEN_PAGE_EVENT), shell::Json(std::string(word)));
    return {};
}

void team_home_page_thread(shell::App& app) {
    app.post([&app] { (void)open_bar_window(app, "home"); });
}

bool start_team_home_page(shell::App& app) {
    return bar_env().spawn([&app] { team_home_page_thread(app); });
}

void link_bar(shell::App& app) {
    listen_for_window_events(app);
    tray_links.open_bar_window = &open_bar_window;
    set_bar_env(system_bar_env([] { return primary_button_down(); }));
}

}  // namespace wf
