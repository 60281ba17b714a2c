// The program's settings in QSettings, the recent-file list and the checked serial values.
#include "platform/settingsstore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cstring>
#include <limits>

namespace {

// Moves the program's settings between an INI file and SketchSettings, checks them for the serial
// link and keeps the recent-file list. Entries are handled as texts, and numbers go through
// ParseProfileInt, so a damaged entry still yields some number. Read does not check the serial
// values' ranges; BuildConnectionConfig does, and its config is usable only when it returns true.
// RecentFileList holds cleaned absolute paths, which lets it find duplicates by plain comparison.
const QString kOrganisation = QStringLiteral("Tellgard");
const QString kApplication = QStringLiteral("lumivar");
const QString kSection = QStringLiteral("Settings");
const QString kRecentSection = QStringLiteral("Recent File List");

bool IsBlank(QChar c)
{
    // Only these six characters count; a no-break space, which QChar::isSpace would accept, ends
    // the parsing.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// QSettings reads an unquoted INI value holding commas as a list; the program only knows texts.
QString AsText(const QVariant& value)
{
    // An unquoted value a,b comes back as "a, b".
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

QString CleanPath(const QString& path)
{
    // Relative paths are resolved against the current folder and "." and ".." are removed;
    // symbolic links stay as they are.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace

// Takes leading blanks, one optional sign and the digits up to the first other character: " 12ab"
// gives 12, and a text without digits gives 0. Values outside the 32-bit range end at its nearest
// limit.
int ParseProfileInt(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Accumulate in 64 bits and stop growing once past the 32-bit range, so no length overflows.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // The largest value that may still grow is 2147483648, which gives at most 21474836489,
        // well within 64 bits. Further digits are read but change nothing.
        if (value <= kLimit)
            value = value * 10 + (text[i].unicode() - u'0');
    }
    // The sign is applied before the limits are checked, so "-2147483648" comes out exactly.
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int>(value);
}

bool BuildConnectionConfig(const SketchSettings& settings, ConnectionConfig& config)
{
    // Clears everything first: a refused setting leaves config all zero, and the port name copied
    // below gets its terminating zero from here.
    std::memset(&config, 0, sizeof config);
    if (settings.m_baudIndex < 0 || settings.m_baudIndex >= static_cast<int>(kBaudTable.size()))
        return false;
    if (settings.m_dataBitsIndex != 0 && settings.m_dataBitsIndex != 1)
        return false;
    if (settings.m_stopBits < 0 || settings.m_stopBits > 2)
        return false;
    if (settings.m_parity < 0 || settings.m_parity > 2)
        return false;
    // The length is checked in UTF-8 bytes, since one character may take several.
    const QByteArray port = settings.m_slipPort.toUtf8();
    // The name must fit with its terminating zero, and a zero inside it would name another device.
    if (port.size() >= static_cast<qsizetype>(sizeof config.portName) || port.contains('\0'))
        return false;
    std::memcpy(config.portName, port.constData(), static_cast<size_t>(port.size()));
    config.baudRate = kBaudTable[static_cast<size_t>(settings.m_baudIndex)];
    // The setting is an index, not a bit count: 0 stands for 8 data bits, 1 for 7.
    config.dataBits = settings.m_dataBitsIndex == 0 ? 8 : 7;
    config.stopBits = static_cast<uint8_t>(settings.m_stopBits);
    config.parity = static_cast<uint8_t>(settings.m_parity);
    return true;
}

SettingsStore::SettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, kOrganisation, kApplication))
{
}

SettingsStore::SettingsStore(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::ReadString(const QString& name, const QString& fallback)
{
    const QVariant value = m_settings->value(kSection + u'/' + name);
    // The fallback serves only a missing entry; one that is present but empty is returned as
    // empty.
    return value.isValid() ? AsText(value) : fallback;
}

void SettingsStore::Read(SketchSettings& settings, const std::optional<QString>& hotSyncPort)
{
    // Only the exact text "FALSE" turns this off; "false" or "0" turns it on.
    settings.m_slipDebug = ReadString(QStringLiteral("SlipDebug"), QStringLiteral("FALSE")) != QLatin1String("FALSE");
    // The cast keeps the bits of a negative number, so a stored -1 sets all 32. An unsigned text
    // such as 4294967295 would be cut to 2147483647.
    settings.m_binaryPrefs =
        static_cast<uint32_t>(ParseProfileInt(ReadString(QStringLiteral("BinaryPrefs"), QStringLiteral("1"))));
    // Needs m_binaryPrefs from the step above, because its PREF_OWN_PORT bit decides where the
    // port comes from.
    ChoosePort(settings, hotSyncPort);
    const QString baud = ReadString(QStringLiteral("SlipBaudrate"), QString());
    // A missing and an empty entry both give index 2, while a text without digits gives 0.
    settings.m_baudIndex = baud.isEmpty() ? 2 : ParseProfileInt(baud);
    settings.m_dataBitsIndex = ParseProfileInt(ReadString(QStringLiteral("SlipDatabits"), QStringLiteral("0")));
    settings.m_stopBits = ParseProfileInt(ReadString(QStringLiteral("SlipStopbits"), QStringLiteral("0")));
    settings.m_parity = ParseProfileInt(ReadString(QStringLiteral("SlipParity"), QStringLiteral("0")));
    // Read a second time on purpose: this reading is the one that stays.
    settings.m_binaryPrefs =
        static_cast<uint32_t>(ParseProfileInt(ReadString(QStringLiteral("BinaryPrefs"), QStringLiteral("1"))));
}

void SettingsStore::ChoosePort(SketchSettings& settings, const std::optional<QString>& hotSyncPort)
{
    if (!(settings.m_binaryPrefs & PREF_OWN_PORT) && hotSyncPort) {
        settings.m_slipPort = *hotSyncPort;
        return;
    }
    settings.m_slipPort = ReadString(QStringLiteral("SlipPort"), QStringLiteral("COM1"));
}

void SettingsStore::Write(const SketchSettings& settings)
{
    // Must be paired with endGroup: the reading methods spell out the section in their keys and
    // would look in the wrong place inside an open group.
    m_settings->beginGroup(kSection);
    m_settings->setValue(QStringLiteral("SlipDebug"),
                         settings.m_slipDebug ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    m_settings->setValue(QStringLiteral("SlipPort"), settings.m_slipPort);
    m_settings->setValue(QStringLiteral("SlipBaudrate"), QString::number(settings.m_baudIndex));
    m_settings->setValue(QStringLiteral("SlipDatabits"), QString::number(settings.m_dataBitsIndex));
    m_settings->setValue(QStringLiteral("SlipStopbits"), QString::number(settings.m_stopBits));
    m_settings->setValue(QStringLiteral("SlipParity"), QString::number(settings.m_parity));
    // Written as a signed number, as it has always been stored.
    m_settings->setValue(QStringLiteral("BinaryPrefs"), QString::number(static_cast<int32_t>(settings.m_binaryPrefs)));
    m_settings->endGroup();
}

QStringList SettingsStore::ReadRecentFiles()
{
    QStringList files;
    for (int i = 1; i <= RecentFileList::kSize; ++i) {
        const QVariant value = m_settings->value(kRecentSection + QStringLiteral("/File%1").arg(i));
        // Gaps are skipped and the rest closes up: File1 and File3 alone give a list of two.
        if (value.isValid())
            files.append(AsText(value));
    }
    return files;
}

void SettingsStore::WriteRecentFiles(const QStringList& files)
{
    // Clears the whole section, so a list that has become shorter leaves no old entries behind.
    m_settings->remove(kRecentSection);
    for (int i = 0; i < files.size() && i < RecentFileList::kSize; ++i)
        m_settings->setValue(kRecentSection + QStringLiteral("/File%1").arg(i + 1), files[i]);
}

bool SettingsStore::Flush()
{
    // QSettings otherwise writes at a time of its own; syncing now lets the status below cover
    // this write.
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

QString SettingsStore::FileName() const
{
    return m_settings->fileName();
}

void RecentFileList::Add(const QString& path)
{
    const QString clean = CleanPath(path);
    // Removing before prepending moves a known path to the front: A, B, C becomes C, A, B when C
    // is added.
    m_files.removeAll(clean);
    m_files.prepend(clean);
    while (m_files.size() > kSize)
        m_files.removeLast();
}

void RecentFileList::Remove(int index)
{
    // An index outside the list is ignored.
    if (index >= 0 && index < m_files.size())
        m_files.removeAt(index);
}

void RecentFileList::Assign(const QStringList& files)
{
    m_files.clear();
    for (const QString& file : files) {
        // The limit counts kept entries, so blanks and duplicates use up no places; of equal paths
        // the first keeps its position.
        if (file.isEmpty() || m_files.size() == kSize)
            continue;
        const QString clean = CleanPath(file);
        if (!m_files.contains(clean))
            m_files.append(clean);
    }
}
