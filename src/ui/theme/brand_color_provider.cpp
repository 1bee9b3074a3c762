/*
 * Chains two providers: one watches the setting's text, the other maps each text it delivers to a
 * colour, so watchers of the colour follow changes to the setting.
 */
#include "ui/theme/brand_color_provider.h"

#include "ui/theme/app_brand.h"

#include "core/providers/core_providers.h"

namespace qv {

const Provider<Stream<std::optional<QString>>> brandSettingStreamProvider{"brandSettingStream", [](Ref& ref) {
    return ref.watch(settingsProvider).watch(QString::fromLatin1(keys::brand));
}};

const StreamProvider<std::optional<QColor>> brandColorProvider{"brandColor", [](Ref& ref) {
    return ref.watch(brandSettingStreamProvider).map([](const std::optional<QString>& setting) {
        return AppBrand::fromSetting(setting);
    });
}};

}  // namespace qv
