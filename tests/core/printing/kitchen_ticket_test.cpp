/*
 * Checks kitchen tickets down to the single printer byte. Two tests compare the output of
 * buildKitchenTicket with a complete byte sequence written by hand, one for each paper width. The
 * others look for particular pieces when the order is empty or the typed text holds control
 * characters, and read a ticket back through parseEscPos to compare its rows.
 */
#include "core/printing/esc_pos_parser.h"
#include "core/printing/kitchen_ticket.h"

#include "bytes.h"
#include "row_printer.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::test::bytesOf;

namespace {

const QDateTime kSent(QDate(2024, 3, 5), QTime(9, 5));

// Only for plain ASCII without zero bytes, since the copy stops at the first zero. Command bytes,
// and accented letters in the printer's own code page, go through bytesOf instead.
QByteArray ascii(const char* s) { return QByteArray(s); }

}  // namespace

TEST(KitchenTicket, BytesOn58mmPaper) {
    // Covers the optional parts of a line: the first note is trimmed before printing, while the
    // second, only spaces, prints nothing. Quantities drop needless decimals, so 2.0 becomes 2 and
    // 0.5 stays.
    const QList<TicketLine> lines{
        {2.0, "Baleada", {"Con aguacate", "Sin frijoles"}, QString("  bien caliente "), 3},
        {0.5, "Café", {}, QString("   "), std::nullopt},
    };
    const QByteArray bytes = buildKitchenTicket("Mesa 4", lines, "A-17", 58, kSent, "parrilla", "Ana");

    // ESC @ resets the printer and ESC t selects the code page, so both must come before any text.
    QByteArray expected = bytesOf({27, 64, 27, 116, 2});
    expected += bytesOf({27, 97, 1, 27, 69, 1}) + ascii("PARRILLA\n");
    expected += bytesOf({29, 33, 17}) + ascii("Mesa 4\n") + bytesOf({29, 33, 0, 27, 69, 0, 27, 97, 0});
    // The time is pushed to the right edge: 11 characters, 16 spaces and 5 for the time fill the
    // 32 columns.
    expected += ascii("Pedido A-17") + QByteArray(16, ' ') + ascii("09:05\n");
    expected += ascii("Atiende: Ana\n");
    expected += QByteArray(32, '-') + '\n';
    expected += bytesOf({27, 69, 1, 29, 33, 17}) + ascii("2 x Baleada\n") + bytesOf({29, 33, 0, 27, 69, 0});
    expected += ascii("   Asiento 3\n   + Con aguacate\n   + Sin frijoles\n");
    expected += bytesOf({27, 69, 1}) + ascii("   ** bien caliente **\n") + bytesOf({27, 69, 0});
    // Byte 130 is é in the selected code page, and the 10 after it is the line end.
    expected += bytesOf({27, 69, 1, 29, 33, 17}) + ascii("0.5 x Caf") + bytesOf({130, 10, 29, 33, 0, 27, 69, 0});
    expected += QByteArray(32, '-') + '\n';
    expected += bytesOf({27, 100, 3, 29, 86, 66, 0});
    EXPECT_EQ(bytes, expected);
}

TEST(KitchenTicket, BytesOn80mmPaper) {
    const QList<TicketLine> lines{{1.0, "Pollo frito", {}, std::nullopt, std::nullopt}};
    const QByteArray bytes =
        buildKitchenTicket("Para llevar", lines, "B-2", 80, QDateTime(QDate(2024, 1, 1), QTime(23, 7)), "Cocina",
                           "Luis");

    QByteArray expected = bytesOf({27, 64, 27, 116, 2});
    expected += bytesOf({27, 97, 1, 27, 69, 1}) + ascii("COCINA\n");
    expected += bytesOf({29, 33, 17}) + ascii("Para llevar\n") + bytesOf({29, 33, 0, 27, 69, 0, 27, 97, 0});
    // Here 10 + 33 + 5 fills the 48 columns of the wider paper.
    expected += ascii("Pedido B-2") + QByteArray(33, ' ') + ascii("23:07\n");
    expected += ascii("Atiende: Luis\n");
    expected += QByteArray(48, '-') + '\n';
    expected += bytesOf({27, 69, 1, 29, 33, 17}) + ascii("1 x Pollo frito\n") + bytesOf({29, 33, 0, 27, 69, 0});
    expected += QByteArray(48, '-') + '\n';
    expected += bytesOf({27, 100, 3, 29, 86, 66, 0});
    EXPECT_EQ(bytes, expected);
}

TEST(KitchenTicket, EmptyListStillGivesACompleteTicket) {
    const QByteArray bytes = buildKitchenTicket("Pedido", {}, "7", 80, QDateTime(QDate(2024, 1, 1), QTime(0, 7)),
                                                "Bar", "Eva");
    const QByteArray rule = QByteArray(48, '-') + '\n';
    // With no lines between them the two rules touch.
    EXPECT_TRUE(bytes.endsWith(rule + rule + bytesOf({27, 100, 3, 29, 86, 66, 0})));
    EXPECT_TRUE(bytes.contains("00:07\n"));
}

TEST(KitchenTicket, TypedTextCannotInjectCommands) {
    // GS V would cut the paper and ESC @ would reset the printer. Each control character, line
    // breaks included, must come out as a question mark.
    const QList<TicketLine> lines{{1.0, "Sopa\x1d" "V", {"\x1b@"}, QString("sin\nsal"), std::nullopt}};
    const QByteArray bytes = buildKitchenTicket("Mesa\n1", lines, "1", 80, kSent, "Cocina", "Ana");
    EXPECT_TRUE(bytes.contains("1 x Sopa?V\n"));
    EXPECT_TRUE(bytes.contains("   + ?@\n"));
    EXPECT_TRUE(bytes.contains("   ** sin?sal **\n"));
    EXPECT_TRUE(bytes.contains("Mesa?1\n"));
    // The only cut left is the ticket's own at the end.
    EXPECT_EQ(bytes.count(bytesOf({29, 86})), 1);
}

TEST(KitchenTicket, ReadsBackIntoRows) {
    const QList<TicketLine> lines{
        {2.0, "Baleada", {"Con aguacate"}, QString("sin cebolla"), 3},
        {1.0, "Jugo", {}, std::nullopt, std::nullopt},
    };
    const TicketRows rows = parseEscPos(buildKitchenTicket("Terraza 2", lines, "A-17", 80, kSent, "Bar", "Ana"));
    // The fields are text, alignment, bold and big. The reset, code page and cut leave no row, so
    // the feed comes last.
    const TicketRows expected{
        TicketText{"BAR", "center", true, false},
        TicketText{"Terraza 2", "center", true, true},
        TicketText{"Pedido A-17" + QString(32, ' ') + "09:05", "left", false, false},
        TicketText{"Atiende: Ana", "left", false, false},
        TicketText{QString(48, '-'), "left", false, false},
        TicketText{"2 x Baleada", "left", true, true},
        TicketText{"   Asiento 3", "left", false, false},
        TicketText{"   + Con aguacate", "left", false, false},
        TicketText{"   ** sin cebolla **", "left", true, false},
        TicketText{"1 x Jugo", "left", true, true},
        TicketText{QString(48, '-'), "left", false, false},
        TicketFeed{3},
    };
    EXPECT_EQ(rows, expected);
}
