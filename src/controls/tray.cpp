/*
 * Builds the tray menu and its indicator, and routes menu activations to a TrayMenuHandler.
 * tray_builder wraps the links in a callable; each call runs a TrayAssembly, which makes the
 * entries, check marks, handler and menu, then the availability state, main's close handler and,
 * if the library loaded, the icon. The finished parts are handed to the application as one Tray.
 * An activation reaches on_activate, which posts it to the main loop for the handler.
 */
#include "controls/tray.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <map>
#include <vector>

#include "controls/tray_availability.h"
#include "controls/tray_indicator.h"
#include "controls/tray_menu_handler.h"
#include "controls/tray_rules.h"
#include "host/application.h"
#include "host/main_thread.h"
#include "host/signal_connection.h"

namespace kevo::controls {
namespace {

// Everything the tray consists of, kept alive by the application.
struct Tray {
  host::GObjectPtr<GtkWidget> menu;
  std::map<std::string_view, host::GObjectPtr<GtkWidget>> entries;
  std::vector<host::GObjectPtr<GtkWidget>> separators;
  std::shared_ptr<TrayMenuHandler> handler;
  std::vector<host::SignalConnection> activations;
  std::shared_ptr<TrayAvailability> availability;
  // Declared last so that it is destroyed first, while the menu whose raw pointer it was given
  // still exists.
  std::unique_ptr<TrayIndicator> indicator;
};

// Signal data for one entry. The id is a view, so its text must outlive the connection and any
// posted call.
struct Activation {
  std::weak_ptr<TrayMenuHandler> handler;
  std::string_view id;
};

void on_activate(GtkMenuItem*, gpointer data) noexcept {
  const auto* activation = static_cast<const Activation*>(data);
  auto handler = activation->handler.lock();
  // Asked during the emission itself, not in the posted call, so the answer reflects the state at
  // the moment of activation.
  if (!handler || handler->ignores_activation(activation->id)) return;
  // Handled on the loop after the toolkit's own activation has finished,
  // one activation at a time, in order.
  host::post_to_main([weak = activation->handler, id = activation->id] {
    // Works on copies of the weak pointer and id, as the Activation may be freed with its closure
    // before this runs.
    if (auto h = weak.lock()) h->handle(id);
  });
}

void free_activation(gpointer data, GClosure*) noexcept {
  delete static_cast<Activation*>(data);
}

GtkWidget* new_entry(const MenuEntry& entry) {
  const std::string label(entry.label);
  // Plain labels: no mnemonic underscores, no accelerators.
  GtkWidget* item = entry.kind == EntryKind::Check
                        ? gtk_check_menu_item_new_with_label(label.c_str())
                        : gtk_menu_item_new_with_label(label.c_str());
  gtk_widget_show(item);
  return item;
}

// Good for a single build(), which moves tray_ away at the end. If the icon fails, the Tray is not
// handed over and goes with this object.
class TrayAssembly {
 public:
  TrayAssembly(host::Application& app, host::Window& mini_player,
               std::shared_ptr<const TrayLinks> links)
      : app_(app), mini_player_(mini_player), links_(std::move(links)) {}

  Result<void> build() {
    create_entries();
    for (std::size_t i = 0; i < separator_count(); ++i) {
      GtkWidget* separator = gtk_separator_menu_item_new();
      gtk_widget_show(separator);
      tray_->separators.push_back(host::GObjectPtr<GtkWidget>::ref(separator));
    }
    // Needs the entries and separators made above, because it looks them up with at(), which
    // throws when one is absent.
    build_menu();
    auto library = IndicatorLibrary::load();
    const auto& product = app_.context().product_name;
    if (!library) {
      std::fprintf(stderr, "%s: running without a tray icon: %s\n", product.c_str(),
                   library.error().text.c_str());
    }
    tray_->availability = std::make_shared<TrayAvailability>(
        library ? TrayAvailability::Library::Loaded : TrayAvailability::Library::Missing, product);
    // Comes after the availability object exists, and runs without a library too, since closing
    // main must still be decided then.
    attach_main_close();
    if (library) {
      if (auto shown = show_icon(std::move(*library)); !shown) return shown;
    }
    app_.keep(std::move(tray_));
    return {};
  }

