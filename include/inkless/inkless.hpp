// inkless: print raster images on Niimbot label printers (b1, b18, b21, d11, d110) and query them.
//
// A program opens a link (SerialTransport or BluetoothTransport, or its own BaseTransport), hands
// it to a PrinterClient and calls its operations. Every call blocks until its exchange with the
// printer ends; one client serves one thread, one call at a time.
//
// Errors: the kinds below, all derived from inkless::Error. Failures of the platform (a device
// that cannot be opened, a read or write that fails, a connection refused) are std::system_error
// with the system's message; an image file that cannot be loaded is std::runtime_error with the
// image library's message.
//
// The library logs through spdlog's logger named "inkless", silent until the program configures
// it (spdlog::get("inkless")); traffic lines are written at debug level.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace inkless {

using Bytes = std::vector<std::uint8_t>;

// ---- Error kinds ---------------------------------------------------------------------------

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The print command's own checks failed (Bluetooth without an address, bad address, image too
// wide).
class UsageError : public Error {
  public:
    using Error::Error;
};

// Serial port auto-detection found no port or more than one.
class PortDetectionError : public Error {
  public:
    using Error::Error;
};

// A received frame failed validation (header, trailer, checksum or size).
class FrameError : public Error {
  public:
    FrameError() : Error("invalid frame received from printer") {}
};

// The printer answered with an error reply.
class ErrorReply : public Error {
  public:
    ErrorReply() : Error("printer reported an error") {}
};

// The printer answered that it does not support the request.
class UnsupportedReply : public Error {
  public:
    UnsupportedReply() : Error("printer does not support the request") {}
};

// An operation that needs the reply's data got no reply within the retry window.
class NoReply : public Error {
  public:
    NoReply() : Error("no reply from printer") {}
    using Error::Error;
};

// A reply's data do not fit the layout read.
class ReplyFormatError : public Error {
  public:
    using Error::Error;
};

// An argument outside what an operation accepts; nothing was sent.
class ArgumentError : public Error {
  public:
    using Error::Error;
};

// ---- Links ---------------------------------------------------------------------------------

// A byte link to one printer. read() returns 0 to `length` bytes, whatever the link delivered;
// write() hands over one whole frame and returns the number of bytes accepted.
class BaseTransport {
  public:
    BaseTransport() = default;
    BaseTransport(const BaseTransport&) = delete;
    BaseTransport& operator=(const BaseTransport&) = delete;
    virtual ~BaseTransport() = default;

    virtual Bytes read(std::size_t length) = 0;
    virtual std::size_t write(std::span<const std::uint8_t> data) = 0;
};

namespace detail {
// Owns one file descriptor and closes it on destruction.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : _fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : _fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int get() const noexcept { return _fd; }
    int release() noexcept {
        int fd = _fd;
        _fd = -1;
        return fd;
    }

  private:
    int _fd = -1;
};
}  // namespace detail

// A USB serial port at 115200 8N1, raw, no flow control. `port` is a device path, or "auto" to
// use the one serial port present (PortDetectionError when there is none or more than one).
// The port is locked for this process: a second opener fails with "in use". Each read waits at
// most 0.5 s from its start.
class SerialTransport : public BaseTransport {
  public:
    explicit SerialTransport(const std::string& port = "auto");

    Bytes read(std::size_t length) override;
    std::size_t write(std::span<const std::uint8_t> data) override;

  private:
    friend struct TransportTestAccess;
    static std::string _detect_port();

    detail::UniqueFd _serial;
};

// A Bluetooth RFCOMM connection on channel 1. `address` is six colon-separated pairs of
// hexadecimal digits (ArgumentError otherwise, before any socket is made). Each read waits at
// most 0.5 s and returns nothing on time-out or at the end of the connection.
class BluetoothTransport : public BaseTransport {
  public:
    explicit BluetoothTransport(const std::string& address);

    Bytes read(std::size_t length) override;
    std::size_t write(std::span<const std::uint8_t> data) override;

  private:
    friend struct TransportTestAccess;
    explicit BluetoothTransport(detail::UniqueFd connected);

    detail::UniqueFd _sock;
};

// ---- Images --------------------------------------------------------------------------------

// A decoded raster image. Copies share the same pixels; no operation changes an image.
class Image {
  public:
    // Loads a raster file, recognised from its content (PNG, JPEG, BMP, GIF, TIFF, WebP, HEIF,
    // AVIF). The first frame of a file with several; an orientation tag is not applied. The
    // pixels are decoded completely, so a damaged file fails here, and kept as the gray that a
    // label prints (BT.601, transparency over white).
    static Image load(const std::string& path);

