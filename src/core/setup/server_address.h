#pragma once

#include <QString>

#include <optional>

namespace qv {

// A typed server address made usable: trimmed, "https://" put in front when it has no scheme,
// http or https with a host, trailing slashes cut. The text is kept as typed otherwise (a path
// stays). None when it is not such an address.
std::optional<QString> normalizeServer(const QString& text);

}  // namespace qv
