/*
 * Turns the JSON report of a page into a PageState with bounded values. parse_page_state fails for
 * a message that is too long, does not parse or is no object; within an accepted one, a missing or
 * mistyped field falls back to a default and the rest is kept. The helpers check a field's type
 * before reading it, because nlohmann's typed getters throw on a mismatch. The two name tables tie
 * names to enum values by position and serve lookups both ways.
 */
#include "player/page_state.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>

#include "host/page_bridge.h"

namespace kevo::player {
namespace {

using Json = nlohmann::json;

// The order must follow Action, since the index is both the enum value and the bit: "play" is bit
// 0, "seekto" bit 5.
constexpr std::array<std::string_view, kActionCount> kActionNames = {
    "play", "pause", "stop", "seekbackward", "seekforward", "seekto", "previoustrack", "nexttrack",
};

// Indexed by BridgeMethod in the same way.
constexpr std::array<std::string_view, kBridgeMethodCount> kBridgeNames = {
    host::bridge::kTogglePlay, host::bridge::kNext, host::bridge::kPrev};

// A bit for each of `names` listed under `key`; other entries are ignored,
// and a field that is no array gives no bits.
template <std::size_t N>
std::uint32_t name_bits(const Json& message, const char* key,
                        const std::array<std::string_view, N>& names) {
  std::uint32_t bits = 0;
  auto it = message.find(key);
  if (it == message.end() || !it->is_array()) return bits;
  for (const Json& name : *it) {
    if (!name.is_string()) continue;
    for (std::size_t i = 0; i < N; ++i) {
      // Repeats change nothing: "play" twice gives 1, and "play" with "stop" gives 1 | 4 = 5.
      if (name.get_ref<const std::string&>() == names[i]) bits |= 1U << i;
    }
  }
  return bits;
}

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::string bounded(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte cut off; if it continues a character, the cut moves back to that
  // character's start. With limit 4, "abcé" (5 bytes) is cut to "abc".
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string text_field(const Json& object, const char* key, const StateLimits& limits) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return bounded(it->get_ref<const std::string&>(), limits.text_bytes);
}

// A finite number within [0, max]; anything else is not a number here.
std::optional<double> seconds_field(const Json& object, const char* key, double max) {
  auto it = object.find(key);
  // JSON.stringify writes NaN and Infinity as null, so an endless stream's duration ends here as
  // no value.
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  if (!std::isfinite(value) || value < 0 || value > max) return std::nullopt;
  return value;
}

double rate_field(const Json& object, const StateLimits& limits) {
  auto it = object.find("rate");
  if (it == object.end() || !it->is_number()) return 1;
  const double value = it->get<double>();
  // Backwards and stopped rates say nothing an extrapolation can use.
  if (!std::isfinite(value) || value <= 0 || value > limits.max_rate) return 1;
  return value;
}

bool flag_field(const Json& object, const char* key, bool fallback) {
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::uint64_t counter_field(const Json& object, const char* key) {
  auto it = object.find(key);
  // Negative and fractional numbers are not stored as unsigned, so they count as 0.
  return it != object.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

std::vector<Artwork> artwork_field(const Json& metadata, const StateLimits& limits) {
  std::vector<Artwork> result;
  auto it = metadata.find("artwork");
  if (it == metadata.end() || !it->is_array()) return result;
  for (const Json& entry : *it) {
    // Counts accepted entries, so skipped ones use up no place.
    if (result.size() == limits.artwork_entries) break;
    if (!entry.is_object()) continue;
    auto src = entry.find("src");
    if (src == entry.end() || !src->is_string()) continue;
    const auto& url = src->get_ref<const std::string&>();
    // A data address holds the image itself and has a limit of its own.
    const std::size_t limit = url.starts_with("data:") ? limits.data_url_bytes : limits.url_bytes;
    // A cut address would name something else: an overlong one is dropped.
    if (url.empty() || url.size() > limit) continue;
    result.push_back(Artwork{url, text_field(entry, "type", limits)});
  }
  return result;
}

}  // namespace

std::string_view action_name(Action action) {
  // No range check: the value must be a real enumerator.
  return kActionNames[static_cast<std::size_t>(action)];
}

std::string_view bridge_method_name(BridgeMethod method) {
  return kBridgeNames[static_cast<std::size_t>(method)];
}

Result<PageState> parse_page_state(std::string_view text, const StateLimits& limits) {
  // Checked before parsing, so an oversized message costs no parse.
  if (text.size() > limits.message_bytes) return fail("the state message is too large");
  // The false turns exceptions off; bad JSON comes back as a discarded value.
  Json message = Json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object())
    return fail("the state message is not an object");

  PageState state;
  state.generation = counter_field(message, "generation");
  state.seeks = counter_field(message, "seeks");
  if (auto it = message.find("metadata"); it != message.end() && it->is_object()) {
    state.metadata = TrackInfo{text_field(*it, "title", limits), text_field(*it, "artist", limits),
                               text_field(*it, "album", limits), artwork_field(*it, limits)};
  }
  if (auto it = message.find("playbackState"); it != message.end() && it->is_string()) {
    const auto& value = it->get_ref<const std::string&>();
    // Other texts, "none" among them, leave the default.
    if (value == "playing") state.playback = SessionPlayback::Playing;
    if (value == "paused") state.playback = SessionPlayback::Paused;
  }
  state.actions = name_bits(message, "actions", kActionNames);
  state.bridge = name_bits(message, "bridge", kBridgeNames);
  if (auto it = message.find("position"); it != message.end() && it->is_object()) {
    auto position = seconds_field(*it, "position", limits.max_seconds);
    // Without a valid position the duration and rate are dropped too.
    if (position) {
      const double duration = seconds_field(*it, "duration", limits.max_seconds).value_or(0);
      // Position 250 with duration 200 becomes 200; an unknown duration is 0 and leaves 250 as it
      // is.
      state.position =
          PositionState{duration, duration > 0 ? std::min(*position, duration) : *position,
                        rate_field(*it, limits)};
    }
  }
  if (auto it = message.find("media"); it != message.end() && it->is_object()) {
    // An element without a usable paused flag counts as paused.
    state.media = MediaElementState{
        flag_field(*it, "paused", true), flag_field(*it, "ended", false),
        seconds_field(*it, "currentTime", limits.max_seconds).value_or(0),
        seconds_field(*it, "duration", limits.max_seconds).value_or(0), rate_field(*it, limits)};
  }
  return state;
}

}  // namespace kevo::player
