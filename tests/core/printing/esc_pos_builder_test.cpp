/*
 * Checks the exact bytes EscPosBuilder writes for commands, text lines and images, and how text
 * converts to and from the printer's code page. A new builder already holds a five-byte preamble;
 * one test checks it and afterInit() strips it elsewhere, so the other expectations hold just what
 * the test wrote. The encoding tests keep one byte per character and turn control characters in
 * text into question marks.
 */
#include "core/printing/esc_pos_builder.h"
#include "core/printing/mono_bitmap.h"

#include "bytes.h"

#include <gtest/gtest.h>

using qv::EscPosBuilder;
using qv::MonoBitmap;
using qv::test::bytesOf;

namespace {

// ESC @ resets the printer and ESC t 2 selects the code page.
const QByteArray kInit = bytesOf({27, 64, 27, 116, 2});

// Cuts by length without looking at the content, so a wrong preamble shows up in the test that
// compares it whole.
QByteArray afterInit(const EscPosBuilder& b) { return b.build().mid(kInit.size()); }

}  // namespace

TEST(EscPosBuilder, NewBuilderResetsAndSelectsCodePage850) {
    EXPECT_EQ(EscPosBuilder(58).build(), kInit);
}

TEST(EscPosBuilder, ColumnsFollowPaperWidth) {
    // 79 and 80 stand on both sides of the step from 32 to 48 columns; 112 shows that wider paper
    // gets no more.
    const std::pair<int, int> cases[] = {{58, 32}, {79, 32}, {80, 48}, {112, 48}};
    for (auto [mm, cols] : cases) EXPECT_EQ(EscPosBuilder(mm).columns(), cols) << mm;
}

TEST(EscPosBuilder, CommandBytes) {
    struct Case {
        const char* name;
        // A std::function lets lambdas of different types share one table. Each runs on a fresh
        // builder, so no mode carries over between cases.
        std::function<void(EscPosBuilder&)> write;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"bold on", [](auto& b) { b.bold(true); }, bytesOf({27, 69, 1})},
        {"bold off", [](auto& b) { b.bold(false); }, bytesOf({27, 69, 0})},
        {"center", [](auto& b) { b.align("center"); }, bytesOf({27, 97, 1})},
        {"right", [](auto& b) { b.align("right"); }, bytesOf({27, 97, 2})},
        {"left", [](auto& b) { b.align("left"); }, bytesOf({27, 97, 0})},
        {"unknown alignment is left", [](auto& b) { b.align("Center"); }, bytesOf({27, 97, 0})},
        {"big on", [](auto& b) { b.big(true); }, bytesOf({29, 33, 17})},
        {"big off", [](auto& b) { b.big(false); }, bytesOf({29, 33, 0})},
        {"feed", [](auto& b) { b.feed(3); }, bytesOf({27, 100, 3})},
        {"cut", [](auto& b) { b.cut(); }, bytesOf({29, 86, 66, 0})},
        {"line", [](auto& b) { b.line("Hola"); }, QByteArray("Hola\n")},
        {"raw", [](auto& b) { b.add({27, 69, 1, 29, 33, 17}); }, bytesOf({27, 69, 1, 29, 33, 17})},
    };
    for (const Case& c : cases) {
        EscPosBuilder b(80);
        c.write(b);
        EXPECT_EQ(afterInit(b), c.bytes) << c.name;
    }
}

TEST(EscPosBuilder, RuleFillsTheColumns) {
    EscPosBuilder wide(80);
    wide.rule();
    EXPECT_EQ(afterInit(wide), QByteArray(48, '-') + '\n');
    EscPosBuilder narrow(58);
    narrow.rule();
    EXPECT_EQ(afterInit(narrow), QByteArray(32, '-') + '\n');
}

TEST(EscPosBuilder, ColumnsLinePadsToTheWidthOrJoinsWithOneSpace) {
    EscPosBuilder b(58);
    b.columnsLine("Total", "L 10.00");
    // 5 + 7 characters leave 20 spaces to fill the 32 columns.
    EXPECT_EQ(afterInit(b), "Total" + QByteArray(20, ' ') + "L 10.00\n");

    EscPosBuilder exact(58);
    // The texts alone fill the line, yet the joining space is still written, which makes it 33
    // characters long.
    exact.columnsLine(QString(20, 'a'), QString(12, 'b'));  // 32 together
    EXPECT_EQ(afterInit(exact), QByteArray(20, 'a') + ' ' + QByteArray(12, 'b') + '\n');

    EscPosBuilder over(58);
    over.columnsLine("Propina (no forma parte de la factura)", "L 5.00");
    EXPECT_EQ(afterInit(over), "Propina (no forma parte de la factura) L 5.00\n");

    // Accented letters count as one character each.
    EscPosBuilder accents(58);
    accents.columnsLine("Año", "Señor");
    // 3 + 5 letters and 24 spaces make 32, plus the line feed. Counting UTF-8 bytes would pad with
    // just 22 spaces.
    EXPECT_EQ(afterInit(accents).size(), 33);
}

