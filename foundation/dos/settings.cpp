// Run-time settings (environment variables in a running program), behind a lookup that tests replace.
#include "foundation/dos/settings.h"

#include <cstdlib>

namespace kestrel::dos {

SettingLookup environment_settings() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

SettingLookup fixed_settings(std::map<std::string, std::string, std::less<>> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace kestrel::dos
