// The GTK3 + WebKitGTK backend's own pieces, shared by its source files.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>

#include "shell.h"

namespace shell::gtk {

// Tray icons through Ayatana AppIndicator. UI thread only.
class Trays {
public:
    explicit Trays(std::filesystem::path icon_dir);
    ~Trays();
    Status create(TrayOptions options);
    bool has(std::string_view id) const;
    Status set_icon(std::string_view id, const Rgba& image);
    Status set_item_text(std::string_view id, std::string_view item_id, std::string text);

    struct Tray;

private:
    std::filesystem::path icon_dir_;
    std::map<std::string, std::unique_ptr<Tray>, std::less<>> trays_;
};

// Gives a window of an RGBA visual a clear background, so that it shows nothing until drawn.
void start_clear(GdkWindow* window);

// Writes an RGBA picture as a PNG file.
Status write_png(const Rgba& image, const std::filesystem::path& file);

}  // namespace shell::gtk
