// zov.h: the public interface of the link library zov, the one serial link
// between the desktop and the handheld.
//
// What the library does
//   * Opens one serial port (POSIX termios, raw, exclusive) and runs one
//     reader thread that parses the handheld's link messages and hands each
//     one to the single registered client through its ZovClientCallback.
//   * Builds and sends every outgoing message (the Clip* functions): straight
//     to the port, or queued in a sending session (LipxStartSending ...
//     LipxStopSending) that is drained as the handheld grants credit.
//   * Records outgoing messages into a file (an .ldf drawing is exactly such a
//     recording, starting with ClipHeader) and replays a file through a parser
//     of its own into the same client (CZovApp::ZovSaveToFile, LipxLoadFile).
//
// Wire format
//   One type byte (CLIP_*) and its fields; no framing, no checksum. Words are
//   big-endian on the wire and in host order in the records handed to the
//   client. Texts end with a zero byte. CLIP_SCREEN_IMAGE and
//   CLIP_VARIABLE_DATA carry a 32-bit big-endian length and that many bytes.
//
// Thread contract
//   * The reader thread exists while a link is open. It is the link's I/O
//     thread: it reads the port and writes the port's queued output as the
//     device takes it. The client callback is called on it for every
//     received message and for LIPCODE_LINK_CLOSED when it ends.
//   * A device that hangs up (unplugged) ends the reader: the client hears
//     LIPCODE_LINK_CLOSED once, with LipLinkClosedFields::hungUp set, and
//     the link is offline; InitialiseConnection opens the port again once
//     the device is back.
//   * The callback is called on the caller's thread for LIPCODE_REGISTERED,
//     LIPCODE_DEREGISTERED and every message of a replay.
//   * A record handed to the callback belongs to zov and is valid only during
//     the call; copy what you keep. A sending session run inside the callback
//     parses the handheld's grants nested in that call, and the messages it
//     delivers reuse the same record.
//   * Any thread may call the Clip* builders, LipxStartSending /
//     LipxStopSending and SlipFlushBuffers; one message's bytes always go out
//     together, never interleaved with another thread's message. A message
//     the port has started to take always goes out whole unless the link
//     closes; a write waits only for the one before it (ZovTimings::
//     writeWaitMs).
//   * The callback may send, call SlipFlushBuffers, CZovApp::ZovGoOffline and
//     even CZovApp::DeregisterClient or LipxDeregister: called on the reader
//     thread those stop the link without waiting for the thread itself, which
//     ends as soon as the callback returns.
//     Opening a port (InitialiseConnection) from the callback is refused with
//     LIPRES_OPEN_FAILED: the open would have to wait for the calling thread.
//   * Opening, closing and deregistering from other threads wait for the
//     reader thread to end, bounded by ZovTimings::readerStopMs. A reader
//     whose callback outlasts that wait is given up on: its device and its
//     receive buffer are let go at once (the port can be opened again) and
//     it calls the client no more; the callback it is in keeps its thread,
//     which ends when the callback returns.
//   * Once CZovApp::DeregisterClient has called LIPCODE_DEREGISTERED, the
//     client is not called again, also by a replay it was called from.
//   * Unloading the library stops the reader thread without calling the
//     client; deregister before exit to hear LIPCODE_LINK_CLOSED.
//   * While a recording runs (CZovApp::ZovSaveToFile), only the recording
//     thread's messages go into the file; other threads' messages still go to
//     the handheld.
//   * A replay holds the receive lock: no live message is delivered until it
//     has finished. It never sends anything or changes the live credit.
//   * Never block the reader thread on the thread that closes the link.
//
// Results
//   Operations that can fail return a 32-bit result word (LIPRES_*): the high
//   byte names the facility (0x01 link, 0x04 protocol, 0x08 file), the low
//   byte is the error, 0 meaning success. Test the low byte only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Exported from libzov.so; the same attribute on both sides keeps type
// information (CFileException) shared across the library boundary.
#define ZOV_API __attribute__((visibility("default")))

// ---------------------------------------------------------------------------
// Value types of the system's signatures

/// A colour as 0x00BBGGRR: red in bits 0-7, green in 8-15, blue in 16-23.
using COLORREF = std::uint32_t;

constexpr COLORREF RGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) | (static_cast<COLORREF>(blue) << 16);
}
constexpr std::uint8_t GetRValue(COLORREF colour)
{
    return static_cast<std::uint8_t>(colour & 0xFF);
}
constexpr std::uint8_t GetGValue(COLORREF colour)
{
    return static_cast<std::uint8_t>((colour >> 8) & 0xFF);
}
constexpr std::uint8_t GetBValue(COLORREF colour)
{
    return static_cast<std::uint8_t>((colour >> 16) & 0xFF);
}

