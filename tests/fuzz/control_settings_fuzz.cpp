// The [Control] settings with any text in them: the first line is SessionMinutes, the second
// ConfirmSet. The minutes are the default or a whole number of at least one that the text
// itself reads as; ConfirmSet is one of its three words or none. A session begun with those
// minutes is still open a moment before they have passed without activity and closed after.
#include "station/core/operator_session.h"
#include "tests/fuzz/fuzz_check.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const QString minutesText = text.section(u'\n', 0, 0);
    const QString confirmText = text.section(u'\n', 1, 1);

    const int minutes = txw::parseSessionMinutes(minutesText);
    FUZZ_CHECK(minutes >= 1);
    bool ok = false;
    const int typed = minutesText.trimmed().toInt(&ok);
    FUZZ_CHECK(ok && typed > 0 ? minutes == typed : minutes == txw::kDefaultSessionMinutes);

    if (const auto c = txw::parseConfirmSet(confirmText)) {
        const QString word = confirmText.trimmed().toLower();
        FUZZ_CHECK(word == QStringLiteral("auto") || word == QStringLiteral("true") || word == QStringLiteral("false"));
        // Never asks without a reason to; always asks when told to.
        if (*c == txw::ConfirmSet::Always) FUZZ_CHECK(txw::confirmBeforeSet(*c, false, false));
        if (*c == txw::ConfirmSet::Never) FUZZ_CHECK(!txw::confirmBeforeSet(*c, true, true));
    }

    QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    txw::OperatorSession session([] { return true; }, [&now] { return now; });
    session.setIdleMinutes(minutes);
    session.begin(QStringLiteral("op"), txw::OperatorRole::Control);
    const qint64 idleMs = static_cast<qint64>(minutes) * 60 * 1000;
    now = now.addMSecs(idleMs - 1);
    FUZZ_CHECK(session.active().has_value());
    now = now.addMSecs(idleMs + 1);
    FUZZ_CHECK(!session.active().has_value());
    return 0;
}
