// The lines of the operator accounts file. A line is either skipped or gives an account whose
// name passes the name rule and whose hash is one printable word; such an account written back
// as a line reads back the same.
#include "station/core/operator_accounts.h"
#include "tests/fuzz/fuzz_check.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QByteArray& raw : bytes.split('\n')) {
        const auto account = txw::parseAccountLine(QString::fromUtf8(raw));
        if (!account) continue;
        FUZZ_CHECK(txw::accountNameProblem(account->name).isEmpty());
        FUZZ_CHECK(!account->hash.isEmpty() && !account->hash.contains(u'\t') && !account->hash.contains(u' '));
        FUZZ_CHECK(!account->fromSettings);
        const auto again = txw::parseAccountLine(txw::accountLine(*account));
        FUZZ_CHECK(again && again->name == account->name && again->role == account->role &&
                   again->hash == account->hash);
    }
    return 0;
}