// ---------------------------------------------------------------------------
// Message types: the type byte on the wire

inline constexpr std::uint8_t CLIP_CONNECT = 0x01;               // text: identification, zero-terminated
inline constexpr std::uint8_t CLIP_DISCONNECT = 0x02;            // 1 byte
inline constexpr std::uint8_t CLIP_COORD_POINT = 0x04;           // x16, y16, red, green, blue
inline constexpr std::uint8_t CLIP_START_FRAGMENT_TRACE = 0x08;  // a stroke begins
inline constexpr std::uint8_t CLIP_END_FRAGMENT_TRACE = 0x09;    // a stroke ends
inline constexpr std::uint8_t CLIP_SET_LINE_WIDTH = 0x0A;        // width
inline constexpr std::uint8_t CLIP_CONNECT_ACK_REQUEST = 0x0D;   // text; answered with CLIP_ACK at once
inline constexpr std::uint8_t CLIP_SCREEN_SIZE = 0x0F;           // width16, height16
inline constexpr std::uint8_t CLIP_CLEAR_SCREEN = 0x10;
inline constexpr std::uint8_t CLIP_ACK = 0x11;
inline constexpr std::uint8_t CLIP_END_OF_SENDING = 0x12;
inline constexpr std::uint8_t CLIP_OFFER_DRAWING = 0x13;
inline constexpr std::uint8_t CLIP_SCREEN_IMAGE = 0x14;  // length32, bytes
inline constexpr std::uint8_t CLIP_NACK = 0x15;
inline constexpr std::uint8_t CLIP_HEADER = 0x16;         // major, minor, device byte
inline constexpr std::uint8_t CLIP_TINY_POINT = 0x17;     // x, y, colour index
inline constexpr std::uint8_t CLIP_VARIABLE_DATA = 0x18;  // length32, payload (first byte LDFKIND_*)
inline constexpr std::uint8_t CLIP_OK = 0x19;
inline constexpr std::uint8_t CLIP_SET_LAYER = 0x1A;      // layer mask
inline constexpr std::uint8_t CLIP_CLIENT_WINDOW = 0x1B;  // sub-kind, a16, b16
inline constexpr std::uint8_t CLIP_COMMAND = 0x1C;        // command
inline constexpr std::uint8_t CLIP_LINK_CLOSED = 0x1D;
inline constexpr std::uint8_t CLIP_FLOW_CONTROL = 0x1E;   // flag (0 query), credit16
inline constexpr std::uint8_t CLIP_FIRST_INVALID = 0x1F;  // type bytes from here on are invalid

// ---------------------------------------------------------------------------
// Client codes: the first argument of ZovClientCallback (look at its low 8 bits)

inline constexpr int LIPCODE_REGISTERED = 0;
inline constexpr int LIPCODE_DEREGISTERED = 1;
inline constexpr int LIPCODE_HEADER = 2;
inline constexpr int LIPCODE_CONNECT = 3;  // LIPVARRECORD, text
inline constexpr int LIPCODE_DISCONNECT = 4;
inline constexpr int LIPCODE_COORD_POINT = 6;
inline constexpr int LIPCODE_START_TRACE = 9;
inline constexpr int LIPCODE_END_TRACE = 10;
inline constexpr int LIPCODE_LINE_WIDTH = 11;
inline constexpr int LIPCODE_CLEAR_SCREEN = 12;
inline constexpr int LIPCODE_SCREEN_SIZE = 13;
inline constexpr int LIPCODE_ACK = 14;
inline constexpr int LIPCODE_END_OF_SENDING = 15;
inline constexpr int LIPCODE_OFFER_DRAWING = 16;
inline constexpr int LIPCODE_SCREEN_IMAGE = 17;  // LIPVARRECORD, length and payload
inline constexpr int LIPCODE_NACK = 18;
inline constexpr int LIPCODE_TINY_POINT = 19;
inline constexpr int LIPCODE_VARIABLE_DATA = 20;  // LIPVARRECORD, length and payload
inline constexpr int LIPCODE_ERROR = 21;          // LIPRECORD::result holds a LIPRES_* word
inline constexpr int LIPCODE_OK = 22;
inline constexpr int LIPCODE_SET_LAYER = 23;
inline constexpr int LIPCODE_CLIENT_WINDOW = 24;
inline constexpr int LIPCODE_COMMAND = 25;
inline constexpr int LIPCODE_LINK_CLOSED = 26;   // received, or made up when the reader thread ends
inline constexpr int LIPCODE_DATA_LENGTH = 27;   // LIPVARRECORD, length only: the payload is still to come
inline constexpr int LIPCODE_FLOW_CONTROL = 28;  // after the link has answered or applied it
inline constexpr int LIPCODE_NONE = 29;          // never delivered

