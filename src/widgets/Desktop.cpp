#include "widgets/Desktop.h"

#include "app/BusyCursor.h"
#include "app/Config.h"
#include "app/FileUtils.h"
#include "app/MimeTypes.h"
#include "app/ShellUtils.h"
#include "message/PGP.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QIcon>
#include <QInputDialog>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QScreen>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>

namespace {

QString desktopSaveFileName(QWidget *parent, const QString &caption, const QString &startPath,
                            const QString &filters, QString *selectedFilter)
{
    // The program asks its own question about an existing file, after the
    // name has its extension; the dialog's question would come too early
    // and about the wrong name.
    return QFileDialog::getSaveFileName(parent, caption, startPath, filters, selectedFilter,
                                        QFileDialog::DontConfirmOverwrite);
}

bool askPassphrase(const QString &user, QWidget *parent, QString *passphrase)
{
    bool ok = false;
    *passphrase
            = QInputDialog::getText(parent, PGP::tr("Enter Passphrase"),
                                    PGP::tr("Please enter the passphrase for key '%1'").arg(user),
                                    QLineEdit::Password, QString(), &ok);
    return ok;
}

void playSoundEffect(const QString &absolutePath)
{
    // The effect lives on its own until the sound ends or fails; the caller
    // never waits for it.
    auto *effect = new QSoundEffect(qApp);
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() == QSoundEffect::Ready && !effect->isPlaying())
            effect->play();
        else if (effect->status() == QSoundEffect::Error)
            effect->deleteLater();
    });
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying())
            effect->deleteLater();
    });
    // Without an audio device an effect may never start or finish; a chime
    // per fetch must not pile up for the whole session.
    QTimer::singleShot(std::chrono::minutes(5), effect, &QObject::deleteLater);
    effect->setSource(QUrl::fromLocalFile(absolutePath));
}

QRect desktopGeometry()
{
    QRect desktop;
    for (const QScreen *screen : QGuiApplication::screens())
        desktop |= screen->geometry();
    return desktop;
}

QIcon fileTypeIcon(const QString &fileName)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QFileIconProvider().icon(QFileIconProvider::File);
    return icon;
}

} // namespace

void installDesktopServices()
{
    setSystemSaveFileDialog(desktopSaveFileName);
    PGP::setDesktopPassphrasePrompt(askPassphrase);
    setSoundPlayer(playSoundEffect);
    setDesktopUrlOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); });
    // Without a graphical application there is no cursor to change (tools
    // that run the stores on a core application).
    setBusyCursorHooks({[] {
                            if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
                                return false;
                            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
                            return true;
                        },
                        [] {
                            // The application may have gone first when a guard
                            // outlives it.
                            if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
                                QGuiApplication::restoreOverrideCursor();
                        }});
}

QPixmap fileTypePixmap(const QString &fileName)
{
    return fileTypeIcon(fileName).pixmap(QSize(32, 32));
}

QPixmap contentTypePixmap(const QString &mimeType)
{
    const QString extension = extensionForMimeType(mimeType);
    if (extension.isEmpty())
        return QPixmap();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("file") + extension,
                                                           QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        return QPixmap();
    return icon.pixmap(32, 32);
}

bool restoreWindowGeometry(QWidget *window, const QRect &rect, const QString &geometry)
{
    if (!window)
        return false;
    if (!configBool(Cfg::DontCorrectWindowPositions)) {
        if (!geometry.isEmpty())
            return window->restoreGeometry(QByteArray::fromBase64(geometry.toLatin1()));
        if (rect.width() < 1 || rect.height() < 1 || !rect.intersects(desktopGeometry()))
            return false;
    }
    window->resize(rect.size());
    window->move(rect.topLeft());
    return true;
}
