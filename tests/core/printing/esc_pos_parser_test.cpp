/*
 * Checks how parseEscPos() turns printer bytes back into text, feed and image rows, from tickets
 * written by EscPosBuilder and from hand-made sequences. Alignment, bold and size stay in force
 * until changed or reset, and text gathers until a line feed, a feed command, an image or the end
 * of the input closes its row. The later tests use cut-off and random input, where the parser must
 * stay within the bytes it was given.
 */
#include "core/printing/esc_pos_builder.h"
#include "core/printing/esc_pos_parser.h"
#include "core/printing/mono_bitmap.h"

#include "bytes.h"
#include "row_printer.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace qv;
using qv::test::bytesOf;

namespace {

// The defaults match the state after a reset: left, plain, normal size.
TicketText text(const QString& t, const QString& align = "left", bool bold = false, bool big = false) {
    return TicketText{t, align, bold, big};
}

}  // namespace

TEST(ParseEscPos, InitialisationGivesNoRow) {
    EXPECT_TRUE(parseEscPos(bytesOf({27, 64, 27, 116, 2})).isEmpty());
}

TEST(ParseEscPos, AttributesOfARowAreThoseAtItsFirstPrintableByte) {
    EscPosBuilder b(80);
    // Right alignment is never changed again, so the rows after "Derecha" are expected on the
    // right too.
    b.align("center").bold(true).line("ARRIBA").bold(false).align("right").line("Derecha");
    b.bold(true).line("negrita").bold(false);
    b.add({'a', 'b'}).bold(true).add({10});  // bold switched on mid-line: the row stays plain
    b.big(true).line("");                    // an empty line in the current attributes
    EXPECT_EQ(parseEscPos(b.build()), (TicketRows{text("ARRIBA", "center", true), text("Derecha", "right"),
                                                  text("negrita", "right", true), text("ab", "right"),
                                                  text("", "right", true, true)}));
}

TEST(ParseEscPos, FeedsCutsAndResets) {
    QByteArray bytes = bytesOf({'x', 27, 100, 3});  // a feed ends a pending line first
    bytes += bytesOf({29, 86, 66, 0, 'y', 10});      // GS V B n: four bytes
    bytes += bytesOf({29, 86, 1, 'z', 10});          // GS V n: three bytes
    bytes += bytesOf({27, 69, 1, 27, 64, 'w', 10});  // ESC @ clears bold
    // The alignment value may also be an ASCII digit: 49 is '1' for center and 50 is '2' for
    // right. An unknown value such as 7 falls back to left.
    bytes += bytesOf({27, 97, 49, 'c', 10, 27, 97, 50, 'r', 10, 27, 97, 7, 'l', 10});
    EXPECT_EQ(parseEscPos(bytes), (TicketRows{text("x"), TicketFeed{3}, text("y"), text("z"), text("w"),
                                              text("c", "center"), text("r", "right"), text("l")}));
}

TEST(ParseEscPos, IgnoredCommandsAndControlBytes) {
    // None of these commands ends a line or changes the style, so the three letters land in one
    // plain row. The unknown ESC 120 takes no argument, or the 'a' after it would be lost.
    QByteArray bytes = bytesOf({27, 33, 8, 27, 45, 1, 27, 77, 1, 27, 116, 2, 27, 120, 'a', 29, 76, 5, 'b'});
    bytes += bytesOf({1, 9, 13, 'c', 10});
    EXPECT_EQ(parseEscPos(bytes), (TicketRows{text("abc")}));
}

TEST(ParseEscPos, CodePage850BytesComeBackAsLetters) {
    EXPECT_EQ(parseEscPos(bytesOf({164, 129, 128})), (TicketRows{text("ñü?")}));
}

TEST(ParseEscPos, ImagesTakeTheirAlignmentAndSwallowTheirLineFeed) {
    const QByteArray bits = bytesOf({0xFF, 0xC0, 0x80, 0x40, 0x00, 0x01});
    EscPosBuilder b(58);
    // The pending "t" becomes a row of its own before the image. The builder writes a line feed
    // after the bits, which must not appear as an empty row.
    b.align("center").add({'t'}).image(MonoBitmap(10, 3, bits)).line("after");
    EXPECT_EQ(parseEscPos(b.build()),
              (TicketRows{text("t", "center"), TicketImage{2, 3, bits, "center"}, text("after", "center")}));
}

