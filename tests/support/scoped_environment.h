#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace kevo::test {

// Sets and unsets environment variables for one test and puts every
// variable it touched back as it was when it goes away.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  void set(const std::string& name, const std::string& value) {
    remember(name);
    setenv(name.c_str(), value.c_str(), 1);
  }

  void unset(const std::string& name) {
    remember(name);
    unsetenv(name.c_str());
  }

  static std::optional<std::string> value(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v ? std::optional<std::string>(v) : std::nullopt;
  }

 private:
  void remember(const std::string& name) {
    if (!saved_.contains(name)) saved_[name] = value(name);
  }

  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace kevo::test
