// The settings store against real INI files in a temporary folder: the defaults, the parse rules,
// the port choice, writing every value back, the recent files, and the checked serial values.
#include "platform/settingsstore.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Checks what the settings store reads from and writes to an INI file, and how
// BuildConnectionConfig turns the held settings into serial parameters. Store and Stored go to the
// file through QSettings, bypassing the store under test, while Read and Write each open a
// SettingsStore of their own, so nothing carries over in a store object. Range checks come late:
// the store keeps numbers that fit 32 bits even when they are no valid choice, and
// BuildConnectionConfig refuses them. The tests without the fixture need no stored file.
class SettingsFile : public ::testing::Test {
protected:
    QString Path() const { return m_dir.filePath(QStringLiteral("lumivar.ini")); }

    // Stores the values as a user or an older run would have left them.
    void Store(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        // The QSettings destructor writes pending changes, so a store opened after this call sees
        // them. Keys not listed keep their earlier values, which several tests rely on.
        QSettings file(Path(), QSettings::IniFormat);
        for (const auto& [name, value] : values)
            file.setValue(QStringLiteral("Settings/") + QString::fromUtf8(name), QString::fromUtf8(value));
    }

    // No value means the manager names no port; an empty QString still counts as a port it names.
    SketchSettings Read(const std::optional<QString>& hotSyncPort = std::nullopt)
    {
        SettingsStore store(Path());
        SketchSettings settings;
        store.Read(settings, hotSyncPort);
        return settings;
    }

    void Write(const SketchSettings& settings)
    {
        SettingsStore store(Path());
        store.Write(settings);
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(store.Flush());
    }

    // A missing key and a stored empty text both come back as an empty string.
    QString Stored(const char* name)
    {
        QSettings file(Path(), QSettings::IniFormat);
        return file.value(QStringLiteral("Settings/") + QString::fromUtf8(name)).toString();
    }

    // Each test gets its own fixture object, so its folder starts empty and is deleted with it.
    QTemporaryDir m_dir;
};

TEST(ParseProfileInt, DecimalConversionClampedTo32Bits)
{
    // Leading blanks and one sign are accepted, then digits up to the first other character. "- 3"
    // gives 0 because the blank ends the number before a digit is seen. The longest texts exceed
    // 64 bits too, so converting to a wider integer first would not be enough to clamp them.
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"", 0},
        {"0", 0},
        {"42", 42},
        {"  \t42", 42},
        {"-7", -7},
        {"+5", 5},
        {"12abc", 12},
        {"abc", 0},
        {"- 3", 0},
        {"3 4", 3},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999999", INT_MAX},
        {"-99999999999999999999999999", INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseProfileInt(QString::fromUtf8(c.text)), c.value) << '"' << c.text << '"';
}

TEST_F(SettingsFile, FreshFileGivesTheDefaults)
{
    const SketchSettings settings = Read();
    EXPECT_FALSE(settings.m_slipDebug);
    EXPECT_EQ(settings.m_slipPort, QStringLiteral("COM1"));
    EXPECT_EQ(settings.m_baudIndex, 2);
    EXPECT_EQ(settings.m_dataBitsIndex, 0);
    EXPECT_EQ(settings.m_stopBits, 0);
    EXPECT_EQ(settings.m_parity, 0);
    EXPECT_EQ(settings.m_binaryPrefs, 1u);

    // Baud rate and data bits are held as indexes and translated: 2 becomes 57600 and 0 becomes 8.
    // Stop bits and parity pass through unchanged.
    ConnectionConfig config;
    ASSERT_TRUE(BuildConnectionConfig(settings, config));
    EXPECT_STREQ(config.portName, "COM1");
    EXPECT_EQ(config.baudRate, 57600u);
    EXPECT_EQ(config.dataBits, 8);
    EXPECT_EQ(config.stopBits, 0);
    EXPECT_EQ(config.parity, 0);
}

TEST_F(SettingsFile, StoredTextsAreReadByTheirRules)
{
    // 70 is 64 + 4 + 2, so bit 6 is set and SlipPort is the port used.
    Store({{"SlipDebug", "false"},
           {"SlipBaudrate", "0"},
           {"SlipDatabits", "1"},
           {"SlipStopbits", "2"},
           {"SlipParity", "1"},
           {"BinaryPrefs", "70"},
           {"SlipPort", "/dev/ttyUSB0"}});
    SketchSettings settings = Read();
    EXPECT_TRUE(settings.m_slipDebug) << "only the exact text FALSE is false";
    EXPECT_EQ(settings.m_baudIndex, 0) << "a stored 0 is not an empty text";
    EXPECT_EQ(settings.m_binaryPrefs, 70u);
    EXPECT_EQ(settings.m_slipPort, QStringLiteral("/dev/ttyUSB0"));

    ConnectionConfig config;
    ASSERT_TRUE(BuildConnectionConfig(settings, config));
    EXPECT_STREQ(config.portName, "/dev/ttyUSB0") << "the whole name reaches the link";
    EXPECT_EQ(config.baudRate, 256000u);
    EXPECT_EQ(config.dataBits, 7);
    EXPECT_EQ(config.stopBits, 2);
    EXPECT_EQ(config.parity, 1);

    // The lower-case "false" was read as true, so writing it back turns the text into TRUE.
    Write(settings);
    EXPECT_EQ(Stored("SlipDebug"), QStringLiteral("TRUE"));

    // ParseProfileInt gives 0 for an empty text, which would select 256000 baud; the empty text
    // therefore has to be caught before conversion.
    Store({{"SlipDebug", "FALSE"}, {"SlipBaudrate", ""}});
    settings = Read();
    EXPECT_FALSE(settings.m_slipDebug);
    EXPECT_EQ(settings.m_baudIndex, 2) << "an empty text selects 57600";
}

