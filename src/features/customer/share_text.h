#pragma once

#include "core/di/provider.h"

#include <QString>

#include <functional>

class QWidget;

namespace qv::customer {

// Hands a text to the system's share sheet. On the desktop it goes to the clipboard and the
// message bar says so. The text is never written anywhere else.
using ShareText = std::function<void(QWidget* screen, const QString& text)>;
extern const Provider<ShareText> shareTextProvider;

// Puts the text on the clipboard and shows `notice` in the message bar for 4 s.
void copyWithNotice(QWidget* screen, const QString& text, const QString& notice);

}  // namespace qv::customer
