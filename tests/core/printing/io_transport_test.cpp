#include "core/printing/esc_pos_builder.h"
#include "core/printing/io_transport.h"
#include "core/printing/print_exception.h"
#include "core/printing/recording_ticket_surface.h"

#include "support/fake_printer.h"
#include "support/wait.h"
#include "support/await.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace qv;
using qv::test::FakePrinter;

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
              QString("No se pudo conectar con la impresora en 127.0.0.1:%1 (Connection refused).").arg(printer.port()));
}

TEST(IoTransport, APrinterThatNeverAnswersTimesOut) {
    FakePrinter printer(FakePrinter::Mode::NeverAnswer);
    IoTransport transport({}, 200, 10000);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(sendAndCatch(transport, lan(printer.port()), "x"),
              QString("No se pudo conectar con la impresora en 127.0.0.1:%1 (Connection timed out).").arg(printer.port()));
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST(IoTransport, APrinterThatStopsReadingTimesOutInsteadOfHanging) {
    FakePrinter printer(FakePrinter::Mode::AcceptNoRead);
    IoTransport transport({}, 4000, 300);
    QElapsedTimer clock;
    clock.start();
    const QByteArray big(32 * 1024 * 1024, 'a');  // more than the socket buffers hold
    EXPECT_EQ(sendAndCatch(transport, lan(printer.port()), big),
              QString("No se pudo conectar con la impresora en 127.0.0.1:%1 (Write timed out).").arg(printer.port()));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(printer.connectionsAccepted(), 1);
}

TEST(IoTransport, ASlowPrinterThatKeepsReadingIsNotCutOff) {
    FakePrinter printer(FakePrinter::Mode::SlowRead);
    IoTransport transport({}, 4000, 250);
    QByteArray big(24 * 1024 * 1024, 'a');  // takes well over the write time-out to hand over
    big[big.size() - 1] = 'z';
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(sendAndCatch(transport, lan(printer.port()), big));
    EXPECT_GT(clock.elapsed(), 250);
    ASSERT_TRUE(qv::test::waitUntil([&] { return printer.jobs().size() == 1; }, 5000));
    EXPECT_EQ(printer.jobs().first().size(), big.size());
    EXPECT_TRUE(printer.jobs().first().endsWith('z'));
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
