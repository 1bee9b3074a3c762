/*
 * Packs a millisecond time and ten random bytes into a 26-symbol id and reads the time back. The
 * time fills the top bits and the alphabet ascends in character order, so ids from later
 * milliseconds sort later as plain text; within one millisecond the order is random.
 */
#include "core/domain/ulid.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <array>
#include <cstring>

namespace qv {

namespace {
constexpr char alphabet[] = "0123456789abcdefghjkmnpqrstvwxyz";  // Crockford, lower case
}

QString Ulid::fromParts(qint64 unixMillis, const QByteArray& random10) {
    // 128 bits: 48 of time then 80 random, written as 26 five-bit symbols (the first holds 3 bits).
    std::array<quint8, 16> bytes{};
    const quint64 t = static_cast<quint64>(unixMillis) & 0xFFFFFFFFFFFFull;
    for (int i = 0; i < 6; ++i) bytes[i] = static_cast<quint8>(t >> (8 * (5 - i)));
    // Missing random bytes stay zero; extra ones are ignored.
    for (int i = 0; i < 10 && i < random10.size(); ++i) bytes[6 + i] = static_cast<quint8>(random10[i]);

    unsigned __int128 v = 0;
    for (quint8 b : bytes) v = (v << 8) | b;
    QString out(26, Qt::Uninitialized);
    for (int i = 25; i >= 0; --i) {
        out[i] = QLatin1Char(alphabet[static_cast<int>(v & 0x1F)]);
        v >>= 5;
    }
    return out;
}

QString Ulid::generate() {
    std::array<quint32, 3> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    // Three words give 12 bytes, of which the first 10 are used.
    QByteArray random(reinterpret_cast<const char*>(words.data()), 10);
    return fromParts(QDateTime::currentMSecsSinceEpoch(), random);
}

qint64 Ulid::timeOf(const QString& ulid) {
    if (ulid.size() != 26) return -1;
    quint64 t = 0;
    for (int i = 0; i < 10; ++i) {
        const char c = ulid.at(i).toLower().toLatin1();
        // strchr also finds the terminating zero, so a character outside Latin-1, which becomes 0,
        // is ruled out first.
        const char* p = c ? strchr(alphabet, c) : nullptr;
        if (!p) return -1;
        t = (t << 5) | static_cast<quint64>(p - alphabet);
    }
    return static_cast<qint64>(t);  // ten symbols: two zero padding bits, then the 48 time bits
}

}  // namespace qv