TEST_F(SettingsFile, PortChoice)
{
    // Bit 6 clear: the HotSync Manager's port, whatever SlipPort holds, and stored at exit.
    Store({{"SlipPort", "/dev/ttyUSB0"}, {"BinaryPrefs", "1"}});
    SketchSettings settings = Read(QStringLiteral("COM3"));
    EXPECT_EQ(settings.m_slipPort, QStringLiteral("COM3"));
    // This replaces /dev/ttyUSB0 in the file, and the later read without a manager port depends on
    // it.
    Write(settings);
    EXPECT_EQ(Stored("SlipPort"), QStringLiteral("COM3"));

    // An empty manager value exists, so it is taken as it is.
    EXPECT_EQ(Read(QString()).m_slipPort, QString());
    // No manager port: SlipPort.
    EXPECT_EQ(Read().m_slipPort, QStringLiteral("COM3"));

    // Bit 6 set: the program's own setting even when the manager names a port.
    Store({{"SlipPort", "/dev/ttyS4"}, {"BinaryPrefs", "64"}});
    EXPECT_EQ(Read(QStringLiteral("COM3")).m_slipPort, QStringLiteral("/dev/ttyS4"));

    // A shorter name replaces a longer one completely.
    SettingsStore store(Path());
    // The preferences held in memory decide here: bit 6 is clear in them, although the file still
    // stores 64.
    settings.m_binaryPrefs = 0;
    settings.m_slipPort = QStringLiteral("/dev/ttyUSB0");
    store.ChoosePort(settings, QStringLiteral("COM2"));
    EXPECT_EQ(settings.m_slipPort, QStringLiteral("COM2"));
}

TEST_F(SettingsFile, EveryValueIsWrittenBackAsHeld)
{
    SketchSettings settings;
    settings.m_slipDebug = false;
    settings.m_slipPort = QStringLiteral("COM2");
    settings.m_baudIndex = 99;  // out of range: kept and written back as read
    settings.m_dataBitsIndex = -3;
    settings.m_stopBits = 7;
    settings.m_parity = 2;
    // Bits 31, 6 and 0. Written as a signed number this is -2147483648 + 65 = -2147483583, which
    // the signed parser reads back to the same bits; the unsigned text 2147483713 would be clamped
    // to INT_MAX.
    settings.m_binaryPrefs = 0x80000041;
    Write(settings);

    // Reading the raw bytes checks the exact spelling in the file, which QSettings would hide.
    QFile raw(Path());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray text = raw.readAll();
    for (const char* line : {"SlipDebug=FALSE", "SlipPort=COM2", "SlipBaudrate=99", "SlipDatabits=-3", "SlipStopbits=7",
                             "SlipParity=2", "BinaryPrefs=-2147483583"})
        EXPECT_TRUE(text.contains(line)) << line << " in\n" << text.toStdString();

    const SketchSettings back = Read();
    EXPECT_EQ(back.m_baudIndex, 99);
    EXPECT_EQ(back.m_dataBitsIndex, -3);
    EXPECT_EQ(back.m_stopBits, 7);
    EXPECT_EQ(back.m_binaryPrefs, 0x80000041u);
}

TEST_F(SettingsFile, OverlongNumbersAreClampedAndWrittenBackClamped)
{
    Store({{"SlipBaudrate", "123456789012345678901234567890"}, {"SlipParity", "-99999999999"}});
    const SketchSettings settings = Read();
    EXPECT_EQ(settings.m_baudIndex, INT_MAX);
    EXPECT_EQ(settings.m_parity, INT_MIN);
    Write(settings);
    EXPECT_EQ(Stored("SlipBaudrate"), QStringLiteral("2147483647"));
    EXPECT_EQ(Stored("SlipParity"), QStringLiteral("-2147483648"));
}

TEST_F(SettingsFile, TextsWithCommasStayTexts)
{
    // Written by hand because QSettings would quote a text with a comma. Unquoted, it parses the
    // value as a list, which the store has to turn back into one text; the number then ends at its
    // comma, giving 3.
    QFile raw(Path());
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write("[Settings]\nSlipPort=COM1, COM2\nBinaryPrefs=3,4\n");
    raw.close();
    const SketchSettings settings = Read();
    EXPECT_EQ(settings.m_slipPort, QStringLiteral("COM1, COM2"));
    EXPECT_EQ(settings.m_binaryPrefs, 3u);
}

