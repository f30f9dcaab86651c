#include "player/art_folder.h"

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace kevo::player {

Result<std::string> ArtFolder::write(std::string_view source, const ArtImage& image) {
  std::lock_guard lock(mutex_);
  if (closed_) return fail("the art folder is closed");
  std::error_code error;
  std::filesystem::create_directories(directory_, error);
  if (error) return fail("cannot make the art folder: " + error.message());
  g_autofree char* digest = g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(source.data()), source.size());
  // The digest is of the source address, not of the image, and keeps the name free of characters
  // from the address. The counter sets apart two writes of the same source.
  const std::string path = directory_ + "/" + digest + "-" + std::to_string(++written_) + "." +
                           std::string(art_extension(image.mime));
  const std::string partial = path + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(image.bytes.data(), static_cast<std::streamsize>(image.bytes.size()));
    // Closing flushes the buffered bytes, so the check below also catches an error that shows only
    // then, such as a full disk.
    out.close();
    if (!out) {
      std::filesystem::remove(partial, error);
      return fail("cannot write " + partial);
    }
  }
  // Renamed into place whole, so a reader never sees half an image.
  std::filesystem::rename(partial, path, error);
  if (error) {
    std::filesystem::remove(partial, error);
    return fail("cannot store " + path);
  }
  // GLib gives null for a path that is not absolute, so directory_ has to be absolute.
  g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) {
    std::filesystem::remove(path, error);
    return fail("no file address for " + path);
  }
  return std::string(uri);
}

void ArtFolder::remove(const std::string& uri) {
  g_autofree char* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
  if (!path) return;
  std::lock_guard lock(mutex_);
  std::error_code error;
  std::filesystem::remove(path, error);
}

void ArtFolder::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  std::error_code error;
  std::filesystem::remove_all(directory_, error);
}

}  // namespace kevo::player
