#include "core/printing/esc_pos_builder.h"
#include "core/printing/io_transport.h"
#include "core/printing/print_exception.h"
#include "core/printing/recording_ticket_surface.h"

#include "support/fake_printer.h"
#include "support/hostile_printer.h"
#include "support/sanitizer.h"
#include "support/wait.h"
#include "support/await.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>


using namespace qv;
using qv::test::FakePrinter;
using qv::test::HostilePrinter;

namespace {

std::optional<QString> sendAndCatch(PrintTransport& transport, PrintTarget target, QByteArray bytes) {
    try {
        qv::test::await(transport.send(std::move(target), std::move(bytes)));
    } catch (const PrintException& e) {
        return e.message();
    }
    return std::nullopt;
}

PrintTarget lan(quint16 port) { return PrintTarget{"lan", "127.0.0.1", port, 80, "Mesa 1 · Cocina"}; }

QByteArray ticket(int size) {
    QByteArray bytes(size, 'a');
    for (int i = 0; i < size; ++i) bytes[i] = char('a' + i % 26);
    return bytes;
}

// Memory of this process from the kernel's own count: resident now, and the most since the peak
// was last reset.
long long statusKilobytes(const char* field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

const char* const childPortVariable = "QV_PRINTER_CHILD_PORT";
constexpr int kChildTicket = 10 * 1024;

bool resetPeakMemory() {
    QFile clear("/proc/self/clear_refs");
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

}  // namespace

TEST(IoTransport, DeliversTheBytesUnchangedOverTcp) {
    FakePrinter printer;
    IoTransport transport({});
    EscPosBuilder b(80);
    b.line("Señor").cut();
    EXPECT_FALSE(sendAndCatch(transport, lan(printer.port()), b.build()));
    ASSERT_TRUE(qv::test::waitUntil([&] { return printer.jobs().size() == 1; }));
    EXPECT_EQ(printer.jobs().first(), b.build());

    // Any connection word but "windows" is a network printer.
    EXPECT_FALSE(sendAndCatch(transport, PrintTarget{"usb", "127.0.0.1", printer.port(), 80, "t"}, "x"));
    ASSERT_TRUE(qv::test::waitUntil([&] { return printer.jobs().size() == 2; }));
    EXPECT_EQ(printer.jobs().at(1), "x");
}

TEST(IoTransport, RefusedConnectionNamesTheAddressAndPort) {
    FakePrinter printer(FakePrinter::Mode::Refuse);
    IoTransport transport({});
    EXPECT_EQ(sendAndCatch(transport, lan(printer.port()), "x"),
              QString("No se pudo conectar con la impresora en 127.0.0.1:%1 (rechazó la conexión).").arg(printer.port()));
}

TEST(IoTransport, APrinterThatNeverAnswersTimesOut) {
    FakePrinter printer(FakePrinter::Mode::NeverAnswer);
    IoTransport transport({}, 200, 10000);
    // The system itself gives up on the attempt only after minutes: the wait for the answer
    // (half a minute) would end first, so an answer at all is the transport's own time-out.
    EXPECT_EQ(sendAndCatch(transport, lan(printer.port()), "x"),
              QString("No se pudo conectar con la impresora en 127.0.0.1:%1 (no respondió a tiempo).").arg(printer.port()));
}

TEST(IoTransport, APrinterThatStopsReadingTimesOutInsteadOfHanging) {
    FakePrinter printer(FakePrinter::Mode::AcceptNoRead);
    IoTransport transport({}, 4000, 300);
    const QByteArray big(32 * 1024 * 1024, 'a');  // more than the socket buffers hold
    // Without the time-out the send would wait forever (and the wait for its answer fail).
    EXPECT_EQ(sendAndCatch(transport, lan(printer.port()), big),
              QString("La impresora en 127.0.0.1:%1 dejó de recibir el ticket antes del final.").arg(printer.port()));
    EXPECT_EQ(printer.connectionsAccepted(), 1);
}

// The printer takes 4 KB every 10 ms through a receive buffer of about as much, so acknowledgements
// come a few ticks apart while the whole ticket takes hundreds of ticks: far longer than the
// time-out, which is still a hundred times the printer's pace, so a busy machine that delays a
// tick does not make it look stopped.
TEST(IoTransport, ASlowPrinterThatKeepsReadingIsNotCutOff) {
    constexpr int kTimeoutMs = 1500;
    HostilePrinter printer(HostilePrinter::Mode::Chunks, 4 * 1024, 10);
    IoTransport transport({}, 4000, kTimeoutMs, 60000);
    QByteArray big = ticket(1024 * 1024);  // at least 250 ticks of the printer: over 2 s
    big[big.size() - 1] = 'z';
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(sendAndCatch(transport, lan(printer.port()), big));
    // Holds by the printer's pace alone: the hand-over outlasted the time-out.
    EXPECT_GT(clock.elapsed(), kTimeoutMs);
    ASSERT_TRUE(qv::test::waitUntil([&] { return printer.ended(0); }));
    EXPECT_EQ(printer.connectionsAccepted(), 1);
    EXPECT_EQ(printer.received().value(0), big);
    EXPECT_FALSE(printer.endedWithReset(0));
}

TEST(IoTransport, InstalledPrintersAreDrawnOnAWorkerThreadAndNeverUseASocket) {
    FakePrinter printer;
    std::atomic<int> opened{0};
    std::atomic<bool> onMainThread{true};
    QThread* main = QThread::currentThread();
    auto log = std::make_shared<RecordingTicketSurface::Log>();
    IoTransport transport([&, log](const QString& name) -> std::unique_ptr<TicketSurface> {
        ++opened;
        onMainThread = QThread::currentThread() == main;
        if (name != "127.0.0.1") return nullptr;
        return std::make_unique<RecordingTicketSurface>(576, 20000, 203, log);
    });
    EscPosBuilder b(80);
    b.line("hola");
    EXPECT_FALSE(sendAndCatch(transport, PrintTarget{"windows", "127.0.0.1", printer.port(), 80, "Factura 9"},
                              b.build()));
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(onMainThread);
    EXPECT_TRUE(log->calls.contains("startDocument Factura 9"));
    EXPECT_TRUE(log->calls.contains("text 0 0 hola"));
    EXPECT_EQ(log->calls.last(), "release");

    // A network target never reaches the surface factory.
    EXPECT_FALSE(sendAndCatch(transport, lan(printer.port()), "x"));
    EXPECT_EQ(opened, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(printer.connectionsAccepted(), 1);
}

TEST(IoTransport, AFailureOnTheWorkerArrivesAsItsOwnPrintException) {
    IoTransport transport([](const QString&) { return nullptr; });
    EXPECT_EQ(sendAndCatch(transport, PrintTarget{"windows", "Barra", 9100, 58, "t"}, "x"),
              "No se encontró la impresora \"Barra\" en esta computadora. Revisa el nombre en el panel (Local > "
              "Impresoras).");
    // Without a surface factory installed printers are not found either.
    EXPECT_TRUE(sendAndCatch(*createPlatformTransport({}), PrintTarget{"windows", "Barra", 9100, 58, "t"}, "x"));
}

// A ticket counts as delivered once the printer acknowledged every byte, however it ends the
// connection afterwards; otherwise the connection is reset, so whatever the kernel still held never
// reaches the printer later (the retry would print it twice).
TEST(IoTransport, ATicketIsDeliveredOnlyWhenThePrinterTookEveryByte) {
    struct Case {
        const char* printer;
        HostilePrinter::Mode mode;
        int ticketSize;
        bool delivered;
        // Whether the printer itself reads what it acknowledged.
        bool printerReadsIt;
        // What the staff are told when it was not delivered (%1: address and port).
        const char* failure = "";
    };
    const char* const stopped = "La impresora en %1 dejó de recibir el ticket antes del final.";
    const char* const cut = "Se cortó la conexión con la impresora en %1 antes de que recibiera todo el ticket.";
    const Case cases[] = {
        // Fits in the printer's own buffer: it prints once it reads again.
        {"reads nothing", HostilePrinter::Mode::ReadNothing, 2 * 1024, true, true},
        {"reads nothing", HostilePrinter::Mode::ReadNothing, 100 * 1024, false, false, stopped},
        {"reads a byte a tick", HostilePrinter::Mode::Trickle, 2 * 1024, true, true},
        {"reads a byte a tick", HostilePrinter::Mode::Trickle, 100 * 1024, false, false, stopped},
        // Its system took and acknowledged the whole ticket before the printer threw it away: the
        // sender cannot tell this from a printer that printed it and then reset.
        {"resets after 1000 bytes", HostilePrinter::Mode::ResetAfter, 2 * 1024, true, false},
        {"resets after 1000 bytes", HostilePrinter::Mode::ResetAfter, 100 * 1024, false, false, cut},
        {"reads everything, then resets", HostilePrinter::Mode::ReadAllThenReset, 2 * 1024, true, true},
        {"reads everything, then resets", HostilePrinter::Mode::ReadAllThenReset, 100 * 1024, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1, %2 bytes").arg(c.printer).arg(c.ticketSize).toStdString());
        HostilePrinter printer(c.mode, 1000, 1000);
        // A short time-out for a printer that takes nothing; a long wait for its close, so a reset
        // that follows the acknowledgement is seen.
        IoTransport transport({}, 4000, 300, 2000);
        const QByteArray bytes = ticket(c.ticketSize);

        const std::optional<QString> error = sendAndCatch(transport, lan(printer.port()), bytes);

        EXPECT_EQ(!error, c.delivered) << error.value_or("delivered").toStdString();
        if (error) EXPECT_EQ(*error, QString(c.failure).arg(QString("127.0.0.1:%1").arg(printer.port())));
        // The printer reads again: it gets the whole ticket exactly when it was delivered.
        printer.readEverything();
        if (c.mode != HostilePrinter::Mode::ResetAfter) ASSERT_TRUE(qv::test::waitUntil([&] { return printer.ended(0); }));
        ASSERT_EQ(printer.connectionsAccepted(), 1);
        const QByteArray got = printer.received().value(0);
        if (c.printerReadsIt) {
            EXPECT_EQ(got, bytes);
            EXPECT_FALSE(printer.endedWithReset(0));
        } else {
            EXPECT_LT(got.size(), bytes.size());
            EXPECT_TRUE(bytes.startsWith(got));
        }
    }
}

// Network printers have receive buffers of a few KB. One that reads the whole ticket and then
// resets the connection has it, whatever its size: its last acknowledgement may be late and
// replaced by the reset, so the stream ends only once every byte was acknowledged. One that stops
// reading before the end has not, and the ticket stays to be tried again.
TEST(IoTransport, APrinterWithASmallBufferThatReadsEverythingHasTheTicketOnce) {
    constexpr int kRuns = 10;
    const int sizes[] = {1024, 2 * 1024, 4000, 8 * 1024, 16 * 1024, 30000, 64 * 1024, 100 * 1024};
    // A generous time-out: these printers read as fast as they can, so it is never reached.
    IoTransport transport({}, 4000, 5000, 5000);
    for (const int size : sizes) {
        SCOPED_TRACE(size);
        HostilePrinter printer(HostilePrinter::Mode::ReadAllThenReset);
        const QByteArray bytes = ticket(size);
        for (int run = 0; run < kRuns; ++run) {
            SCOPED_TRACE(run);
            const std::optional<QString> error = sendAndCatch(transport, lan(printer.port()), bytes);
            EXPECT_FALSE(error) << error->toStdString();
            ASSERT_TRUE(qv::test::waitUntil([&] { return printer.ended(run); }));
            EXPECT_EQ(printer.received().value(run), bytes);
        }
        EXPECT_EQ(printer.connectionsAccepted(), kRuns);
    }
}

TEST(IoTransport, APrinterThatStopsReadingBeforeTheEndHasNotGotTheTicket) {
    for (const int size : {30000, 100 * 1024}) {
        SCOPED_TRACE(size);
        HostilePrinter printer(HostilePrinter::Mode::StopReadingAfter, 1000);
        IoTransport transport({}, 4000, 300, 5000);
        const QByteArray bytes = ticket(size);
        EXPECT_EQ(sendAndCatch(transport, lan(printer.port()), bytes),
                  QString("La impresora en 127.0.0.1:%1 dejó de recibir el ticket antes del final.").arg(printer.port()));
        EXPECT_EQ(printer.received().value(0), bytes.left(1000));
        EXPECT_EQ(printer.connectionsAccepted(), 1);
    }
}

// A printer that keeps taking the ticket a piece at a time is waited for as long as it goes on,
// however long the whole ticket takes: cutting it off would print the ticket again on the retry.
// Its small buffer tells of the room it made only once emptied, every second read here, so more
// than the time-out passes between acknowledgements (two reads, 3.6 s, against 3 s), yet well
// under twice the time-out. The first read, which shows that it reads, comes 1.2 s before the
// time-out: room enough for a busy machine to run the printer's tick late.
TEST(IoTransport, APrinterThatReadsAPieceAtATimeGetsTheWholeTicketOnce) {
    constexpr int kTimeoutMs = 3000;
    HostilePrinter printer(HostilePrinter::Mode::Chunks, 4 * 1024, 1800);
    IoTransport transport({}, 4000, kTimeoutMs, 60000);
    const QByteArray bytes = ticket(16 * 1024);
    QElapsedTimer clock;
    clock.start();

    EXPECT_FALSE(sendAndCatch(transport, lan(printer.port()), bytes));

    // Holds by the printer's pace alone: at least two reads were needed.
    EXPECT_GT(clock.elapsed(), kTimeoutMs);
    ASSERT_TRUE(qv::test::waitUntil([&] { return printer.ended(0); }));
    EXPECT_EQ(printer.connectionsAccepted(), 1);
    EXPECT_EQ(printer.received().value(0), bytes);
    EXPECT_FALSE(printer.endedWithReset(0));
}

TEST(IoTransport, APrinterThatClosesItsEndEndsTheDeliveryWithoutWaiting) {
    FakePrinter printer;
    // Waits this long for a printer that never closes: longer than the test would wait.
    IoTransport transport({}, 4000, 60000, 60000);
    for (int i = 0; i < 20; ++i) {
        const QByteArray bytes = ticket(100 * 1024 + i);
        EXPECT_FALSE(sendAndCatch(transport, lan(printer.port()), bytes));
        ASSERT_TRUE(qv::test::waitUntil([&] { return printer.jobs().size() == i + 1; }));
        EXPECT_EQ(printer.jobs().last(), bytes);
    }
}

TEST(IoTransport, APrinterThatTalksBackCannotFillTheMemory) {
    const long long answer = 256LL * 1024 * 1024;
    HostilePrinter printer(HostilePrinter::Mode::TalkBack, answer);
    IoTransport transport({}, 4000, 60000, 60000);
    // More than the kernels hold, so the sender is still writing while the printer talks.
    const QByteArray bytes = ticket(8 * 1024 * 1024);
    ASSERT_TRUE(resetPeakMemory());
    const long long before = statusKilobytes("VmRSS:");
    ASSERT_GT(before, 0);

    EXPECT_FALSE(sendAndCatch(transport, lan(printer.port()), bytes));

    EXPECT_EQ(printer.talked(0), answer);
    // What the printer said was dropped as it came, never held: far less than it said.
    if (test::residentSizeIsMeaningful) EXPECT_LT(statusKilobytes("VmHWM:") - before, 64 * 1024);
    ASSERT_TRUE(qv::test::waitUntil([&] { return printer.ended(0); }));
    EXPECT_EQ(printer.received().value(0), bytes);
}

// Run only as the child of the test below: sends a ticket to a printer that takes almost none of
// it, until it is killed.
TEST(IoTransport, SenderChild) {
    const int port = qEnvironmentVariableIntValue(childPortVariable);
    if (port == 0) GTEST_SKIP() << "runs only as the child of the kill test";
    IoTransport transport({}, 4000, 600000, 600000);
    std::cout << "sending" << std::endl;
    sendAndCatch(transport, lan(quint16(port)), ticket(kChildTicket));
}

// A terminal that dies in the middle of a ticket leaves it pending; the rest of it, still in the
// system's hands, must not reach the printer afterwards, or the retry prints it twice.
TEST(IoTransport, ASenderKilledMidTicketDeliversNothingLater) {
    if (!qEnvironmentVariableIsEmpty(childPortVariable)) GTEST_SKIP();
    HostilePrinter printer(HostilePrinter::Mode::ReadNothing);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(childPortVariable, QString::number(printer.port()));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=IoTransport.SenderChild"});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(qv::test::waitUntil([&] { return printer.connectionsAccepted() == 1; }, 60000));
    // The child hands the whole ticket to its system in one call; bytes in the printer's kernel
    // show that call was made, and the rest, more than the printer's buffer, waits on its side.
    ASSERT_TRUE(qv::test::waitUntil([&] { return printer.waiting(0) > 0; }, 60000));
    child.kill();
    ASSERT_TRUE(child.waitForFinished());

    printer.readEverything();
    ASSERT_TRUE(qv::test::waitUntil([&] { return printer.ended(0); }));
    EXPECT_LT(printer.received().value(0).size(), kChildTicket);
    EXPECT_TRUE(printer.endedWithReset(0));
}
