// Tray icons: an Ayatana AppIndicator with a GtkMenu. Without a tray host the indicator simply
// waits for one to appear.
#include <libayatana-appindicator/app-indicator.h>

#include <system_error>

#include "gtk_shell.h"

namespace shell::gtk {

// Owns one indicator and its menu. The Click records made by fill() keep a pointer to this struct,
// so it must not move in memory while the menu lives; Trays holds it through a unique_ptr for
// that. The widgets in items are borrowed from the menu and carry no reference of their own.
struct Trays::Tray {
    TrayOptions options;
    AppIndicator* indicator = nullptr;
    GtkWidget* menu = nullptr;
    std::map<std::string, GtkWidget*, std::less<>> items;  // item id -> GtkMenuItem
    unsigned icon_serial = 0;

    // Turns the indicator passive first, which hides the icon, and then drops the references that
    // create() took.
    ~Tray() {
        if (indicator) {
            app_indicator_set_status(indicator, APP_INDICATOR_STATUS_PASSIVE);
            g_object_unref(indicator);
        }
        if (menu) g_object_unref(menu);
    }
};

namespace {

struct Click {
    Trays::Tray* tray;
    std::string id;
};

// Runs for each chosen entry, at whatever depth it sits; a tray without an on_menu callback
// ignores the choice.
void on_activate(GtkMenuItem*, gpointer data) {
    auto* click = static_cast<Click*>(data);
    if (click->tray->options.on_menu) click->tray->options.on_menu(click->id);
}

// Builds the menu depth first. Entries of all submenus land in the one flat tray.items map, so
// set_item_text() reaches a nested entry by its id alone. If two entries share an id, the map
// keeps the one filled last, though both still report clicks.
void fill(Trays::Tray& tray, GtkWidget* menu, const std::vector<MenuItem>& items) {
    for (auto& item : items) {
        GtkWidget* widget = nullptr;
        switch (item.kind) {
        case MenuItem::Kind::Separator:
            widget = gtk_separator_menu_item_new();
            break;
        case MenuItem::Kind::Submenu: {
            widget = gtk_menu_item_new_with_label(item.text.c_str());
            GtkWidget* sub = gtk_menu_new();
            fill(tray, sub, item.children);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), sub);
            break;
        }
        case MenuItem::Kind::Item: {
            widget = gtk_menu_item_new_with_label(item.text.c_str());
            auto* click = new Click{&tray, item.id};
            // The closure owns the Click and deletes it when the handler goes away with its
            // widget, so nothing else may free it.
            g_signal_connect_data(widget, "activate", G_CALLBACK(on_activate), click,
                                  [](gpointer d, GClosure*) { delete static_cast<Click*>(d); }, GConnectFlags(0));
            tray.items[item.id] = widget;
            break;
        }
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
}

}  // namespace

Status write_png(const Rgba& image, const std::filesystem::path& file) {
    // The product is taken in size_t, since 32 bits would wrap: 70000 by 70000 is already 4.9
    // billion pixels before the factor of 4.
    if (image.width == 0 || image.height == 0 || image.pixels.size() != size_t(image.width) * image.height * 4)
        return fail("bad picture size");
    // The pixbuf borrows the caller's pixels without copying them, so it has to be released before
    // image can go. Rows are packed, with a stride of exactly four bytes a pixel.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(image.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(image.width),
                                                 int(image.height), int(image.width * 4), nullptr, nullptr);
    GError* error = nullptr;
    gboolean ok = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (!ok) {
        // The message is copied out because clearing the error frees it.
        std::string text = error ? error->message : "cannot write the picture";
        g_clear_error(&error);
        return fail(text);
    }
    return {};
}

Trays::Trays(std::filesystem::path icon_dir) : icon_dir_(std::move(icon_dir)) {}
Trays::~Trays() = default;

Status Trays::create(TrayOptions options) {
    if (trays_.contains(options.id)) return fail("tray icon " + options.id + " already exists");
    auto tray = std::make_unique<Tray>();
    tray->options = std::move(options);
    // Taken from the tray, as the parameter has been moved from by now.
    const std::string id = tray->options.id;
    tray->indicator = app_indicator_new(id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    app_indicator_set_title(tray->indicator, tray->options.tooltip.c_str());
    tray->menu = gtk_menu_new();
    // A new widget's reference is floating; sinking it gives the tray a real one, which its
    // destructor drops.
    g_object_ref_sink(tray->menu);
    fill(*tray, tray->menu, tray->options.menu);
    gtk_widget_show_all(tray->menu);
    app_indicator_set_menu(tray->indicator, GTK_MENU(tray->menu));
    Tray* raw = tray.get();
    // Stored before the icon is set, because set_icon() finds the tray through the map.
    trays_.emplace(id, std::move(tray));
    if (raw->options.icon) {
        if (auto s = set_icon(id, *raw->options.icon); !s) return s;
    }
    app_indicator_set_status(raw->indicator, APP_INDICATOR_STATUS_ACTIVE);
    return {};
}

bool Trays::has(std::string_view id) const { return trays_.find(id) != trays_.end(); }

Status Trays::set_icon(std::string_view id, const Rgba& image) {
    auto it = trays_.find(id);
    if (it == trays_.end()) return fail("no tray icon " + std::string(id));
    Tray& tray = *it->second;
    // A fresh name in a fresh folder for every picture: tray hosts and the icon theme cache icons by
    // name and folders by their listing.
    const std::string name = std::string(id) + "-" + std::to_string(++tray.icon_serial);
    // For a tray "main" the first picture is main-1/main-1.png under icon_dir_, and the second is
    // main-2/main-2.png.
    const auto folder = icon_dir_ / name;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail("cannot make the tray icon folder: " + ec.message());
    if (auto s = write_png(image, folder / (name + ".png")); !s) return s;
    app_indicator_set_icon_theme_path(tray.indicator, folder.c_str());
    app_indicator_set_icon_full(tray.indicator, name.c_str(), tray.options.tooltip.c_str());
    // The previous folder goes only after the indicator has been pointed at the new one. A failed
    // removal is ignored.
    if (tray.icon_serial > 1)
        std::filesystem::remove_all(icon_dir_ / (std::string(id) + "-" + std::to_string(tray.icon_serial - 1)), ec);
    return {};
}

Status Trays::set_item_text(std::string_view id, std::string_view item_id, std::string text) {
    auto it = trays_.find(id);
    if (it == trays_.end()) return fail("no tray icon " + std::string(id));
    auto item = it->second->items.find(item_id);
    if (item == it->second->items.end()) return fail("no menu item " + std::string(item_id));
    // Relabels the live widget in place; the text kept in options.menu stays as it was.
    gtk_menu_item_set_label(GTK_MENU_ITEM(item->second), text.c_str());
    return {};
}

}  // namespace shell::gtk
