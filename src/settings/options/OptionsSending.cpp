// The "Sending Messages" page (what happens to sent messages, the default
// attachment encodings) and the "Encryption and Signing" page (GnuPG's
// defaults).

#include "settings/ConfigDialog.h"

#include "widgets/kQButtonGroupBox.h"
#include "widgets/kQGroupBox.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

void ConfigDialog::buildSendingPages()
{
    QBoxLayout *page = addPage(tr("Sending Messages"), 60);

    auto *send = new kQGroupBox(tr("Send Options"));
    addCheckBox(send, tr("Automatically &transfer messages when sent"), Cfg::AutoSend);
    addCheckBox(send, tr("When replying, automatically &add addresses to the address book"),
                Cfg::AutoAddAddresses);
    addCheckBox(send, tr("Automatically unfla&g messages when a reply is sent"),
                Cfg::UnflagOnReply);
    addCheckBox(send, tr("&Keep copies of sent mail"), Cfg::KeepSentMail);
    addCheckBox(send, tr("Keep copies of sent &news"), Cfg::KeepSentNews);
    addCheckBox(send, tr("Keep copies of &bounced mail"), Cfg::KeepBouncedMail);
    addCheckBox(send, tr("Mark sent messages as &read"), Cfg::MarkReadOnSend);
    addCheckBox(send, tr("Mark &filed copies of sent messages as read"), Cfg::MarkReadOnSendFile);
    page->addWidget(send);

    // Every encoding has an option of its own. Each button is checked from
    // its option before it joins its group, so of two set options the later
    // button stays checked; of none, no button is.
    const auto addEncodings = [this, page](const QString &title,
                                           const QList<std::pair<const char *, Cfg::Key>> &rows) {
        auto *box = new kQButtonGroupBox(title);
        for (const auto &[text, key] : rows) {
            auto *button = new QRadioButton(tr(text), box);
            button->setAutoExclusive(false);
            bindButton(button, key);
            box->addButton(button);
        }
        page->addWidget(box);
    };
    addEncodings(tr("Default Encoding for Mail Attachments"),
                 {{QT_TR_NOOP("&MIME"), Cfg::UseMIMEForMail},
                  {QT_TR_NOOP("&UUCode"), Cfg::UseUUCodeForMail}});
    addEncodings(tr("Default Encoding for News Attachments"),
                 {{QT_TR_NOOP("M&IME"), Cfg::UseMIMEForNews},
                  {QT_TR_NOOP("UU&Code"), Cfg::UseUUCodeForNews},
                  {QT_TR_NOOP("&YEnc"), Cfg::UseYEncForNews}});

    page = addPage(tr("Encryption and Signing"), 70);
    auto *pgp = new kQGroupBox(tr("Encryption and Signing"));
    addCheckBox(pgp, tr("&Sign all private correspondence"), Cfg::SignPrivateByDefault);
    addCheckBox(pgp, tr("Sign all messages sent to &public forums"), Cfg::SignPublicByDefault);
    addCheckBox(pgp, tr("&Encrypt all private correspondence"), Cfg::EncryptByDefault);
    addCheckBox(pgp, tr("Automatically &verify signed messages"), Cfg::VerifySigs);
    addCheckBox(pgp, tr("&Trust that all keys belong to their claimed owners"), Cfg::AlwaysTrust);
    addCheckBox(pgp, tr("&Download public keys automatically"), Cfg::DownloadKeys);
    addCheckBox(pgp, tr("&Log output from GnuPG"), Cfg::LogGnuPGOutput);
    // Passphrases are kept in memory only, for this many minutes at most.
    addSpinRow(pgp, tr("&Remember passphrases for:"), Cfg::RememberPassphrases, 0, 10000, 1,
               tr("minutes"), 1, 2);
    // Handed to GnuPG only as the value of its key-server option.
    addTextRow(pgp, tr("Use &key server:"), Cfg::KeyServer, configKeyServer());
    page->addWidget(pgp);
}
