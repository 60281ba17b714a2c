// The program's settings: the values of section "Settings" as the application holds them, their
// reading and writing through QSettings (INI format, kept as the strings the program reads and
// writes), the recent-file list, and the checked translation of the serial values into the
// settings of the line.
#pragma once

#include "zov.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class QSettings;

// The preference bits of BinaryPrefs.
enum : uint32_t {
    PREF_IMAGES_AS_JPEG = 0x01,  // pictures in saved drawings as JPEG; clear: as DIB
    PREF_MAIL_JPEG = 0x02,       // mailed drawings are JPEG files
    PREF_MAIL_LDF = 0x04,        // mailed drawings are drawing files
    PREF_MAIL_PROMPT = 0x08,     // ask for the mail format each time
    PREF_OWN_PORT = 0x40,        // the port is SlipPort; clear: the HotSync Manager's port if it has one
};

// The settings as the application holds them between reading and writing.
struct SketchSettings {
    bool m_slipDebug = false;
    QString m_slipPort;
    int m_baudIndex = 0;      // index into kBaudTable
    int m_dataBitsIndex = 0;  // 0: 8 data bits, 1: 7
    int m_stopBits = 0;       // 0: one, 1: one and a half, 2: two
    int m_parity = 0;         // 0: none, 1: odd, 2: even
    uint32_t m_binaryPrefs = 0;
};

// Baud rates by SlipBaudrate index, fastest first.
inline constexpr std::array<uint32_t, 11> kBaudTable = {256000, 128000, 57600, 38400, 28800, 19200,
                                                        14400,  9600,   4800,  2400,  1200};

// A settings text as a number: leading blanks and one sign are accepted, digits are read up to the
// first other character, anything else gives 0; the result is clamped to the 32-bit range.
int ParseProfileInt(const QString& text);

// Fills config (from all zeros) with the line the serial settings describe: the port name whole,
// the baud rate, data bits, stop bits and parity by their tables. False, with config cleared, when
// a value lies outside its table or the port name does not fit the link's field; the caller then
// reports the configuration error.
bool BuildConnectionConfig(const SketchSettings& settings, ConnectionConfig& config);

class SettingsStore {
public:
    // The user's own settings file of the program (organisation "Tellgard", application "lumivar").
    SettingsStore();
    // An explicit INI file, as the tests use.
    explicit SettingsStore(const QString& iniPath);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Reads every value in the program's order: SlipDebug, BinaryPrefs, the port choice, the serial
    // values, BinaryPrefs again. hotSyncPort is the HotSync Manager's port when it names one.
    void Read(SketchSettings& settings, const std::optional<QString>& hotSyncPort);

    // The port choice: the HotSync Manager's port, exactly as given, while PREF_OWN_PORT is clear
    // and the manager has one; otherwise the stored SlipPort, "COM1" when none is stored.
    void ChoosePort(SketchSettings& settings, const std::optional<QString>& hotSyncPort);

    // Writes every value, also those that were never stored before. Nothing reaches the file
    // before Flush() or the destruction of the store.
    void Write(const SketchSettings& settings);

    // The recent-file list ("Recent File List", File1 to File4), most recent first.
    QStringList ReadRecentFiles();
    void WriteRecentFiles(const QStringList& files);

    // Writes what is pending to the file (through a temporary file renamed over it); false when
    // the file could not be written.
    bool Flush();

    // Where the values live.
    QString FileName() const;

private:
    QString ReadString(const QString& name, const QString& fallback);

    std::unique_ptr<QSettings> m_settings;
};

// The platform's list of the four files opened last, most recent first.
class RecentFileList {
public:
    static constexpr int kSize = 4;

    const QStringList& Files() const { return m_files; }
    void Load(SettingsStore& store) { Assign(store.ReadRecentFiles()); }
    void Save(SettingsStore& store) const { store.WriteRecentFiles(m_files); }
    // Puts path at the top; an entry naming the same file moves there instead of repeating.
    void Add(const QString& path);
    void Remove(int index);
    void Assign(const QStringList& files);

private:
    QStringList m_files;
};
