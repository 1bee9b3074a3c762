#include "core/printing/png_picture.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <span>

namespace qv {

namespace {

constexpr unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// Decoded pictures larger than this are refused rather than decoded into memory.
constexpr qint64 kMaxRawBytes = 256LL * 1024 * 1024;

quint32 crc32(const unsigned char* data, qsizetype size) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

struct Pass {
    int x0, y0, dx, dy;
};
constexpr Pass kWhole[] = {{0, 0, 1, 1}};
constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Reverses the per-row filters of one pass in place; false on an unknown filter type.
bool unfilter(unsigned char* data, qint64 rowBytes, int rows, int bpp) {
    const unsigned char* prior = nullptr;
    for (int r = 0; r < rows; ++r) {
        const int type = data[0];
        unsigned char* row = data + 1;
        for (qint64 i = 0; i < rowBytes; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int b = prior ? prior[i] : 0;
            const int c = (prior && i >= bpp) ? prior[i - bpp] : 0;
            int pred = 0;
            switch (type) {
            case 0: pred = 0; break;
            case 1: pred = a; break;
            case 2: pred = b; break;
            case 3: pred = (a + b) / 2; break;
            case 4: pred = paeth(a, b, c); break;
            default: return false;
            }
            row[i] = static_cast<unsigned char>(row[i] + pred);
        }
        prior = row;
        data += rowBytes + 1;
    }
    return true;
}

}  // namespace

std::optional<PngPicture> PngPicture::decode(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 8 || std::memcmp(p, kSignature, 8) != 0) return std::nullopt;

    quint32 width = 0, height = 0;
    int depth = 0, colorType = -1, interlace = 0;
    bool haveHeader = false, ended = false;
    std::vector<std::array<quint8, 3>> palette;
    QByteArray transparency;
    bool haveTransparency = false;
    QByteArray compressed;

    qsizetype pos = 8;
    while (pos + 12 <= size) {
        const quint32 length = qFromBigEndian<quint32>(p + pos);
        if (length > 0x7FFFFFFFu || static_cast<qint64>(length) > size - pos - 12) return std::nullopt;
        const unsigned char* type = p + pos + 4;
        const unsigned char* data = p + pos + 8;
        const quint32 crc = qFromBigEndian<quint32>(data + length);
        const bool critical = (type[0] & 0x20) == 0;
        const bool crcOk = crc32(type, length + 4) == crc;
        pos += 12 + length;
        if (!crcOk) {
            if (critical) return std::nullopt;
            continue;  // a damaged ancillary chunk is skipped
        }
        const QByteArray name(reinterpret_cast<const char*>(type), 4);
        if (!haveHeader) {
            if (name != "IHDR" || length != 13) return std::nullopt;
            width = qFromBigEndian<quint32>(data);
            height = qFromBigEndian<quint32>(data + 4);
            depth = data[8];
            colorType = data[9];
            if (data[10] != 0 || data[11] != 0 || data[12] > 1) return std::nullopt;
            interlace = data[12];
            haveHeader = true;
        } else if (name == "PLTE") {
            if (length % 3 != 0 || length / 3 > 256 || length == 0) return std::nullopt;
            palette.clear();
            for (quint32 i = 0; i < length; i += 3) palette.push_back({data[i], data[i + 1], data[i + 2]});
        } else if (name == "tRNS") {
            transparency = QByteArray(reinterpret_cast<const char*>(data), length);
            haveTransparency = true;
        } else if (name == "IDAT") {
            compressed.append(reinterpret_cast<const char*>(data), length);
        } else if (name == "IEND") {
            ended = true;
            break;
        } else if (critical) {
            return std::nullopt;  // an unknown critical chunk cannot be ignored
        }
    }
    if (!haveHeader || !ended || compressed.isEmpty()) return std::nullopt;
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return std::nullopt;

    int samplesPerPixel = 0;
    switch (colorType) {
    case 0: samplesPerPixel = 1; if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return std::nullopt; break;
    case 2: samplesPerPixel = 3; if (depth != 8 && depth != 16) return std::nullopt; break;
    case 3: samplesPerPixel = 1; if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return std::nullopt; break;
    case 4: samplesPerPixel = 2; if (depth != 8 && depth != 16) return std::nullopt; break;
    case 6: samplesPerPixel = 4; if (depth != 8 && depth != 16) return std::nullopt; break;
    default: return std::nullopt;
    }
    if (colorType == 3 && palette.empty()) return std::nullopt;
    if (haveTransparency) {
        if ((colorType == 0 && transparency.size() < 2) || (colorType == 2 && transparency.size() < 6) ||
            colorType == 4 || colorType == 6)
            haveTransparency = false;  // malformed or meaningless here: ignored
    }

