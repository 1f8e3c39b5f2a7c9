// Saving attachments out of the viewer: a 100 MB base64 attachment saved
// to a file the user named (decoded, written atomically), and a drag-out of
// 20 attachments of 5 MB each (every part decoded into a new private
// temporary file). In the same round the yardstick: munpack unpacking the
// same message file, and coreutils "base64 -d" of the part's text (or of
// the 20 parts' texts) as the floor no decoder goes below.
//
// Target: each at most 1.2 times munpack.
//
// Usage: attachment_save [rounds]

#include "BenchEnvironment.h"
#include "BenchRounds.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/FileUtils.h"
#include "message/Message.h"
#include "viewer/MsgViewer.h"
#include "viewer/MsgViewerAttachmentView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {

// 104,857,600 bytes once decoded; the save and munpack sides compare their output with exactly
// this size. A multiple of four, as randomBytes needs.
constexpr qsizetype BigSize = 100 * 1024 * 1024;
// Twenty of these add up to 104,857,600 bytes, so the drag-out decodes as much data as the single
// big attachment.
constexpr qsizetype SmallSize = 5 * 1024 * 1024;
constexpr int SmallCount = 20;

// The same seed gives the same bytes in every run. The size must be a multiple of four: only whole
// 32-bit words are filled, so of 10 bytes the last two would stay uninitialized.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// Base64 in lines of 76 characters, as mail carries it.
QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray flat = data.toBase64();
    QByteArray out;
    // One newline per full line, plus room for a short last one. For the big part, 139,810,136
    // characters make 1,839,607 full lines and one of 4 characters, so the text is built without a
    // reallocation.
    out.reserve(flat.size() + flat.size() / 76 + 2);
    for (qsizetype i = 0; i < flat.size(); i += 76)
        out.append(flat.constData() + i, std::min<qsizetype>(76, flat.size() - i)).append('\n');
    return out;
}

// Each encoded part must end in a newline, as base64Lines leaves it, or the next boundary would
// not start a line of its own. The boundary cannot turn up inside a part, because the base64
// alphabet has no hyphen.
QByteArray messageWith(const QList<QByteArray> &encodedParts)
{
    QByteArray message = "From: Ann Example <ann@example.org>\nTo: bob@example.org\n"
                         "Subject: attachments\nDate: Mon, 14 Dec 2026 10:00:00 +0000\n"
                         "Message-ID: <attachments.bench@quillomar.test>\nMIME-Version: 1.0\n"
                         "Content-Type: multipart/mixed; boundary=\"=-b\"\n\n"
                         "--=-b\nContent-Type: text/plain\n\nThe files.\n";
    for (qsizetype i = 0; i < encodedParts.size(); ++i) {
        // The file names count from 0, and the big munpack side looks for part0.bin by that name.
        message += "--=-b\nContent-Type: application/octet-stream; name=\"part"
                + QByteArray::number(i) + ".bin\"\nContent-Disposition: attachment; filename=\"part"
                + QByteArray::number(i) + ".bin\"\nContent-Transfer-Encoding: base64\n\n"
                + encodedParts.at(i);
    }
    return message + "--=-b--\n";
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(bytes) == bytes.size();
}

// Runs one program without a shell and blocks until it ends. A failed start, a crash, a non-zero
// exit code or more than ten minutes (600,000 ms) all give false. With an output path, standard
// output goes straight to that file and does not pass through this process.
bool run(const QString &program, const QStringList &arguments, const QString &directory,
         const QString &output = QString())
{
    QProcess process;
    process.setWorkingDirectory(directory);
    if (!output.isEmpty())
        process.setStandardOutputFile(output);
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
}

// A fresh empty directory for one round of one side.
QString freshDirectory(const QString &base, const QString &name)
{
    const QString path = base + u'/' + name;
    QDir(path).removeRecursively();
    // An empty string tells the caller that the directory could not be made.
    return QDir().mkpath(path) ? path : QString();
}