// ---------------------------------------------------------------------------
// Payload kinds of CLIP_VARIABLE_DATA (its first payload byte)

inline constexpr std::uint8_t LDFKIND_MONO = 0;
inline constexpr std::uint8_t LDFKIND_JPEG = 1;
inline constexpr std::uint8_t LDFKIND_DIB = 3;
inline constexpr std::uint8_t LDFKIND_TEXT = 4;  // 04, a16, b16, c16, d16, text, 00

// ---------------------------------------------------------------------------
// Result words

inline constexpr std::uint32_t LIPRES_OK = 0x01000000;
inline constexpr std::uint32_t LIPRES_CONFIG_FAILED =
    0x01000001;  // port opened but refused its settings, or no reader thread
inline constexpr std::uint32_t LIPRES_OPEN_FAILED = 0x01000080;  // missing, busy, or not a serial tty
inline constexpr std::uint32_t LIPRES_SHORT_READ = 0x01000084;   // a live message left unfinished on an idle line
inline constexpr std::uint32_t LIPRES_CLOSE_FAILED = 0x01000086;
inline constexpr std::uint32_t LIPRES_NO_MEMORY =
    0x04000001;  // a message longer than the cap, or no memory for it (reported once its bytes are skipped)
inline constexpr std::uint32_t LIPRES_UNKNOWN_TYPE = 0x04000007;  // a type byte below 31 that names no message
inline constexpr std::uint32_t LIPRES_BAD_TYPE = 0x04000008;      // a type byte of 31 or more
inline constexpr std::uint32_t LIPRES_FILE_OK = 0x08000000;
inline constexpr std::uint32_t LIPRES_FILE_OPEN_FAILED = 0x08000004;

/// Library version: major in the high byte, minor in the low byte (1.12).
inline constexpr std::uint32_t ZOV_VERSION = 0x010C;

// ---------------------------------------------------------------------------
// Records handed to the client callback (owned by zov, valid during the call)

/// Field area of LIPRECORD per client code. Every layout starts with the
/// client code byte; 16-bit values are in host order.
struct LipHeaderFields {
    std::uint8_t clientCode, versionMajor, versionMinor, device;
};
struct LipCoordPointFields {
    std::uint8_t clientCode, zero;
    std::int16_t x, y;
    std::uint8_t red, green, blue;
};
struct LipLineWidthFields {
    std::uint8_t clientCode, width;
};
struct LipScreenSizeFields {
    std::uint8_t clientCode, zero;
    std::uint16_t width, height;
};
struct LipTinyPointFields {
    std::uint8_t clientCode, x, y, colourIndex;
};
struct LipSetLayerFields {
    std::uint8_t clientCode, layerMask;
};
struct LipClientWindowFields {
    std::uint8_t clientCode, subKind;
    std::int16_t a, b;
};
struct LipCommandFields {
    std::uint8_t clientCode, command;
};
/// LIPCODE_LINK_CLOSED: hungUp is 1 when the reader ended because the device
/// hung up (the link is then offline), 0 for every other close and for a
/// CLIP_LINK_CLOSED received from the handheld.
struct LipLinkClosedFields {
    std::uint8_t clientCode, hungUp;
};

/// The record of a fixed message (and of registration, deregistration and
/// errors). Zeroed before every message.
struct LIPRECORD {
    void* clientData;
    union {
        std::uint8_t clientCode;
        std::uint32_t result;                // LIPCODE_ERROR: the LIPRES_* word in place of the code
        LipHeaderFields header;              // LIPCODE_HEADER
        LipCoordPointFields coordPoint;      // LIPCODE_COORD_POINT
        LipLineWidthFields lineWidth;        // LIPCODE_LINE_WIDTH
        LipScreenSizeFields screenSize;      // LIPCODE_SCREEN_SIZE
        LipTinyPointFields tinyPoint;        // LIPCODE_TINY_POINT
        LipSetLayerFields setLayer;          // LIPCODE_SET_LAYER
        LipClientWindowFields clientWindow;  // LIPCODE_CLIENT_WINDOW
        LipCommandFields command;            // LIPCODE_COMMAND
        LipLinkClosedFields linkClosed;      // LIPCODE_LINK_CLOSED
        std::uint8_t bytes[36];
    };
};