    // An image from 8-bit pixels in memory, rows top to bottom: `bands` is 1 (gray),
    // 2 (gray + alpha), 3 (RGB) or 4 (RGBA). ArgumentError when the sizes do not agree.
    static Image from_pixels(int width, int height, int bands, std::span<const std::uint8_t> bytes);

    int width() const;
    int height() const;

    // The image turned clockwise by 90, 180 or 270 degrees (0 gives the same image); another
    // angle is an ArgumentError.
    Image rotated(int degrees) const;

    struct Impl;

  private:
    explicit Image(std::shared_ptr<const Impl> impl);
    friend struct ImageAccess;
    std::shared_ptr<const Impl> _impl;
};

// ---- Query results -------------------------------------------------------------------------

using InfoValue = std::optional<std::variant<std::string, double, std::uint64_t>>;

struct RfidInfo {
    std::string uuid;
    std::string barcode;
    std::string serial;
    std::uint16_t used_len = 0;
    std::uint16_t total_len = 0;
    std::uint8_t type = 0;
    bool operator==(const RfidInfo&) const = default;
};

struct HeartbeatInfo {
    std::optional<std::uint8_t> closingstate;
    std::optional<std::uint8_t> powerlevel;
    std::optional<std::uint8_t> paperstate;
    std::optional<std::uint8_t> rfidreadstate;
    bool operator==(const HeartbeatInfo&) const = default;
};

struct PrintStatus {
    std::uint16_t page = 0;
    std::uint8_t progress1 = 0;
    std::uint8_t progress2 = 0;
    bool operator==(const PrintStatus&) const = default;
};

// Keys of device information.
enum class InfoEnum : std::uint8_t {
    DENSITY = 1,
    PRINTSPEED = 2,
    LABELTYPE = 3,
    LANGUAGETYPE = 6,
    AUTOSHUTDOWNTIME = 7,
    DEVICETYPE = 8,
    SOFTVERSION = 9,
    BATTERY = 10,
    DEVICESERIAL = 11,
    HARDVERSION = 12,
};

// ---- The printer client --------------------------------------------------------------------

class NiimbotPacket;
class RasterFrames;
enum class RequestCodeEnum : std::uint8_t;

class PrinterClient {
  public:
    explicit PrinterClient(std::unique_ptr<BaseTransport> transport);
    PrinterClient(const PrinterClient&) = delete;
    PrinterClient& operator=(const PrinterClient&) = delete;
    ~PrinterClient();

    // The whole print job: density, label type 1, start of print and page, dimensions, one
    // raster row per image row, end of page, then the end of print until the printer
    // acknowledges it. Dark pixels print as dots.
    void print_image(const Image& image, int density = 3);

    // Single job requests; each returns the printer's yes-or-no answer.
    bool set_label_density(int n);  // 1 to 5
    bool set_label_type(int n);     // 1 to 3
    bool start_print();
    bool end_print();
    bool start_page_print();
    bool end_page_print();
    bool set_dimension(int w, int h);  // each 0 to 65535

    // Device queries. get_info gives absent when the printer did not answer.
    InfoValue get_info(int key);
    InfoValue get_info(InfoEnum key) { return get_info(static_cast<int>(key)); }
    std::optional<RfidInfo> get_rfid();  // absent when no tag is loaded
    HeartbeatInfo heartbeat();
    bool allow_print_clear();
    bool set_quantity(int n);  // 0 to 65535
    PrintStatus get_print_status();

  private:
    friend struct PrinterClientTestAccess;
    using Sleeper = std::function<void(std::chrono::milliseconds)>;

    std::vector<NiimbotPacket> _recv();
    void _send(const NiimbotPacket& packet);
    void _log_buffer(const std::string& prefix, std::span<const std::uint8_t> buff);
    std::optional<NiimbotPacket> _transceive(RequestCodeEnum reqcode,
                                             std::span<const std::uint8_t> data,
                                             int respoffset = 1);
    bool _request_flag(RequestCodeEnum reqcode, std::span<const std::uint8_t> data, int respoffset);
    RasterFrames _encode_image(const Image& image);
    static std::uint64_t _packet_to_int(const NiimbotPacket& x);

    std::unique_ptr<BaseTransport> _transport;
    Bytes _packetbuf;
    Sleeper _sleep;  // the pauses of the exchange and the job; replaceable in tests
};

}  // namespace inkless