// Divides round by round, not median by median, so both times of a pair come from the same round:
// 0.6 s against 0.5 s gives 1.2.
QList<double> ratios(const BenchRounds &bench, int a, int b)
{
    QList<double> out;
    for (qsizetype i = 0; i < std::min(bench.values(a).size(), bench.values(b).size()); ++i)
        out << bench.values(a).at(i) / bench.values(b).at(i);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before the QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Made under the current directory, so the caller chooses the disk being measured by where the
    // bench is started. The destructor removes it with all the files.
    QTemporaryDir work(QDir::currentPath() + QStringLiteral("/attachment_save-XXXXXX"));
    usePrivateHome(work.path());
    // Qt takes its temporary path from TMPDIR, so temporary files land on the same disk as the
    // other sides' output. The directory itself is made two lines below.
    qputenv("TMPDIR", (work.path() + QStringLiteral("/tmp")).toLocal8Bit());
    // The runtime directory is usually held in memory; files written there would not be measured
    // on the same terms as munpack's.
    qunsetenv("XDG_RUNTIME_DIR");
    QDir().mkpath(work.path() + QStringLiteral("/tmp"));
    QApplication app(argc, argv);
    installStoreServices();
    printMessageBoxes();
    const int rounds = argc >= 2 ? QByteArray(argv[1]).toInt() : BenchRounds::MinimumRounds;
    if (!loadConfig(false))
        return 1;
    setConfigBool(Cfg::DisableImageFetches, true);

    const QString base = work.path();
    const QByteArray bigPart = base64Lines(randomBytes(BigSize, 1));
    const QByteArray bigMessage = messageWith({bigPart});
    QList<QByteArray> smallParts;
    QByteArray smallTexts;
    for (int i = 0; i < SmallCount; ++i) {
        // Seeds 100 to 119 give every part its own content, none of it shared with the big one
        // (seed 1).
        smallParts << base64Lines(randomBytes(SmallSize, 100 + i));
        if (!writeFile(base + QStringLiteral("/small%1.b64").arg(i), smallParts.last()))
            return 1;
    }
    const QByteArray smallMessage = messageWith(smallParts);
    if (!writeFile(base + QStringLiteral("/big.eml"), bigMessage)
        || !writeFile(base + QStringLiteral("/big.b64"), bigPart)
        || !writeFile(base + QStringLiteral("/small.eml"), smallMessage))
        return 1;
    // The texts now live in the message and in the .b64 files, so these copies, about 7 MB each,
    // can go.
    smallParts.clear();

    // Both messages are displayed once, before any round, so parsing and showing them is no part
    // of a side. The sides use the viewers by reference, so these must outlive the run.
    MsgViewer bigViewer(nullptr, false, nullptr);
    bigViewer.displayMessage(Message(bigMessage));
    MsgViewer smallViewer(nullptr, false, nullptr);
    smallViewer.displayMessage(Message(smallMessage));
    MsgViewerAttachmentView *strip = smallViewer.attachmentView();
    // The text part must not be listed: one attachment in the first strip and twenty in the
    // second, or the sides would measure something else.
    if (bigViewer.attachmentView()->count() != 1 || strip->count() != SmallCount) {
        std::fprintf(stderr, "the strips do not list the parts\n");
        return 1;
    }
    strip->selectAll();
    // messageWith puts the text part first, which makes the attachment the second part.
    const int bigPartNumber = 2;
    QString saveTarget;
    // Stands in for the file dialog and answers at once. The path is captured by reference, so the
    // save side must set saveTarget before it calls saveAttachments.
    setSaveFileDialog([&saveTarget](QWidget *, const QString &, const QString &, const QString &,
                                    QString *) { return saveTarget; });

    BenchRounds bench(rounds, BenchRounds::Order::Rotating);
    // The target never exists beforehand, as its directory is emptied each round, and the size
    // check keeps a truncated file from counting as a fast save.
    const int save = bench.addTimedSide(QStringLiteral("save 100 MB attachment"), [&](int) {
        const QString directory = freshDirectory(base, QStringLiteral("saved"));
        saveTarget = directory + QStringLiteral("/big.bin");
        return !directory.isEmpty() && bigViewer.saveAttachments({bigPartNumber})
                && QFile(saveTarget).size() == BigSize;
    });
    const int munpackBig = bench.addTimedSide(QStringLiteral("munpack, 100 MB"), [&](int) {
        const QString directory = freshDirectory(base, QStringLiteral("munpack-big"));
        return !directory.isEmpty()
                && run(QStringLiteral("munpack"),
                       {QStringLiteral("-q"), QStringLiteral("-C"), directory,
                        base + QStringLiteral("/big.eml")},
                       directory)
                && QFile(directory + QStringLiteral("/part0.bin")).size() == BigSize;
    });
    const int floorBig = bench.addTimedSide(QStringLiteral("base64 -d, 100 MB"), [&](int) {
        const QString directory = freshDirectory(base, QStringLiteral("floor-big"));
        return !directory.isEmpty()
                && run(QStringLiteral("base64"),
                       {QStringLiteral("-d"), base + QStringLiteral("/big.b64")}, directory,
                       directory + QStringLiteral("/big.bin"));
    });
    const int drag = bench.addTimedSide(QStringLiteral("drag-out of 20 x 5 MB"), [&](int) {
        // The caller owns the drag data, which is released at the end of each round.
        std::unique_ptr<QMimeData> data(strip->selectedDragData());
        return data && data->urls().size() == SmallCount;
    });
    // At least twenty files, not exactly twenty, since munpack may write the text part out as
    // well.
    const int munpackSmall = bench.addTimedSide(QStringLiteral("munpack, 20 x 5 MB"), [&](int) {
        const QString directory = freshDirectory(base, QStringLiteral("munpack-small"));
        return !directory.isEmpty()
                && run(QStringLiteral("munpack"),
                       {QStringLiteral("-q"), QStringLiteral("-C"), directory,
                        base + QStringLiteral("/small.eml")},
                       directory)
                && QDir(directory).entryList(QDir::Files).size() >= SmallCount;
    });
    // Twenty runs one after another, so this floor includes starting twenty processes.
    const int floorSmall = bench.addTimedSide(QStringLiteral("base64 -d, 20 x 5 MB"), [&](int) {
        const QString directory = freshDirectory(base, QStringLiteral("floor-small"));
        for (int i = 0; i < SmallCount; ++i) {
            if (!run(QStringLiteral("base64"),
                     {QStringLiteral("-d"), base + QStringLiteral("/small%1.b64").arg(i)},
                     directory, directory + QStringLiteral("/part%1.bin").arg(i)))
                return false;
        }
        return true;
    });

    std::printf("attachment_save: %d rounds, load average %s\n", bench.rounds(),
                qPrintable(loadAverage()));
    // A failed run ends here, before any figures are printed.
    if (!bench.run())
        return 1;
    for (int side : {save, munpackBig, floorBig, drag, munpackSmall, floorSmall})
        bench.print(side);
    bench.printRatio(save, floorBig, QStringLiteral("save / base64 -d (floor)"));
    bench.printRatio(drag, floorSmall, QStringLiteral("drag-out / base64 -d (floor)"));
    // Only the munpack ratios are given the 1.2 limit; the ratios to the floor above are printed
    // without one.
    printRatios("save 100 MB / munpack", ratios(bench, save, munpackBig), 1.2);
    printRatios("drag-out 20 x 5 MB / munpack", ratios(bench, drag, munpackSmall), 1.2);
    std::printf("load average after: %s\n", qPrintable(loadAverage()));
    return 0;
}
