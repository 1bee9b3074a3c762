/*
 * Settles what a pull does to the stored print logos, then carries it out on the settings. prepare
 * does the waiting and returns the default Keep whenever it lacks something it needs; apply runs
 * later, inside the pull's transaction, and only writes or removes settings. The two logos and
 * their version change together, so the stored version tells which images are held.
 */
#include "core/sync/pull_logo_plan.h"

#include "core/data/local/settings_keys.h"
#include "core/data/local/settings_store.h"

namespace qv {

namespace {

// The brand object of the answer's branch, when both are objects.
const Json* brandOf(const Json& answer) {
    if (!answer.is_object()) return nullptr;
    const auto branch = answer.find("branch");
    if (branch == answer.end() || !branch->is_object()) return nullptr;
    const auto brand = branch->find("brand");
    if (brand == branch->end() || !brand->is_object()) return nullptr;
    return &*brand;
}

// A member of another type reads as absent instead of throwing, since prepare must not fail the
// pull over a logo.
std::optional<QString> textMember(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return std::nullopt;
    return fromStd(it->get<std::string>());
}

}  // namespace

QCoro::Task<PullLogoPlan> PullLogoPlan::prepare(SyncApi& api, const Json& answer, std::optional<QString> storedVersion,
                                                Lifetime::Alive alive) {
    PullLogoPlan plan;
    const Json* brand = brandOf(answer);
    if (!brand) co_return plan;
    const auto versionIt = brand->find("print_logo_version");
    std::optional<QString> version;
    if (versionIt != brand->end() && !versionIt->is_null()) {
        // A version of another type cannot be compared: leave the logos as they are.
        if (!versionIt->is_string()) co_return plan;
        version = fromStd(versionIt->get<std::string>());
    }
    // Two absent versions are equal too, so a brand that never had a logo ends here.
    if (version == storedVersion) co_return plan;
    if (!version) {
        plan._action = Action::Remove;
        co_return plan;
    }
    const std::optional<QString> url58 = textMember(*brand, "print_logo_url_58");
    const std::optional<QString> url80 = textMember(*brand, "print_logo_url_80");
    if (!url58 || !url80) co_return plan;
    QByteArray bytes58;
    QByteArray bytes80;
    try {
        bytes58 = co_await api.download(*url58);
        // The caller may have gone during the wait, and the second download needs its api. After
        // that download only copies held by this coroutine are used, so no second check follows.
        if (!alive) co_return plan;
        bytes80 = co_await api.download(*url80);
    } catch (...) {
        // The old logos and version stay, so the next pull tries again.
        co_return plan;
    }
    // Set only once both downloads are in: a failure of either one leaves the plan at Keep.
    plan._action = Action::Store;
    plan._logo58 = QString::fromLatin1(bytes58.toBase64());
    plan._logo80 = QString::fromLatin1(bytes80.toBase64());
    plan._version = *version;
    co_return plan;
}

void PullLogoPlan::apply(db::Tx& tx) const {
    switch (_action) {
    case Action::Keep:
        return;
    case Action::Remove:
        db::SettingsStore::remove(tx, QString::fromLatin1(keys::printLogo58));
        db::SettingsStore::remove(tx, QString::fromLatin1(keys::printLogo80));
        db::SettingsStore::remove(tx, QString::fromLatin1(keys::printLogoVersion));
        return;
    case Action::Store:
        db::SettingsStore::write(tx, QString::fromLatin1(keys::printLogo58), _logo58);
        db::SettingsStore::write(tx, QString::fromLatin1(keys::printLogo80), _logo80);
        db::SettingsStore::write(tx, QString::fromLatin1(keys::printLogoVersion), _version);
        return;
    }
}

}  // namespace qv