TEST(ConnectionConfigFromSettings, OutOfRangeValuesAreConfigurationErrors)
{
    // The two accepted rows are the lowest and highest corner of the ranges. Each refused row
    // breaks just one field, so no other check can hide a missing one.
    const struct {
        int baud, data, stop, parity;
        bool ok;
    } cases[] = {
        {0, 0, 0, 0, true},        {10, 1, 2, 2, true}, {11, 0, 0, 0, false},      {-1, 0, 0, 0, false},
        {INT_MAX, 0, 0, 0, false}, {2, 2, 0, 0, false}, {2, -1, 0, 0, false},      {2, 0, 3, 0, false},
        {2, 0, -1, 0, false},      {2, 0, 0, 3, false}, {2, 0, 0, INT_MIN, false},
    };
    for (const auto& c : cases) {
        SketchSettings settings;
        settings.m_slipPort = QStringLiteral("COM1");
        settings.m_baudIndex = c.baud;
        settings.m_dataBitsIndex = c.data;
        settings.m_stopBits = c.stop;
        settings.m_parity = c.parity;
        ConnectionConfig config;
        // The filler makes sure that an empty port name after a failure was written by the call
        // and not left over.
        std::memset(&config, 0xAB, sizeof config);
        EXPECT_EQ(BuildConnectionConfig(settings, config), c.ok)
            << c.baud << ' ' << c.data << ' ' << c.stop << ' ' << c.parity;
        if (!c.ok) {
            EXPECT_EQ(config.portName[0], '\0');
        }
    }
    SketchSettings settings;
    settings.m_baudIndex = 10;
    ConnectionConfig config;
    settings.m_slipPort = QStringLiteral("COM1");
    ASSERT_TRUE(BuildConnectionConfig(settings, config));
    EXPECT_EQ(config.baudRate, 1200u);
}

TEST(ConnectionConfigFromSettings, PortNameMustFitTheLink)
{
    SketchSettings settings;
    settings.m_baudIndex = 2;
    ConnectionConfig config;

    // The array needs one byte for the closing zero, so the longest name is one shorter than its
    // size; the slash takes the place of one x.
    const std::string longest(sizeof config.portName - 1, 'x');
    settings.m_slipPort = QString::fromStdString("/" + longest.substr(1));
    ASSERT_TRUE(BuildConnectionConfig(settings, config));
    EXPECT_EQ(std::strlen(config.portName), sizeof config.portName - 1);

    settings.m_slipPort += u'x';
    EXPECT_FALSE(BuildConnectionConfig(settings, config)) << "one byte more leaves no room for the zero";

    // QString counts characters past the zero, but a C string would end after "/dev/tty".
    settings.m_slipPort = QStringLiteral("/dev/tty") + QChar(0) + QStringLiteral("S0");
    EXPECT_FALSE(BuildConnectionConfig(settings, config)) << "a zero inside would name another device";
}

TEST_F(SettingsFile, RecentFilesRoundTrip)
{
    // The list keeps four files, so the fifth pushes out /tmp/a.ldf. Adding c again by another
    // spelling moves the existing entry instead of making a second one.
    RecentFileList list;
    for (const char* file : {"/tmp/a.ldf", "/tmp/b.ldf", "/tmp/c.ldf", "/tmp/d.ldf", "/tmp/e.ldf"})
        list.Add(QString::fromUtf8(file));
    list.Add(QStringLiteral("/tmp/./c.ldf"));  // the same file moves to the top
    EXPECT_EQ(list.Files(), QStringList({"/tmp/c.ldf", "/tmp/e.ldf", "/tmp/d.ldf", "/tmp/b.ldf"}));

    {
        SettingsStore store(Path());
        list.Save(store);
        ASSERT_TRUE(store.Flush());
    }
    {
        QSettings file(Path(), QSettings::IniFormat);
        EXPECT_EQ(file.value(QStringLiteral("Recent File List/File1")).toString(), QStringLiteral("/tmp/c.ldf"));
        EXPECT_EQ(file.value(QStringLiteral("Recent File List/File4")).toString(), QStringLiteral("/tmp/b.ldf"));
    }

    list.Remove(0);
    // Three files are left, so index 7 is past the end and must change nothing.
    list.Remove(7);
    {
        SettingsStore store(Path());
        list.Save(store);
    }
    // The first save filled File4 with /tmp/b.ldf; the second has only three files, so that entry
    // must not be loaded again.
    SettingsStore store(Path());
    RecentFileList back;
    back.Load(store);
    EXPECT_EQ(back.Files(), QStringList({"/tmp/e.ldf", "/tmp/d.ldf", "/tmp/b.ldf"}))
        << "a shorter list leaves no stale entry behind";
}

TEST(SettingsStoreLocation, UserScopeIniOfTheProgram)
{
    // This store uses the user's real location, so the test only asks for the name and writes
    // nothing. The front of the path differs between users, hence the comparison of its end.
    SettingsStore store;
    EXPECT_TRUE(store.FileName().endsWith(QStringLiteral("/Tellgard/lumivar.ini"))) << store.FileName().toStdString();
}

}  // namespace
