/*
 * Reads a named JSON file from the test data directory and parses it, throwing std::runtime_error
 * if it cannot be opened.
 */
#include "support/sync_fixture.h"

#include <QFile>

#include <stdexcept>

namespace qv::test {

Json syncFixture(const QString& name) {
    QFile file(QStringLiteral(QUENVIRA_TEST_DATA_DIR "/sync/") + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("missing sync fixture " + name.toStdString());
    return parseJson(file.readAll());
}

}  // namespace qv::test
