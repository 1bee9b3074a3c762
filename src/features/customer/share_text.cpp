/*
 * Puts text on the clipboard and confirms it on screen; the provider wraps this with a fixed
 * notice.
 */
#include "features/customer/share_text.h"

#include "ui/kit/message_bar.h"

#include <QClipboard>
#include <QGuiApplication>

namespace qv::customer {

void copyWithNotice(QWidget* screen, const QString& text, const QString& notice) {
    QGuiApplication::clipboard()->setText(text);
    // Without a message bar for this screen the text is still copied, only no notice appears.
    if (auto* bar = ui::MessageBar::of(screen)) bar->showMessage(ui::Message{notice, 4000});
}

const Provider<ShareText> shareTextProvider{"shareText", [](Ref&) {
    return std::make_shared<ShareText>([](QWidget* screen, const QString& text) {
        copyWithNotice(screen, text, QStringLiteral("Copiado. Pégalo donde quieras compartirlo."));
    });
}};

}  // namespace qv::customer
