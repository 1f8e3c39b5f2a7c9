/*
 * Compares the saved and the loaded form of the settings with golden files, in both directions.
 * For saving, a case's changed values are laid over the defaults, the store is written and its
 * bytes are compared. For loading, the expected file is put in place as the store and each key is
 * compared with the case's value, or with the option table's default where the case names none.
 * Both directions share the same rows, and init clears the store file, its backup and the settings
 * in memory before each of them.
 */
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "support/GoldenFile.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QTest>

// The "Config" file byte for byte: every key in table order, values in their
// written form, "end" last. Each case's case.input lists the values that
// differ from the defaults, one "Key=value" line each; case.expected is the
// whole file those values must give.
class TestConfigFileBytes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void writesTheExpectedBytes_data();
    void writesTheExpectedBytes();
    void readsTheExpectedValues_data();
    void readsTheExpectedValues();
};

namespace {

const QString topic = QStringLiteral("app/data/config");

// The case's changed values by key.
QHash<int, QByteArray> changedValues(const GoldenCase &golden)
{
    QHash<int, QByteArray> values;
    for (const QByteArray &line : golden.input().split('\n')) {
        // Only the first equals sign separates, so a text may hold more of them: "Key=a=b" gives
        // the key "Key" and the value "a=b".
        const qsizetype equals = line.indexOf('=');
        // Also passes over the empty piece that split() yields after the final newline.
        if (equals < 0)
            continue;
        // A name missing from the option table comes back negative. It is only warned about, and
        // the value then goes unused.
        const int key = findConfigKey(line.left(equals));
        if (key >= 0)
            values.insert(key, line.mid(equals + 1));
        else
            qWarning("unknown key in case.input: %s", line.constData());
    }
    return values;
}

void addCases()
{
    // Both data functions call this, so a case added here is tested for writing and for reading.
    QTest::addColumn<QString>("name");
    QTest::newRow("every key at its default") << QStringLiteral("defaults");
    QTest::newRow("texts with = and non-ASCII, empty text, negative numbers, flipped booleans")
            << QStringLiteral("changed-values");
}

} // namespace

void TestConfigFileBytes::init()
{
    QFile::remove(configStorePath());
    // The backup goes too, so no settings of an earlier row remain on disk beside the store.
    QFile::remove(configStorePath() + QStringLiteral(".backup"));
    resetConfigDefaults();
    resetConfigSaveClock();
}

void TestConfigFileBytes::writesTheExpectedBytes_data()
{
    addCases();
}

void TestConfigFileBytes::writesTheExpectedBytes()
{
    QFETCH(QString, name);
    const GoldenCase golden(topic, name);
    const QHash<int, QByteArray> values = changedValues(golden);
    // QHash iterates in no defined order, so the byte comparison also shows that the order of
    // setting does not affect the order in the file.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const auto key = Cfg::Key(it.key());
        // The option table decides which setter takes the raw bytes. A boolean is true only for
        // the exact text "true"; an integer that does not parse becomes 0.
        switch (configOption(key).type) {
        case ConfigType::Text:
            setConfigString(key, QString::fromUtf8(it.value()), false);
            break;
        case ConfigType::Integer:
            setConfigInt(key, it.value().toInt(), false);
            break;
        case ConfigType::Boolean:
            setConfigBool(key, it.value() == "true", false);
            break;
        }
    }
    // A save only writes a changed store.
    setConfigDirty();
    QVERIFY(saveConfig(true));
    QUILLOMAR_COMPARE_GOLDEN(golden, readFileBytes(configStorePath()));
}

void TestConfigFileBytes::readsTheExpectedValues_data()
{
    addCases();
}

void TestConfigFileBytes::readsTheExpectedValues()
{
    QFETCH(QString, name);
    const GoldenCase golden(topic, name);
    // The bytes expected from a save serve as input here. init has removed the store, so its
    // directory is created if need be.
    QVERIFY(writeFileBytes(configStorePath(), golden.expected(), MissingDirectories::Create));
    QVERIFY(loadConfig(false));
    // Loading by itself must not mark the settings as changed, or the next save would write for no
    // reason.
    QVERIFY(!isConfigDirty());

    const QHash<int, QByteArray> values = changedValues(golden);
    for (int key = 0; key < Cfg::KeyCount; ++key) {
        const ConfigOption &option = configOption(Cfg::Key(key));
        // Keys the case does not list are expected at their default, parsed from the same text
        // form. The loop thus covers the whole table and not just the changed values.
        const QByteArray text = values.value(key, QByteArray(option.defaultText));
        switch (option.type) {
        case ConfigType::Text:
            // The option's name is the failure message, since one row checks many keys.
            QVERIFY2(configString(Cfg::Key(key)) == QString::fromUtf8(text), option.name);
            break;
        case ConfigType::Integer:
            QVERIFY2(configInt(Cfg::Key(key)) == text.toInt(), option.name);
            break;
        case ConfigType::Boolean:
            QVERIFY2(configBool(Cfg::Key(key)) == (text == "true"), option.name);
            break;
        }
    }
}

QUILLOMAR_TEST_MAIN(TestConfigFileBytes)
#include "tst_ConfigFileBytes.moc"
