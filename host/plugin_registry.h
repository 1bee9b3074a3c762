#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace qv::host {

// One platform service the host registers at start-up.
struct PluginRegistration {
    std::string name;
    std::function<void()> registerPlugin;
};

// Registers each in order; one that throws is reported on `errors` and the others still
// register. Returns the names that registered.
std::vector<std::string> registerPlugins(const std::vector<PluginRegistration>& plugins, std::ostream& errors);

// The five platform services in their order: desktop sign-in, secure storage, geolocation,
// share, URL launcher.
std::vector<PluginRegistration> nativePlugins();

}  // namespace qv::host