 private:
  void create_entries() {
    for (std::string_view id : kCreationOrder) {
      // Dereferenced unchecked: each id in kCreationOrder must have a menu entry.
      const MenuEntry entry = *menu_entry(id);
      GtkWidget* item = new_entry(entry);
      tray_->entries.emplace(id, host::GObjectPtr<GtkWidget>::ref(item));
      if (id == kAutostartId) {
        // A failed query counts as not enabled.
        const bool enabled = links_->autostart_enabled && links_->autostart_enabled(app_);
        autostart_ = std::make_shared<CheckMark>(GTK_CHECK_MENU_ITEM(item), enabled);
      } else if (id == kMiniPlayerId) {
        mini_ = std::make_shared<CheckMark>(GTK_CHECK_MENU_ITEM(item), false);
        if (links_->hide_and_clear_mark_on_close) {
          links_->hide_and_clear_mark_on_close(mini_player_,
                                               [mark = mini_](bool shown) { mark->set(shown); });
        }
      }
    }
    // Created after the loop, which fills in mini_ and autostart_, and before the connections
    // below, which point to it weakly.
    tray_->handler = std::make_shared<TrayMenuHandler>(app_, links_, mini_, autostart_);
    for (auto& [id, item] : tray_->entries) {
      const gulong handler_id = g_signal_connect_data(
          item.get(), "activate", G_CALLBACK(on_activate), new Activation{tray_->handler, id},
          &free_activation, GConnectFlags{});
      tray_->activations.emplace_back(item.get(), handler_id);
    }
  }

  void build_menu() {
    tray_->menu = host::GObjectPtr<GtkWidget>::ref(gtk_menu_new());
    std::size_t separator = 0;
    for (const MenuEntry& entry : kTrayMenu) {
      // Separators are handed out in order: the first separator row takes index 0, the next index
      // 1.
      GtkWidget* item = entry.kind == EntryKind::Separator ? tray_->separators.at(separator++).get()
                                                           : tray_->entries.at(entry.id).get();
      gtk_menu_shell_append(GTK_MENU_SHELL(tray_->menu.get()), item);
    }
    gtk_widget_show(tray_->menu.get());
  }

  void attach_main_close() {
    auto main = app_.window(links_->main_label);
    if (!main || !links_->hide_or_exit_on_close) return;
    // The callback shares ownership of the availability object, so it stays valid after this
    // assembly is gone and is asked afresh on each call.
    links_->hide_or_exit_on_close(
        *main, app_, [availability = tray_->availability] { return availability->hide_allowed(); });
  }

  Result<void> show_icon(std::shared_ptr<const IndicatorLibrary> library) {
    auto icon = write_tray_icon(app_.default_icon(), app_.context().identifier);
    if (!icon) return std::unexpected(icon.error());
    auto indicator = TrayIndicator::create(
        std::move(library), app_.context().identifier, *icon, GTK_MENU(tray_->menu.get()),
        [availability = std::weak_ptr(tray_->availability)](bool) {
          // The reported bool is ignored; the notice only triggers a refresh. The weak pointer
          // keeps the callback from prolonging the object's life.
          if (auto a = availability.lock()) a->refresh();
        });
    if (!indicator) return std::unexpected(indicator.error());
    tray_->indicator = std::move(*indicator);
    return {};
  }

  host::Application& app_;
  host::Window& mini_player_;
  std::shared_ptr<const TrayLinks> links_;
  std::shared_ptr<Tray> tray_ = std::make_shared<Tray>();
  std::shared_ptr<CheckMark> mini_;
  std::shared_ptr<CheckMark> autostart_;
};

}  // namespace

TrayBuilder tray_builder(TrayLinks links) {
  // The links sit behind a shared pointer, so copies of the builder share one immutable set.
  return [links = std::make_shared<const TrayLinks>(std::move(links))](host::Application& app,
                                                                       host::Window& mini_player) {
    return TrayAssembly(app, mini_player, links).build();
  };
}

}  // namespace kevo::controls