    const int bitsPerPixel = samplesPerPixel * depth;
    const int bpp = std::max(1, bitsPerPixel / 8);
    const std::span<const Pass> passes = interlace ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kWhole);

    struct PassSize { qint64 w, h, rowBytes; };
    std::vector<PassSize> sizes;
    qint64 rawSize = 0;
    for (const Pass& ps : passes) {
        const qint64 w = width > static_cast<quint32>(ps.x0) ? (width - ps.x0 + ps.dx - 1) / ps.dx : 0;
        const qint64 h = height > static_cast<quint32>(ps.y0) ? (height - ps.y0 + ps.dy - 1) / ps.dy : 0;
        const qint64 rowBytes = (w * bitsPerPixel + 7) / 8;
        sizes.push_back({w, h, rowBytes});
        if (w > 0 && h > 0) rawSize += (rowBytes + 1) * h;
        if (rawSize > kMaxRawBytes) return std::nullopt;
    }
    const int channels = (colorType == 0 ? 1 : colorType == 4 ? 2 : colorType == 6 ? 4 : 3) +
                         ((haveTransparency && (colorType == 0 || colorType == 2 || colorType == 3)) ? 1 : 0);
    if (static_cast<qint64>(width) * height * channels * 2 > kMaxRawBytes) return std::nullopt;

    // qUncompress reads the expected size from a four-byte big-endian prefix.
    QByteArray framed(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(rawSize), framed.data());
    framed += compressed;
    QByteArray raw = qUncompress(framed);
    if (raw.size() < rawSize) return std::nullopt;

    PngPicture pic;
    pic._width = static_cast<int>(width);
    pic._height = static_cast<int>(height);
    pic._channels = channels;
    pic._maxValue = colorType == 3 ? 255 : (1 << depth) - 1;
    pic._samples.assign(static_cast<size_t>(width) * height * channels, 0);

    auto* buf = reinterpret_cast<unsigned char*>(raw.data());
    qint64 offset = 0;
    for (size_t pi = 0; pi < passes.size(); ++pi) {
        const Pass& ps = passes[pi];
        const PassSize& sz = sizes[pi];
        if (sz.w == 0 || sz.h == 0) continue;
        unsigned char* passData = buf + offset;
        if (!unfilter(passData, sz.rowBytes, static_cast<int>(sz.h), bpp)) return std::nullopt;
        for (qint64 r = 0; r < sz.h; ++r) {
            const unsigned char* row = passData + r * (sz.rowBytes + 1) + 1;
            const qint64 y = ps.y0 + r * ps.dy;
            for (qint64 c = 0; c < sz.w; ++c) {
                const qint64 x = ps.x0 + c * ps.dx;
                int in[4] = {0, 0, 0, 0};
                for (int s = 0; s < samplesPerPixel; ++s) {
                    const qint64 bit = (c * samplesPerPixel + s) * depth;
                    if (depth == 16) {
                        in[s] = (row[bit / 8] << 8) | row[bit / 8 + 1];
                    } else if (depth == 8) {
                        in[s] = row[bit / 8];
                    } else {
                        const int shift = 8 - depth - static_cast<int>(bit % 8);
                        in[s] = (row[bit / 8] >> shift) & ((1 << depth) - 1);
                    }
                }
                quint16* out = &pic._samples[(static_cast<size_t>(y) * width + x) * channels];
                const int maxV = pic._maxValue;
                switch (colorType) {
                case 0:
                    out[0] = in[0];
                    if (channels == 2) out[1] = in[0] == qFromBigEndian<quint16>(transparency.constData()) ? 0 : maxV;
                    break;
                case 2:
                    out[0] = in[0]; out[1] = in[1]; out[2] = in[2];
                    if (channels == 4) {
                        const bool clear = in[0] == qFromBigEndian<quint16>(transparency.constData()) &&
                                           in[1] == qFromBigEndian<quint16>(transparency.constData() + 2) &&
                                           in[2] == qFromBigEndian<quint16>(transparency.constData() + 4);
                        out[3] = clear ? 0 : maxV;
                    }
                    break;
                case 3: {
                    if (in[0] >= static_cast<int>(palette.size())) return std::nullopt;
                    const auto& e = palette[in[0]];
                    out[0] = e[0]; out[1] = e[1]; out[2] = e[2];
                    if (channels == 4)
                        out[3] = in[0] < transparency.size() ? static_cast<quint8>(transparency.at(in[0])) : 255;
                    break;
                }
                case 4: out[0] = in[0]; out[1] = in[1]; break;
                case 6: out[0] = in[0]; out[1] = in[1]; out[2] = in[2]; out[3] = in[3]; break;
                }
            }
        }
        offset += (sz.rowBytes + 1) * sz.h;
    }
    return pic;
}

}  // namespace qv
