/*
 * Builds a modal-style question from a list of set-point rows and reports the answer as the
 * dialog's accepted or rejected result. It sends nothing itself: the caller acts on the result.
 * Everything is laid out once in the constructor, one grid line per row in the order given, and
 * the buttons are set up so that a stray Enter cancels.
 */
#include "station/shell/set_confirm_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace txw {

SetConfirmDialog::SetConfirmDialog(const std::vector<ConfirmRow>& rows, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SetConfirmDialog"));
    setWindowTitle(QString::fromLatin1(kConfirmSetTitle));
    auto* layout = new QVBoxLayout(this);
    bool anyBuiltIn = false;
    // A single built-in value is enough to switch the question to its warning form.
    for (const ConfirmRow& r : rows) anyBuiltIn = anyBuiltIn || r.builtIn;
    auto* intro =
        new QLabel(anyBuiltIn ? tr("Some values were never loaded from the settings. Send these set-points to "
                                   "the transmitter?")
                              : tr("Send these set-points to the transmitter?"),
                   this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    const QStringList heads{tr("Set-point"), tr("Transmitter now"), tr("To send"), QString()};
    for (int c = 0; c < heads.size(); ++c) {
        auto* head = new QLabel(QStringLiteral("<b>%1</b>").arg(heads[c].toHtmlEscaped()), this);
        grid->addWidget(head, 0, c);
    }
    // Grid row 0 holds the headings, so the first set-point is row 1 and its labels are named
    // "sent1" and "mark1".
    int row = 1;
    for (const ConfirmRow& r : rows) {
        auto* name = new QLabel(r.name, this);
        auto* now = new QLabel(r.current, this);
        auto* sent = new QLabel(this);
        sent->setObjectName(QStringLiteral("sent%1").arg(row));
        // Takes precedence over the change mark: a built-in value is red and bold even if it
        // equals the current reading, while the last column still follows r.changes.
        if (r.builtIn) {
            sent->setText(QStringLiteral("<span style=\"color:#c00000\"><b>%1</b> (%2)</span>")
                              .arg(r.sent.toHtmlEscaped(), QString::fromLatin1(kBuiltInDefaultText)));
        } else {
            sent->setText(r.changes ? QStringLiteral("<b>%1</b>").arg(r.sent.toHtmlEscaped()) : r.sent.toHtmlEscaped());
        }
        // Set explicitly because an unchanged value is escaped but carries no tags; automatic
        // detection could take it for plain text and show "&lt;" literally.
        sent->setTextFormat(Qt::RichText);
        auto* mark = new QLabel(r.changes ? tr("changes") : QString(), this);
        mark->setObjectName(QStringLiteral("mark%1").arg(row));
        grid->addWidget(name, row, 0);
        grid->addWidget(now, row, 1);
        grid->addWidget(sent, row, 2);
        grid->addWidget(mark, row, 3);
        ++row;
    }
    layout->addLayout(grid);

    auto* buttons = new QDialogButtonBox(this);
    send_ = buttons->addButton(tr("Send"), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    // Buttons in a dialog are auto-default, so a focused Send would otherwise answer to Enter.
    send_->setAutoDefault(false);
    cancel_->setDefault(true);
    cancel_->setFocus(Qt::OtherFocusReason);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

}  // namespace txw
