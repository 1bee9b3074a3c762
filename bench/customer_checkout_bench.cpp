// The checkout of a 30-line cart: the totals (subtotal, zone fee, coupon clamp, minimum) and the
// order request with its JSON text, through CustomerCheckout, against the same arithmetic and
// JSON written directly in the same run. Goal: under 1 ms. Prints the ratio last.

#include "core/customer/customer_checkout.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>

using namespace qv;

namespace {

// Both benchmarks run on the same 30-line cart, built by checkoutOf30 outside the timed loop, and
// never change it. One asks CustomerCheckout for the total, the minimum check, the refusal and the
// request; the other works out the amounts and writes the JSON fields by hand. The baseline holds
// the zone fee, minimum, coupon and address as literals, so a change to the cart's setup has to be
// repeated there.
CustomerCheckout checkoutOf30() {
    CustomerCheckout c(CustomerConfig{QStringLiteral("http://127.0.0.1:1"), QStringLiteral("CEN"), {}, {}});
    CustomerMenu menu;
    menu.deliveryZones.append(DeliveryZoneInfo{1, QStringLiteral("Colonia Palmira"), 5000, 20000, 40});
    c.menu = menu;
    for (int i = 0; i < 30; ++i) {
        CartLine line;
        line.product.id = 100 + i;
        line.product.priceCents = 4500 + i * 50;
        line.quantity = 1 + i % 3;
        for (int o = 0; o < 2; ++o) {
            db::Modifier m{};
            m.id = 1000 + i * 2 + o;
            m.priceCents = 500;
            line.options.append(m);
        }
        if (i % 4 == 0) line.note = QStringLiteral("sin cebolla");
        c.cart.append(line);
    }
    c.chosenChannel = QStringLiteral("domicilio");
    c.chosenZone = 1;
    c.address = QStringLiteral("Col. Palmira, casa 4");
    c.coupon = CouponCheck{true, QStringLiteral("PROMO10"), std::nullopt, 2500, std::nullopt};
    return c;
}

void BM_CheckoutTotalsAndRequest(benchmark::State& state) {
    const CustomerCheckout c = checkoutOf30();
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.total());
        benchmark::DoNotOptimize(c.belowMinimum());
        benchmark::DoNotOptimize(c.refusal());
        const QString text = dumpJson(c.request().toJson());
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_CheckoutTotalsAndRequest)->Unit(benchmark::kMicrosecond);

void BM_BaselineDirect(benchmark::State& state) {
    const CustomerCheckout c = checkoutOf30();
    for (auto _ : state) {
        qint64 subtotal = 0;
        for (const CartLine& l : c.cart) {
            qint64 unit = l.product.priceCents;
            for (const db::Modifier& o : l.options) unit += o.priceCents;
            subtotal += unit * l.quantity;
        }
        const qint64 fee = 5000;
        // The discount cannot exceed the subtotal: with 374500 it stays 2500 and the total is
        // 374500 + 5000 - 2500 = 377000, while a subtotal of 1800 would cut it to 1800.
        const qint64 discount = std::clamp<qint64>(2500, 0, subtotal);
        benchmark::DoNotOptimize(subtotal + fee - discount);
        // The minimum is held against the subtotal alone, before fee and discount: 374500 is not
        // below 20000.
        benchmark::DoNotOptimize(subtotal < 20000);
        Json j = Json::object();
        j["branch_code"] = "CEN";
        j["channel"] = "domicilio";
        j["table_token"] = nullptr;
        j["notes"] = nullptr;
        j["address"] = "Col. Palmira, casa 4";
        j["address_reference"] = nullptr;
        j["delivery_zone_id"] = 1;
        j["coupon_code"] = "PROMO10";
        Json items = Json::array();
        for (const CartLine& l : c.cart) {
            Json ids = Json::array();
            for (const db::Modifier& o : l.options) ids.push_back(o.id);
            items.push_back(Json{{"product_id", l.product.id}, {"quantity", l.quantity}, {"modifier_ids", ids},
                                 {"notes", l.note ? Json(l.note->toStdString()) : Json(nullptr)}});
        }
        j["items"] = std::move(items);
        const QString text = QString::fromStdString(j.dump());
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_BaselineDirect)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchkit::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.ms("BM_CheckoutTotalsAndRequest");
    const double direct = reporter.ms("BM_BaselineDirect");
    std::cout << "\nbaseline: the same arithmetic and JSON written directly\n";
    // ms returns milliseconds, whatever unit the benchmark was registered with, so both times are
    // multiplied by 1000 to print microseconds.
    if (ours > 0 && direct > 0)
        std::cout << "30-line checkout: " << ours * 1000 << " us, direct " << direct * 1000 << " us, ratio "
                  << ours / direct << "\n";
    benchmark::Shutdown();
    return 0;
}
