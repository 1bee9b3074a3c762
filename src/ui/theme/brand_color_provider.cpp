#include "ui/theme/brand_color_provider.h"

#include "ui/theme/app_brand.h"

namespace qv {

// Until the shell's settings provider is wired in, the setting reads as absent.
const Provider<Stream<std::optional<QString>>> brandSettingStreamProvider{"brandSettingStream", [](Ref&) {
    return Stream<std::optional<QString>>([](Sink<std::optional<QString>> sink) {
        sink.data(std::nullopt);
        return Subscription();
    });
}};

const StreamProvider<std::optional<QColor>> brandColorProvider{"brandColor", [](Ref& ref) {
    return ref.watch(brandSettingStreamProvider).map([](const std::optional<QString>& setting) {
        return AppBrand::fromSetting(setting);
    });
}};

}  // namespace qv