/// A variable-length block: the code byte, three bytes without meaning, the
/// payload length in host order, then the payload. For LIPCODE_CONNECT the
/// zero-terminated text starts right after the code byte instead.
struct LDFVARIABLE {
    std::uint8_t clientCode;
    std::uint8_t unused[3];
    std::uint32_t length;

    /// The payload (LIPCODE_SCREEN_IMAGE, LIPCODE_VARIABLE_DATA): length bytes.
    const std::uint8_t* Payload() const { return reinterpret_cast<const std::uint8_t*>(this) + sizeof(LDFVARIABLE); }
    /// The identification text (LIPCODE_CONNECT), zero-terminated.
    const char* Text() const { return reinterpret_cast<const char*>(this) + 1; }
};

/// The record of a variable message: the client data, then the block.
struct LIPVARRECORD {
    void* clientData;
    LDFVARIABLE variable;
};

/// Bytes in front of a variable payload inside the message buffer.
inline constexpr std::size_t LIPVARRECORD_HEADER_SIZE = sizeof(LIPVARRECORD);

/// The client callback: code (low 8 bits: LIPCODE_*) and a LIPRECORD* or,
/// for LIPCODE_CONNECT, LIPCODE_SCREEN_IMAGE, LIPCODE_VARIABLE_DATA and
/// LIPCODE_DATA_LENGTH, a LIPVARRECORD*.
using ZovClientCallback = void (*)(int code, void* record);

// ---------------------------------------------------------------------------
// Serial settings

struct ConnectionConfig {
    /// Device path or name, zero-terminated: "/dev/ttyUSB0", a
    /// /dev/serial/by-id/... path, "ttyS0" (taken under /dev), or "COMn"
    /// (/dev/ttyS(n-1)). A name that is not a serial tty is refused.
    char portName[4096];
    std::uint32_t baudRate;  // bits per second; rates without a B-constant go through termios2
    std::uint8_t dataBits;   // 5 to 8
    std::uint8_t stopBits;   // 0 one, 1 one and a half (two on Linux), 2 two
    std::uint8_t parity;     // 0 none, 1 odd, 2 even: carried, the link always uses none
    std::uint8_t reserved;
};

// ---------------------------------------------------------------------------
// Tuning: timing constants and the message size cap. Tests shrink them; the
// defaults are the link's real values.

struct ZovTimings {
    int creditWaitMs = 500;       // one wait for a credit grant during a drain
    int fruitlessWaitLimit = 10;  // consecutive waits without credit before a drain gives up
    int readerStopMs = 2000;      // how long a close waits for the reader thread
    int closeSettleMs = 100;      // pause at the end of a close
    int disconnectPauseMs = 256;  // pause between CLIP_DISCONNECT and the close
    int outputDrainMs = 2000;     // bound on waiting for the port to transmit its output
    int writeWaitMs = 800;        // how long a direct write waits for the previous one to go out
    int outputWaitMs = 500;       // one wait for the device to take queued output; fruitlessWaitLimit
                                  // of them in a row drop the queued messages not yet started
    int readRetryMinMs = 10;      // back-off after a failed read, doubling ...
    int readRetryMaxMs = 500;     // ... up to this
    int reentrantPollMs = 100;    // step of the credit wait run inside the reader thread's callback
    int idleMessageMs = 2000;     // a live message unfinished after this long without a byte is dropped
                                  // (LIPRES_SHORT_READ); replays have no idle time
};

ZOV_API ZovTimings ZovGetTimings();
ZOV_API void ZovSetTimings(const ZovTimings& timings);

/// Largest message (text or length-prefixed payload) the parser accepts; a
/// longer one is dropped with LIPRES_NO_MEMORY: a length-prefixed one once
/// its announced length has been skipped. Default 256 MiB.
ZOV_API std::uint32_t ZovGetMessageCap();
ZOV_API void ZovSetMessageCap(std::uint32_t bytes);

// ---------------------------------------------------------------------------
// Files for recording and replay

/// A file operation failed (write, flush, rename); what() says which and why.
class ZOV_API CFileException : public std::runtime_error {
public:
    CFileException(const std::string& what, int error);
    int Error() const noexcept { return m_error; }

private:
    int m_error;
};

