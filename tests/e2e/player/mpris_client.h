#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kevo::e2e {

// A media-controls client on the session's private bus, as a desktop panel
// is one: it reads the player's properties and calls its methods. It holds
// a reference to the connection it is given.
class MprisClient {
 public:
  explicit MprisClient(GDBusConnection* connection, std::string bus_name);
  ~MprisClient();
  MprisClient(const MprisClient&) = delete;
  MprisClient& operator=(const MprisClient&) = delete;

  // Every name on the bus that starts with "org.mpris.MediaPlayer2.".
  [[nodiscard]] std::vector<std::string> player_names() const;

  // A property of the root ("") or player ("Player") interface; null when
  // it cannot be read.
  [[nodiscard]] GVariant* property(const std::string& interface, const std::string& name) const;
  [[nodiscard]] std::optional<std::string> text(const std::string& interface,
                                                const std::string& name) const;
  [[nodiscard]] std::optional<bool> flag(const std::string& interface,
                                         const std::string& name) const;
  [[nodiscard]] std::optional<std::int64_t> position() const;
  // A text entry of Metadata ("xesam:title", "mpris:trackid", "mpris:artUrl").
  [[nodiscard]] std::optional<std::string> metadata_text(const std::string& key) const;
  [[nodiscard]] std::vector<std::string> metadata_artists() const;

  // Positions announced by the Seeked signal since construction. Signals are
  // taken while a caller iterates the thread's default main context (see
  // `seeked_to`).
  [[nodiscard]] bool seeked_to(std::int64_t position, std::int64_t tolerance);

  // Calls a method; true when the player answered without an error.
  bool call(const std::string& interface, const std::string& method,
            GVariant* body = nullptr) const;

 private:
  GDBusConnection* connection_;
  std::string bus_name_;
  guint seeked_subscription_ = 0;
  std::vector<std::int64_t> seeked_;
};

}  // namespace kevo::e2e
