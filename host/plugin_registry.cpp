#include "plugin_registry.h"

#include <exception>

namespace qv::host {

std::vector<std::string> registerPlugins(const std::vector<PluginRegistration>& plugins, std::ostream& errors) {
    std::vector<std::string> registered;
    for (const auto& plugin : plugins) {
        try {
            if (plugin.registerPlugin) plugin.registerPlugin();
            registered.push_back(plugin.name);
        } catch (const std::exception& e) {
            errors << "Quenvira: el servicio \"" << plugin.name << "\" no se pudo registrar: " << e.what() << '\n';
        } catch (...) {
            errors << "Quenvira: el servicio \"" << plugin.name << "\" no se pudo registrar.\n";
        }
    }
    return registered;
}

std::vector<PluginRegistration> nativePlugins() {
    // In this build each service is a library the application links (qtkeychain, Qt Positioning,
    // the clipboard, the desktop URL handler) and social sign-in is switched off, so the host
    // has nothing to bind; the list keeps the order in which they are brought up.
    return {
        {"desktop_sign_in", {}},
        {"secure_storage", {}},
        {"geolocation", {}},
        {"share", {}},
        {"url_launcher", {}},
    };
}

}  // namespace qv::host