/// A file on disk, opened with POSIX calls. Read and Write are virtual so a
/// memory file (CMemFile) can stand in for it.
class ZOV_API CFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        modeCreate = 0x1000,  // create or truncate
    };

    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile();

    /// Opens path; false (and errno) on failure.
    bool Open(const char* path, unsigned flags);
    /// Up to count bytes at the current position; 0 at the end. Throws on a read error.
    virtual std::size_t Read(void* buffer, std::size_t count);
    /// All count bytes, or throws CFileException.
    virtual void Write(const void* buffer, std::size_t count);
    /// Flushes to the device (fsync); throws on failure.
    virtual void Flush();
    /// Closes; throws when the close reports an error.
    virtual void Close();
    bool IsOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

/// A file in memory (the clipboard's and OLE storage's recordings).
class ZOV_API CMemFile : public CFile {
public:
    CMemFile() = default;
    explicit CMemFile(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    void Flush() override {}
    void Close() override {}

    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    void SeekToBegin() { m_position = 0; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

// ---------------------------------------------------------------------------
// The library object

class ZOV_API CZovApp {
public:
    CZovApp();
    ~CZovApp();
    CZovApp(const CZovApp&) = delete;
    CZovApp& operator=(const CZovApp&) = delete;

    /// Closes any open link, opens and configures the named port and starts
    /// the reader thread. LIPRES_OK, LIPRES_OPEN_FAILED (missing, busy, not a
    /// serial tty) or LIPRES_CONFIG_FAILED; on failure the port is closed.
    /// After LIPRES_OPEN_FAILED errno says why: the open's own error (ENOENT,
    /// EACCES, ...), EBUSY when another program holds the port, ENOTTY when
    /// the device is no serial terminal. A device is known to be a terminal
    /// by its device number before it is opened, so no other kind of device
    /// is ever opened.
    std::uint32_t InitialiseConnection(ConnectionConfig& config);

    /// Takes the link offline without waiting: sends stop and the port is
    /// let go; the reader thread ends and reports LIPCODE_LINK_CLOSED. Safe
    /// inside the callback.
    void ZovGoOffline();

    /// Sends CLIP_DISCONNECT, closes the link (the client still receives
    /// LIPCODE_LINK_CLOSED), releases the message buffer and calls the client
    /// with LIPCODE_DEREGISTERED. Nothing when no client is registered.
    void DeregisterClient();

    /// Records every message this thread sends during record() into the file
    /// at path. The file is written beside the target and renamed over it
    /// only when complete, so a failure leaves the old file as it was.
    /// LIPRES_FILE_OK, LIPRES_FILE_OPEN_FAILED (record not called); a failed
    /// write, flush or rename throws CFileException.
    static std::uint32_t ZovSaveToFile(const char* path, void (*record)());

    /// Records every message this thread sends during record() into the
    /// caller's open file; returns 0. A write failure throws from the file.
    static std::uint32_t ZovSaveToFile(CFile& file, void (*record)());

    /// Replays the file at path (LipxLoadFile). LIPRES_FILE_OK or
    /// LIPRES_FILE_OPEN_FAILED. flag is not used.
    static std::uint32_t ZovLoadFromFile(const char* path, bool flag);

private:
    friend struct ZovAppAccess;
    ZovClientCallback m_callback = nullptr;  // the registered client, null when none
    void* m_clientData = nullptr;
};

// ---------------------------------------------------------------------------
// Registration and version

/// Registers the one client: it receives LIPCODE_REGISTERED on this thread
/// before this returns, then every message. A null callback only returns the
/// library object. A second registration replaces the first.
ZOV_API CZovApp* RegisterZovClient(ZovClientCallback callback, void* clientData);

/// Gives callback and data to the parser only; returns the previous callback.
ZOV_API ZovClientCallback RegisterClient(ZovClientCallback callback, void* clientData);

/// CZovApp::InitialiseConnection on the library object.
ZOV_API std::uint32_t InitialiseConnection(ConnectionConfig* config);

/// The device that InitialiseConnection opens for config's port name
/// ("COM2" is /dev/ttyS1); empty when the name names none.
ZOV_API std::string ZovPortDevice(const ConnectionConfig& config);

/// 268 (0x010C): version 1.12. Two names, one operation.
ZOV_API std::uint32_t ZovGetVersion();
ZOV_API std::uint32_t GetDLLVersion();

/// Entry points of a component library. zov has no components: the class
/// is never available (0x80040111), it can always unload (0), and
/// registration does nothing (0).
ZOV_API std::int32_t DllGetClassObject(const void* classId, const void* interfaceId, void** object);
ZOV_API std::int32_t DllCanUnloadNow();
ZOV_API std::int32_t DllRegisterServer();

// ---------------------------------------------------------------------------
// Message builders. Each sends one message as one piece (Lipx sessions and
// recordings included) and returns LIPRES_OK, also when the link is closed
// and nothing was written. An int for a one-byte field sends its low byte.

ZOV_API std::uint32_t ClipConnect(int unused);                        // 01 "WIN32 ZOV.DLL" 00; installs the parser
ZOV_API std::uint32_t ClipDisconnect();                               // 02, then closes the link; returns 0
ZOV_API std::uint32_t ClipStartFragmentTrace();                       // 08
ZOV_API std::uint32_t ClipEndFragmentTrace();                         // 09
ZOV_API std::uint32_t ClipSetLineWidth(int width);                    // 0A width
ZOV_API std::uint32_t ClipClearScreen();                              // 10
ZOV_API std::uint32_t ClipAck();                                      // 11
ZOV_API std::uint32_t ClipNack();                                     // 15
ZOV_API std::uint32_t ClipHeader();                                   // 16 01 0C 21
ZOV_API std::uint32_t ClipTinyPoint(int x, int y, int colourIndex);   // 17 x y index
ZOV_API std::uint32_t ClipCoordPoint(int x, int y, COLORREF colour);  // 04 x16 y16 r g b
ZOV_API std::uint32_t ClipOK();                                       // 19
ZOV_API std::uint32_t ClipSetLayer(int layerMask);                    // 1A mask

/// 18, the 32-bit big-endian length length1 + length2, part1, part2. Only
/// the low 16 bits of length1 count. A null part is not sent but its length
/// is counted, so pass null only with a length of 0.
ZOV_API std::uint32_t ClipVariableData(unsigned int length1, const void* part1, std::uint32_t length2,
                                       const void* part2);

/// A CLIP_VARIABLE_DATA of kind LDFKIND_TEXT: 04, a, b, c, d (16-bit each),
/// then text and its zero byte.
ZOV_API std::uint32_t ClipStandardText(const char* text, int a, int b, int c, int d);

// ---------------------------------------------------------------------------
// Link control

/// Starts a sending session when a link is open: every message queues until
/// LipxStopSending. Non-zero when started, 0 without a link. The answer to a
/// credit query from the handheld is not queued: it goes out at once, ahead
/// of the rest of the burst; when the last piece sent ended inside a message,
/// the rest of that message goes first, so the answer never lands inside
/// one. Inside a recording (a redirect on this thread) the session
/// is the file's, open link or not: CLIP_START_FRAGMENT_TRACE, the messages
/// and CLIP_END_OF_SENDING go into the file, nothing reaches the link, and
/// the result is non-zero. Such a session ends with the recording at the
/// latest.
ZOV_API int LipxStartSending();

/// Ends the session: queues CLIP_END_OF_SENDING and, when send is true,
/// drains the queue in pieces no larger than the handheld's credit (giving up
/// after ZovTimings::fruitlessWaitLimit waits without credit). A drain that
/// gives up still sends the rest of the message its last piece began, past
/// the credit and ahead of anything sent later, and drops only the messages
/// not yet begun: the handheld never receives a cut message. With send false
/// the whole burst is discarded. Always true.
ZOV_API bool LipxStopSending(bool send);

/// With second false, the calling thread's messages go into target (a
/// CFile*) until cancelled; null cancels. The second slot is only stored.
ZOV_API int LipxSetRedirect(void* target, bool second);
ZOV_API int LipxCancelRedirect(bool second);

/// Closes the link; LIPRES_OK.
ZOV_API std::uint32_t LipxDeregister();

/// Replays file from its position to its end through a parser of its own
/// into the registered client, on this thread; a flush from the client
/// (SlipFlushBuffers) ends it, the rest of the file unread. flag is not used.
/// A message cut off by the end of the file is dropped without an error to
/// the client; true says that one was (the file stopped short).
ZOV_API bool LipxLoadFile(CFile* file, int flag);

/// Drops every received byte not yet delivered (called from the callback:
/// the rest of the pass too, and during a replay the replay's bytes, which
/// ends the replay) and purges the port's receive queue; what is being sent
/// is left alone. Returns 0.
ZOV_API int SlipFlushBuffers();
