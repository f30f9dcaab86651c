/*
 * Finds an indicator library at run time and resolves the three functions the tray needs.
 * Candidates are tried in order, each failure adds its reason to one joined message, and the first
 * library with all three symbols wins. The returned object owns the loader handle, so the function
 * pointers stay valid as long as it lives.
 */
#include "controls/indicator_library.h"

#include <dlfcn.h>

#include <array>

namespace kevo::controls {
namespace {

constexpr std::array<const char*, 2> kLibraries{"libayatana-appindicator3.so.1",
                                                "libappindicator3.so.1"};

// One typed lookup per symbol: the cast from the loader's untyped address
// happens here and nowhere else.
template <class Fn>
Result<Fn> resolve(void* handle, const char* file, const char* symbol) {
  // Clears any older loader error, so that a message read below belongs to this lookup.
  dlerror();
  void* address = dlsym(handle, symbol);
  if (!address) {
    // This can be null, since a symbol may legally resolve to a null address; the error then names
    // just the file and the symbol.
    const char* why = dlerror();
    return fail(std::string(file) + " has no " + symbol + (why ? std::string(": ") + why : ""));
  }
  return reinterpret_cast<Fn>(address);
}

}  // namespace

void IndicatorLibrary::Unload::operator()(void* handle) const noexcept {
  if (handle) dlclose(handle);
}

Result<std::shared_ptr<const IndicatorLibrary>> IndicatorLibrary::load() {
  std::string errors;
  for (const char* file : kLibraries) {
    // RTLD_NOW makes unresolved functions fail here rather than at their first call, and
    // RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
    std::unique_ptr<void, Unload> handle(dlopen(file, RTLD_NOW | RTLD_LOCAL));
    if (!handle) {
      const char* why = dlerror();
      errors += std::string(errors.empty() ? "" : "; ") + (why ? why : file);
      continue;
    }
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<IndicatorLibrary> library(new IndicatorLibrary());
    auto made = resolve<NewFn>(handle.get(), file, "app_indicator_new");
    auto status = resolve<SetStatusFn>(handle.get(), file, "app_indicator_set_status");
    auto menu = resolve<SetMenuFn>(handle.get(), file, "app_indicator_set_menu");
    // A partly usable library is not kept: continue destroys the handle, which closes it, and the
    // first missing symbol is the one reported.
    if (!made || !status || !menu) {
      const Error& missing = !made ? made.error() : !status ? status.error() : menu.error();
      errors += std::string(errors.empty() ? "" : "; ") + missing.text;
      continue;
    }
    library->new_ = *made;
    library->set_status_ = *status;
    library->set_menu_ = *menu;
    library->handle_ = std::move(handle);
    return library;
  }
  return fail("neither libayatana-appindicator3.so.1 nor libappindicator3.so.1 could be loaded (" +
              errors + ")");
}

}  // namespace kevo::controls
