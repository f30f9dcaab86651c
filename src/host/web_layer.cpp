/*
 * Finds the web layer, keeps it for the process and forwards script message requests to it.
 * load_web_layer prefers a layer linked into the program and otherwise looks for the module file
 * relative to the running executable. web_layer and add_script_messages rely on an earlier
 * successful load.
 */
#include "host/web_layer.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include "host/command_request.h"
#include "host/data_directory.h"
#include "host/http_status.h"
#include "host/main_thread.h"
#include "host/window.h"
#include "system/program_path.h"

// Defined only where the layer is linked in; null in the shell itself.
extern "C" [[gnu::weak]] const kevo::host::WebLayer* kevo_web_layer(
    const kevo::host::HostCalls* host);

namespace kevo::host {
namespace {

using Entry = const WebLayer* (*)(const HostCalls*);

// The layer receives the address of this table, not a copy, so it needs static storage.
constexpr HostCalls kHostCalls{.post_to_main = post_to_main,
                               .spawn_task = spawn_task,
                               .page_origin = page_origin,
                               .reason_phrase = reason_phrase,
                               .command_not_found = command_not_found,
                               .command_not_allowed = command_not_allowed,
                               .web_data_directory = web_data_directory};

const WebLayer* loaded = nullptr;

Result<const WebLayer*> load_module(const std::string& file) {
  // Every symbol is bound now, so a module that does not fit this program
  // fails here, with the loader's reason, rather than at some later call.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    return fail(why ? why : file + " could not be loaded");
  }
  dlerror();
  void* address = dlsym(handle, kWebLayerEntry);
  // A missing symbol and an entry that returns null both end in the failure below.
  const WebLayer* layer = address ? reinterpret_cast<Entry>(address)(&kHostCalls) : nullptr;
  if (!layer) return fail(file + " has no " + kWebLayerEntry);
  return layer;
}

}  // namespace

Result<const WebLayer*> load_web_layer() {
  // Only success is remembered, so a call after a failure searches again.
  if (loaded) return loaded;
  if (kevo_web_layer) return loaded = kevo_web_layer(&kHostCalls);
  auto program = system::running_executable();
  if (!program) return std::unexpected(program.error());
  const std::filesystem::path directory = std::filesystem::path(*program).parent_path();
  // For /opt/kevo/bin/app these are /opt/kevo/bin/kevo-web.so and then
  // /opt/kevo/lib/kevo-desktop/kevo-web.so.
  const std::array<std::filesystem::path, 2> candidates{
      directory / kWebModuleFile,
      directory.parent_path() / "lib" / "kevo-desktop" / kWebModuleFile};
  for (const auto& candidate : candidates) {
    if (access(candidate.c_str(), F_OK) != 0) continue;
    // The first file that exists decides the result: if it fails to load, its error is returned
    // rather than hidden by trying the next candidate.
    auto layer = load_module(candidate.string());
    if (layer) loaded = *layer;
    return layer;
  }
  return fail("no " + std::string(kWebModuleFile) + " in " + candidates[0].parent_path().string() +
              " or " + candidates[1].parent_path().string());
}

const WebLayer& web_layer() {
  return *loaded;
}

Result<void> add_script_messages(Window& window, ScriptMessages messages) {
  // Checked first, since web_layer dereferences a pointer that is null until a layer is loaded.
  if (!window.web_view()) return fail("the window no longer exists");
  return web_layer().add_script_messages(window.web_view(), std::move(messages));
}

}  // namespace kevo::host