TEST(EscPosBuilder, ImageHeaderBitsAndLineFeed) {
    // Ten dots round up to two bytes per row, so three rows take six bytes. The header carries 2
    // and 3 as two-byte numbers, low byte first.
    const QByteArray bits = bytesOf({0xFF, 0xC0, 0x80, 0x40, 0x00, 0x00});
    EscPosBuilder b(80);
    b.image(MonoBitmap(10, 3, bits));
    EXPECT_EQ(afterInit(b), bytesOf({29, 118, 48, 0, 2, 0, 3, 0}) + bits + '\n');

    // 640 dots are 80 bytes per row, and 300 rows need the high byte as well: 44 + 1 * 256.
    const QByteArray tall(80 * 300, '\x01');
    EscPosBuilder t(80);
    t.image(MonoBitmap(640, 300, tall));
    EXPECT_EQ(afterInit(t).left(8), bytesOf({29, 118, 48, 0, 80, 0, 44, 1}));
}

TEST(EscPosEncoding, TableCharactersAndBack) {
    const std::pair<QString, int> table[] = {
        {"á", 160}, {"é", 130}, {"í", 161}, {"ó", 162}, {"ú", 163}, {"ñ", 164},
        {"Á", 181}, {"É", 144}, {"Í", 214}, {"Ó", 224}, {"Ú", 233}, {"Ñ", 165},
        {"ü", 129}, {"Ü", 154}, {"¿", 168}, {"¡", 173}, {"°", 248}, {"·", 250},
    };
    for (const auto& [ch, byte] : table) {
        EXPECT_EQ(EscPosBuilder::encode(ch), bytesOf({byte})) << ch.toStdString();
        EXPECT_EQ(EscPosBuilder::decode(bytesOf({byte})), ch) << byte;
    }
    EXPECT_EQ(EscPosBuilder::encode("Señor"), bytesOf({83, 101, 164, 111, 114}));
}

// One question mark stands for one character, not one code unit: a surrogate pair gives a single
// mark, while a lone surrogate leaves the letter after it alone. Letters outside the table are
// replaced even where the code page has them.
TEST(EscPosEncoding, UnmappedCharactersBecomeQuestionMarks) {
    EXPECT_EQ(EscPosBuilder::encode("€"), "?");
    EXPECT_EQ(EscPosBuilder::encode(QString::fromUtf8("\xF0\x9F\x8D\x95")), "?");  // one emoji, two code units
    EXPECT_EQ(EscPosBuilder::encode("àçö"), "???");
    EXPECT_EQ(EscPosBuilder::encode(QString(QChar(0xD800)) + "a"), "?a");  // lone surrogate
    EXPECT_EQ(EscPosBuilder::decode(bytesOf({128, 255, 200})), "???");
}

// Passed through, ESC d 5 would feed paper and GS V 66 0 would cut it. The first literal is split
// after \x1b because the d would otherwise be read as another hex digit.
TEST(EscPosEncoding, ControlCharactersInTextCannotBecomeCommands) {
    // A typed note must not cut the paper or switch modes.
    EXPECT_EQ(EscPosBuilder::encode(QString("a\x1b" "d\x05z")), "a?d?z");
    EXPECT_EQ(EscPosBuilder::encode(QString("\x1dV") + QChar(66) + QChar(0)), "?VB?");
    EXPECT_EQ(EscPosBuilder::encode("uno\ndos\tfin"), "uno?dos?fin");
    EXPECT_EQ(EscPosBuilder::encode(QString(QChar(127))), "?");
    EscPosBuilder b(58);
    b.line("sin\nsal");
    EXPECT_EQ(afterInit(b), "sin?sal\n");
}

TEST(EscPosEncoding, RoundTripOfPrintableAsciiAndTableCharacters) {
    QString text;
    // Stops at 126, since 127 is a control character and would come back as a question mark.
    for (int c = 32; c < 127; ++c) text += QChar(c);
    text += "áéíóúñÁÉÍÓÚÑüÜ¿¡°·";
    const QByteArray encoded = EscPosBuilder::encode(text);
    EXPECT_EQ(encoded.size(), text.size());
    EXPECT_EQ(EscPosBuilder::decode(encoded), text);
}