TEST(ParseEscPos, ImagesOfNoSizeAreSkippedAndCutOffImagesEndTheParse) {
    // Zero bytes per row make an image of no size whatever its height; the eight header bytes are
    // skipped and parsing goes on at 'a'.
    QByteArray empty = bytesOf({29, 118, 48, 0, 0, 0, 5, 0, 'a', 10});
    EXPECT_EQ(parseEscPos(empty), (TicketRows{text("a")}));

    // The header promises 2 * 3 = 6 bytes but only 5 follow, so parsing stops there and the 'b'
    // does not become text.
    QByteArray cut = bytesOf({'a', 10, 29, 118, 48, 0, 2, 0, 3, 0, 1, 2, 3, 'b', 10});
    EXPECT_EQ(parseEscPos(cut), (TicketRows{text("a")}));
}

TEST(ParseEscPos, TextWithoutAFinalLineFeedStillGivesARow) {
    EXPECT_EQ(parseEscPos("uno\ndos"), (TicketRows{text("uno"), text("dos")}));
}

TEST(ParseEscPos, CommandsCutOffAtTheEndReadMissingBytesAsZero) {
    EXPECT_EQ(parseEscPos(bytesOf({'a', 27})), (TicketRows{text("a")}));
    EXPECT_EQ(parseEscPos(bytesOf({27, 97})), TicketRows{});
    // The missing count reads as zero, which still gives a feed row, while a cut-off alignment or
    // image header gives none.
    EXPECT_EQ(parseEscPos(bytesOf({27, 100})), (TicketRows{TicketFeed{0}}));
    EXPECT_EQ(parseEscPos(bytesOf({29, 118, 48})), TicketRows{});
}

TEST(ParseEscPos, RandomBytesNeverCrashOrReadPastTheEnd) {
    // A fixed seed repeats the same inputs on each run, so a failure can be reproduced.
    QRandomGenerator rng(20240305);
    // About two bytes in three come from this list, so that commands turn up often enough to
    // matter. The bound of 17 below is its length and must change with it.
    const int interesting[] = {10, 27, 29, 64, 97, 69, 100, 33, 86, 118, 0, 1, 2, 48, 65, 66, 255};
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes(rng.bounded(400), '\0');
        for (auto& c : bytes)
            c = static_cast<char>(rng.bounded(3) == 0 ? rng.bounded(256) : interesting[rng.bounded(17)]);
        const TicketRows rows = parseEscPos(bytes);
        // Counts text characters and image bytes together. An input byte can yield at most one of
        // them, so a total above the input size would mean bytes were read twice or past the end.
        qsizetype drawn = 0;
        for (const TicketRow& row : rows) {
            if (const auto* image = std::get_if<TicketImage>(&row)) {
                ASSERT_GT(image->bytesPerRow, 0);
                ASSERT_GT(image->height, 0);
                ASSERT_EQ(image->bits.size(), qsizetype(image->bytesPerRow) * image->height);
                drawn += image->bits.size();
            } else if (const auto* t = std::get_if<TicketText>(&row)) {
                drawn += t->text.size();
            }
        }
        ASSERT_LE(drawn, bytes.size());
    }
}

TEST(ParseEscPos, EveryCutOffTicketGivesTheRowsBeforeTheCut) {
    EscPosBuilder b(58);
    b.align("center").image(MonoBitmap(16, 3, QByteArray(6, '\x5a'))).bold(true).line("CASA").bold(false);
    b.align("left").columnsLine("Total", "L 10.00").feed(2).line("Señor").cut();
    const QByteArray bytes = b.build();
    const TicketRows full = parseEscPos(bytes);
    // Image, CASA, Total, feed and Señor; the cut adds no row.
    ASSERT_EQ(full.size(), 5);
    for (qsizetype n = 0; n <= bytes.size(); ++n) {
        const TicketRows part = parseEscPos(bytes.left(n));
        ASSERT_LE(part.size(), full.size()) << n;
        // The last row is left out because the cut may fall inside it, giving "CA" for "CASA"; the
        // rows before it must already be final.
        for (qsizetype i = 0; i + 1 < part.size(); ++i) ASSERT_EQ(part[i], full[i]) << n << " row " << i;
    }
}

TEST(ParseEscPos, TextRowsHaveAReadableForm) {
    EXPECT_EQ((TicketText{"Hola", "center", true, true}.toString()), "TicketText(Hola, center, negrita, grande)");
    EXPECT_EQ((TicketText{"x", "left", false, false}.toString()), "TicketText(x, left)");
}
