#pragma once

#include "core/util/json.h"

#include <QString>

namespace qv::test {

// A pull answer kept as a small JSON file, tests/data/sync/<name>.json.
Json syncFixture(const QString& name);

}  // namespace qv::test
