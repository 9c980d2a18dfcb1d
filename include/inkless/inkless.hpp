// inkless: print raster images on Niimbot label printers (b1, b18, b21, d11, d110) and query them.
//
// A program opens a link (SerialTransport, BluetoothTransport, or its own BaseTransport), hands
// it to a PrinterClient and calls its operations. Every call blocks until its exchange with the
// printer ends. A client and its link serve one thread, one call at a time; separate clients on
// separate links may run in separate threads.
//
// Errors are exceptions. The library's own kinds all derive from inkless::Error (below).
// Failures of the platform (a device that cannot be opened, a read or write that fails, a
// connection refused) are std::system_error carrying the system's error code and message.
//
// Some names keep the spelling of the printer protocol's long-standing vocabulary on purpose:
// InfoEnum and its members, the HeartbeatInfo fields (closingstate, powerlevel, ...), the
// "_log_buffer" function named in traffic log lines, and the client's internal "_transceive"
// exchange. Log readers and existing scripts match these names; do not rename them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "inkless/version.hpp"

#define INKLESS_API __attribute__((visibility("default")))
#define INKLESS_LOCAL __attribute__((visibility("hidden")))

namespace inkless {

namespace detail {
struct Access;  // the library's own way into the classes below
}

using Bytes = std::vector<std::uint8_t>;

// ---- Errors --------------------------------------------------------------------------------
//
//   Error
//   ├── ArgumentError        an argument outside what an operation accepts; nothing was sent
//   ├── PortDetectionError   serial auto-detection found no port, or more than one
//   ├── ImageError           an image file could not be read or is no image inkless prints
//   ├── LabelError           a label cannot be made as asked
//   │   └── LabelRequestError  a field of a label request is out of its bounds or unreadable
//   ├── PrintStopped         a print job was stopped on request
//   ├── RefusalError         the printer answered, and said no
//   │   ├── ErrorReply
//   │   └── UnsupportedReply
//   └── CommunicationError   the printer's answer did not come, or made no sense
//       ├── FrameError
//       ├── NoReply
//       └── ReplyFormatError

class INKLESS_API Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    ~Error() override;
};

class INKLESS_API ArgumentError : public Error {
  public:
    using Error::Error;
    ~ArgumentError() override;
};

// The message is "No serial ports detected", or "Too many serial ports, please select specific
// one:" followed by one line per port ("- DEVICE : DESCRIPTION [HWID]").
class INKLESS_API PortDetectionError : public Error {
  public:
    using Error::Error;
    ~PortDetectionError() override;
};

// The message names the file and gives the reason (often the image library's own words).
class INKLESS_API ImageError : public Error {
  public:
    using Error::Error;
    ~ImageError() override;
};

// A label cannot be made as asked: a size the model cannot print, text that cannot fit at a
// readable size, data its code cannot hold, a code that does not read back, an unknown font or
// code. The message says what to change.
class INKLESS_API LabelError : public Error {
  public:
    using Error::Error;
    ~LabelError() override;
};

// A field of a label request cannot be taken as given. `too_large()` when it passes one of the
// request's bounds (a server answers 413 to that, 400 to the rest).
class INKLESS_API LabelRequestError : public LabelError {
  public:
    LabelRequestError(const std::string& message, bool too_large);
    ~LabelRequestError() override;
    bool too_large() const { return _too_large; }

  private:
    bool _too_large;
};

// print_image was asked to stop (by its stop token) and stopped between two steps of the job.
class INKLESS_API PrintStopped : public Error {
  public:
    PrintStopped();
    ~PrintStopped() override;
};

class INKLESS_API RefusalError : public Error {
  public:
    using Error::Error;
    ~RefusalError() override;
};

// The printer answered a request with an error frame (no labels, lid open, wrong model...).
class INKLESS_API ErrorReply : public RefusalError {
  public:
    ErrorReply();
    ~ErrorReply() override;
};

// The printer answered that it does not know the request.
class INKLESS_API UnsupportedReply : public RefusalError {
  public:
    UnsupportedReply();
    ~UnsupportedReply() override;
};

class INKLESS_API CommunicationError : public Error {
  public:
    using Error::Error;
    ~CommunicationError() override;
};

// Bytes arrived that are no valid frame (header, trailer, checksum or size). The client cannot
// recover from this: the bad bytes stay at the head of its receive buffer and every later
// request fails the same way. Close the link and open a new one with a new client.
class INKLESS_API FrameError : public CommunicationError {
  public:
    FrameError();
    ~FrameError() override;
};

// An operation that needs the reply's data got no reply within the retry window.
class INKLESS_API NoReply : public CommunicationError {
  public:
    NoReply();
    ~NoReply() override;
};

// A reply's data do not fit the layout read, or a text in it is not valid UTF-8.
class INKLESS_API ReplyFormatError : public CommunicationError {
  public:
    using CommunicationError::CommunicationError;
    ~ReplyFormatError() override;
};

// ---- Links ---------------------------------------------------------------------------------

// A byte link to one printer. A program may implement its own (a network bridge, a test
// double); the client needs only these two operations, and calls them from one thread.
//
// read(length): returns 0 to `length` bytes, whatever arrived. It must return within a bounded
//   time even when nothing arrives (returning no bytes); the client depends on that to give up
//   on a silent printer. For each request the client writes the request frame once and then
//   calls read(1024) up to six times, pausing 0.1 s after each read that brought no reply, so a
//   request waits about six read times plus 0.6 s before it counts as unanswered (with
//   PrinterClient::Exchange::whole_replies, a read that leaves a frame begun is followed at once
//   by more, each of which must bring bytes). Bytes that belong to later frames may be returned
//   early; the client keeps them for the next request.
// write(data): hands over exactly one whole frame. It returns only when every byte has been
//   accepted by the link (returning data.size()), or raises; a frame written in part corrupts
//   the stream. It may block while the link is busy, but not without limit.
// Both raise std::system_error (or an error of the program's own) when the link fails.
//
// The built-in links: SerialTransport::read waits until `length` bytes arrived or 0.5 s from
// the call have passed, whichever is first (or, made with ReadMode::as_arrived, returns the
// first bytes that arrive); BluetoothTransport::read returns the first bytes that arrive, or
// nothing after 0.5 s.
class INKLESS_API BaseTransport {
  public:
    BaseTransport() = default;
    BaseTransport(const BaseTransport&) = delete;
    BaseTransport& operator=(const BaseTransport&) = delete;
    virtual ~BaseTransport();

    virtual Bytes read(std::size_t length) = 0;
    virtual std::size_t write(std::span<const std::uint8_t> data) = 0;
};

// A serial port present on the machine, as the system's device manager knows it.
struct SerialPortInfo {
    std::string device;       // device node, "/dev/ttyACM0"
    std::string description;  // the USB product name, else the device's name
    std::string hwid;         // "USB VID:PID=1a86:7523 SER=... LOCATION=1-1.2:1.0", else the bus
};

// The hardware serial ports present, in the device manager's order: the ones SerialTransport's
// auto-detection chooses from. Consoles, pseudo-terminals and empty 8250 slots are left out.
INKLESS_API std::vector<SerialPortInfo> list_serial_ports();

// A USB serial port at 115200 8N1, raw, no flow control, DTR and RTS raised, pending input
// discarded. `port` is a device path, or "auto" for the one serial port present
// (PortDetectionError when there is none or more than one). The port is locked for this
// process: a second opener gets std::system_error "port ... is in use by another process". The
// terminal the program itself runs in is refused (ArgumentError). Closing the link gives the
// device back with the line settings it had, and discards what was written but has not left
// the line yet (closing never waits for it).
//
// A write that makes no progress for 5 s raises std::system_error (ETIMEDOUT, "printer stopped
// accepting data on port ..."); a hang-up raises EIO "port ... hung up", on the read after the
// one that returned the last bytes.
class INKLESS_API SerialTransport : public BaseTransport {
  public:
    // What one read(length) waits for. Either way a read that receives nothing returns no bytes
    // 0.5 s after the call began, so a request to a silent printer is still given up after about
    // 3.6 s (six reads and six 0.1 s pauses).
    enum class ReadMode {
        // Until `length` bytes have arrived, or the 0.5 s have passed. A reply is far shorter
        // than the 1024 bytes the client asks for, so every request costs the full 0.5 s, and
        // end-of-print polls follow each other every 0.6 s: the printer's own pace, as the
        // command keeps it.
        wait_for_length,
        // Returns as soon as bytes have arrived, with what has arrived (up to `length`): a
        // request costs the time its reply takes, and end-of-print polls follow each other every
        // 0.1 s plus the reply's time. A reply that arrives in pieces is gathered over the
        // client's next reads: at once with PrinterClient::Exchange::whole_replies, else each
        // piece costing one of its six attempts and a 0.1 s pause.
        as_arrived,
    };

    explicit SerialTransport(const std::string& port = "auto",
                             ReadMode read_mode = ReadMode::wait_for_length);
    ~SerialTransport() override;

    // The device this link has open: the one given, or the one auto-detection chose.
    const std::string& port() const;

    Bytes read(std::size_t length) override;
    std::size_t write(std::span<const std::uint8_t> data) override;

  private:
    friend struct detail::Access;
    struct INKLESS_LOCAL Impl;
    std::unique_ptr<Impl> _impl;
};

// A Bluetooth RFCOMM connection on channel 1 to a paired printer. A write that makes no progress
// for 5 s raises std::system_error (ETIMEDOUT, "printer stopped accepting data over Bluetooth").
class INKLESS_API BluetoothTransport : public BaseTransport {
  public:
    // `address` as six colon-separated pairs of hexadecimal digits, "01:23:45:67:89:AB" (either
    // case); anything else is an ArgumentError before any socket is made.
    explicit BluetoothTransport(const std::string& address);
    ~BluetoothTransport() override;

    // Whether `text` is a device address in the form above.
    static bool is_address(std::string_view text);

    Bytes read(std::size_t length) override;
    std::size_t write(std::span<const std::uint8_t> data) override;

  private:
    friend struct detail::Access;
    struct INKLESS_LOCAL Impl;
    INKLESS_LOCAL explicit BluetoothTransport(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

// ---- Printer models ------------------------------------------------------------------------

// A label's size in millimetres, across the printhead and along the roll.
struct LabelSize {
    int width_mm;
    int length_mm;
    bool operator==(const LabelSize&) const = default;
};

struct Model {
    std::string_view name;   // lower case, as a user names it: "b21"
    std::string_view shown;  // as messages name it: "B21"
    int printhead_width;     // dots across the printhead: the widest image it prints
    int max_density;         // the highest print density it takes
    int dpi;                 // dots per inch, across the printhead and along the label
    std::span<const LabelSize> label_sizes;  // the common rolls for its printhead, the most
                                             // common first
    LabelSize largest_label;  // the widest roll it takes and the longest label it feeds
};

// Every model inkless knows, in name order.
INKLESS_API std::span<const Model> models();

// The model called `name`, in any case; absent when there is none.
INKLESS_API std::optional<Model> find_model(std::string_view name);

// A print's settings held to a model's limits, checked once, when they are made: what its
// printers are sent. The commands and the printer application pass what the user asked.
class INKLESS_API PrintSettings {
  public:
    // `density` as `model`'s printers take it: above the model's highest it is lowered to that,
    // and lowered() says so as a user reads it ("D11 only supports density up to 3").
    // ArgumentError for a density outside 1 to 5.
    PrintSettings(const Model& model, int density);
    // The model's highest density, which needs no lowering.
    explicit PrintSettings(const Model& model);

    int density() const { return _density; }
    // What was changed on the way, as a line for the user; absent when nothing was.
    const std::optional<std::string>& lowered() const { return _lowered; }

  private:
    int _density;
    std::optional<std::string> _lowered;
};

// ---- Images --------------------------------------------------------------------------------

// A decoded raster image. Copies share the same pixels; no operation changes an image.
class INKLESS_API Image {
  public:
    // Loads a raster file, recognised from its content (PNG, JPEG, BMP, GIF, TIFF, WebP, HEIF,
    // AVIF). The first frame of a file with several; an orientation tag is not applied. The
    // pixels are decoded completely, so a damaged file fails here, and kept as the gray that a
    // label prints (BT.601, transparency over white). ImageError when the file cannot be read,
    // is in no such format, is damaged, or is larger than any label prints. A pipe is read into
    // memory (up to 256 MiB); other devices are refused.
    //
    // `check_size`, when given, is called with the width and height that the file declares,
    // before any pixel is decoded; whatever it raises refuses the file early (an image too wide
    // for the printer need not be decoded to be refused).
    using SizeCheck = std::function<void(int width, int height)>;
    static Image load(const std::string& path, const SizeCheck& check_size = {});

    // An image from 8-bit pixels in memory, rows top to bottom: `bands` is 1 (gray),
    // 2 (gray + alpha), 3 (RGB) or 4 (RGBA). ArgumentError when the sizes do not agree.
    static Image from_pixels(int width, int height, int bands, std::span<const std::uint8_t> bytes);

    int width() const;
    int height() const;

    // The image turned clockwise by 90, 180 or 270 degrees (0 gives the same image); another
    // angle is an ArgumentError.
    Image rotated(int degrees) const;

    // The area `width` x `height` whose top left pixel is (left, top); ArgumentError when it
    // does not lie within the image.
    Image cropped(int left, int top, int width, int height) const;

    // The image in black and white alone: each pixel whose gray (as printed) is below `level`
    // black, every other white, so that nothing is dithered (crisp text and barcodes).
    // ArgumentError when `level` is outside 0 to 256.
    Image thresholded(int level = 128) const;

    // Writes the image as a PNG file with `dpi` recorded as its resolution: 1 bit a pixel when
    // it holds only black and white, else 8-bit gray (RGB when it has colour). ImageError when
    // the file cannot be written.
    void write_png(const std::string& path, int dpi) const;

  private:
    friend struct detail::Access;
    struct INKLESS_LOCAL Impl;
    INKLESS_LOCAL explicit Image(std::shared_ptr<const Impl> impl);
    std::shared_ptr<const Impl> _impl;
};

// ---- Labels --------------------------------------------------------------------------------
//
// A label is composed as it is read: its width runs along the lines of its text, its height
// across them. Its elements stand in the order given, side by side (a row, each across the
// label's height) or stacked (a column, each across its width), with a margin of 1 mm around
// them and 2 mm between them. Codes and pictures take the room they need (codes with whole dots
// per module, at least 2 for a barcode, and their quiet zones; pictures scaled to their room);
// text takes the rest, at the largest size that fits unless one is given.

enum class TextAlign { left, center, right };

// Lines of text, drawn for a 1-bit printhead (no grey edges).
struct LabelText {
    std::vector<std::string> lines;  // UTF-8, one entry a line
    std::string font = "Sans";       // a font family fontconfig knows ("DejaVu Serif", "Sans")
    bool bold = false;
    TextAlign align = TextAlign::center;  // of the lines to one another and within their room
    double size_pt = 0;                   // the font's size; 0: the largest that fits
    bool invert = false;                  // white on black: its room is inked, the letters not
};

// A barcode or 2D code of the data.
struct LabelCode {
    std::string symbology;   // a name from code_symbologies(): "qr", "code128", "ean13", ...
    std::string data;        // UTF-8; GS1 data with its application identifiers in brackets
    bool show_data = false;  // a barcode's data under its bars (EAN and UPC always carry their
                             // digits there)
};

// A picture, scaled to the label's height (or its share of the width) and dithered.
struct LabelPicture {
    Image image;
};

using LabelElement = std::variant<LabelText, LabelCode, LabelPicture>;

// How a label's elements stand: side by side, stacked, or whichever of those gives the text the
// largest size with every code at its whole dots per module and quiet zones.
enum class LabelLayout { automatic, row, column };

struct Label {
    int width_mm = 0;   // as read
    int height_mm = 0;  // as read
    std::vector<LabelElement> elements;
    LabelLayout layout = LabelLayout::automatic;
    bool frame = false;  // a line round the label inside its margin, the elements inside it
};

// Adds `line` to the label: as the next line of the text block the label ends with, or else
// as a new block in the font, weight and alignment of `style` (its lines are not used). So
// lines added one after another make one block, and a code or picture between them starts a
// new one.
INKLESS_API void add_text_line(Label& label, std::string line, const LabelText& style);

// A code inkless draws and reads back.
struct Symbology {
    std::string_view name;   // as a user names it: "ean13"
    std::string_view shown;  // as messages name it: "EAN-13"
    std::string_view takes;  // what data it holds, for messages: "12 digits, or 13 with ..."
};

// Every symbology render_label draws, in name order.
INKLESS_API std::span<const Symbology> code_symbologies();

// The font families a label's text may name, as fontconfig names them: the generic Sans, Serif
// and Monospace first, then the installed families in name order.
INKLESS_API std::vector<std::string> label_fonts();

// The size of the label a model prints by default, as read: its most common roll, with its
// longer side along the lines (a d11's 12 x 40 mm roll gives 40 x 12).
INKLESS_API Label default_label(const Model& model);

// The label as `model` prints it, dot for dot: black and white only, as wide as the printer's
// row (at most its printhead) and as long as the label, ready for print_image (which prints it
// unchanged). A label whose width does not fit across the printhead is turned a quarter
// clockwise, so that its lines run along the feed. Every code is read back from the finished
// dots and must give its data. LabelError when the label cannot be made (the message says
// what to change); ImageError for a picture that cannot be used.
INKLESS_API Image render_label(const Model& model, const Label& label);

// ---- Label requests ------------------------------------------------------------------------
//
// A label as a person asks for it, field by field: inkless-label's options and the printer
// application's page and endpoint give the same named fields, read here alone. Fields come from
// users and clients, so each is checked against its bounds as it is added.

// The bounds of one request.
inline constexpr std::size_t kMaxLabelTextBytes = 2000;  // all its lines together
inline constexpr std::size_t kMaxLabelLines = 20;
inline constexpr std::size_t kMaxLabelCodeBytes = 3000;  // more than any code a label holds
inline constexpr std::size_t kMaxLabelElements = 8;      // text blocks, codes and pictures
inline constexpr int kMaxLabelCopies = 100;
inline constexpr int kMaxLabelCount = 1000;          // numbered labels of one request
inline constexpr long kMaxLabelStart = 999'999'999;  // the first number
inline constexpr double kMaxLabelFontSize = 200;     // points

struct LabelRequest {
    enum class Kind { text, qr, barcode, image };
    // One element, in the order given: consecutive text lines make one block of text.
    struct Element {
        using Kind = LabelRequest::Kind;
        Kind kind;
        std::string value;      // a line of text, a code's data, a picture as its front end names
                                // it (a path, a file's bytes)
        std::string symbology;  // of a barcode
    };
    std::vector<Element> elements;
    std::optional<std::string> size;  // "WxH" in mm as read, checked; absent: the roll's own
    std::string font = "Sans";
    bool bold = false;
    TextAlign align = TextAlign::center;
    bool code_text = false;  // each barcode's data under its bars
    bool frame = false;
    bool invert = false;   // its texts white on black
    double font_size = 0;  // points; 0: the largest that fits
    LabelLayout layout = LabelLayout::automatic;
    int copies = 1;
    int count = 1;  // labels, numbered from `start`: {n} in a text or data is the number
    long start = 1;
};

// Adds the field `name` of `value` to the request: text (one line, or several separated by LF
// or CR LF), qr, barcode (TYPE:DATA), image, size (WxH), copies, count, start, font,
// font_size (points), layout (auto, row, column), align (left, center, right), and bold,
// code_text, frame and invert (on, true, yes, 1 for yes). An empty text, code, picture or size is
// left out. False when `name` is no field of a label (the request is unchanged); LabelRequestError
// when the value cannot be taken or passes a bound.
INKLESS_API bool add_label_field(LabelRequest& request, std::string_view name, std::string value);

// The label size "WxH" (mm, as read: 1 to 4 digits a side, x or X between), as a label without
// elements; LabelRequestError when `text` is no such size.
INKLESS_API Label read_label_size(std::string_view text);

// A request's texts and codes as given, or changed by the front end (a CSV row's values).
using LabelFill = std::function<std::string(const std::string&)>;
// A request's picture, from its element's value.
using LabelPictureSource = std::function<Image(const std::string& value)>;

// The label the request asks for: of the request's size, or else of `blank`'s; its elements in
// the order given, each text and code data passed through `fill` when given, each picture from
// `picture`. LabelError when the request has no element; what `fill` or `picture` raise.
INKLESS_API Label label_of(const LabelRequest& request, const Label& blank,
                           const LabelPictureSource& picture, const LabelFill& fill = {});

// A text or code's data with its numbering filled in: {n} the label's number, {n:05} the
// same zero-padded to 5 digits (1 to 9), {date} `date`; {{ and }} give a brace. Anything else
// is left as it is. It is the last of the placeholder rule's steps (fill_label_template is the
// first), so that a brace a template's value brought in stays a brace.
INKLESS_API std::string fill_numbering(const std::string& text, long n, const std::string& date);

// Today's date where the program runs, as ISO 8601 writes it: "2027-01-04".
INKLESS_API std::string today_iso();

// The request's labels: `count` of them, numbered from `start`, each as label_of makes it with
// its numbering filled in before `fill`.
INKLESS_API std::vector<Label> labels_of(const LabelRequest& request, const Label& blank,
                                         const LabelPictureSource& picture,
                                         const LabelFill& fill = {});

// ---- Label requests as JSON, and templates ------------------------------------------------
//
// A JSON label request is an object of a request's fields: {"text": ["Box 17", "Shelf 2"],
// "qr": "https://example.org/box/17", "size": "50x30", "copies": 2}. Each field is a string, a
// number or true/false (read as its text), and text, qr and barcode may give an array of them,
// one line or code each; image is the picture file's bytes in base64.
//
// A template is a JSON label request in which {name} placeholders stand in any text or code
// data, filled by name for each label. The one placeholder rule, wherever a label's texts are
// filled:
//   {name}        a value by name: a letter or _, then up to 63 letters, digits, _, . or -
//   {n} {n:05}    the label's number (zero-padded to 1 to 9 digits); {date} today's date: the
//                 numbering's, filled by labels_of (fill_numbering), never a value's name
//   {{ and }}     a brace
// In a template any other { is refused, so that a mistyped placeholder is not printed as it is.

// The largest picture a JSON request holds, decoded.
inline constexpr std::size_t kMaxLabelImageBytes = 8 << 20;
// A template is a design and its logo at most: its texts and codes are bounded as any
// request's (a few kilobytes), the rest is a picture. Kept small so that a server's store of
// them stays small and every fill reads one quickly.
inline constexpr std::size_t kMaxLabelTemplateBytes = 1 << 20;
inline constexpr std::size_t kMaxPlaceholderName = 64;
inline constexpr std::size_t kMaxPlaceholders = 64;  // names in one template

// Reads the JSON label request `json`, calling `field` with each of its fields in the order
// given: its name and its value as text (an array's items one call each; image decoded from
// base64). `what` names the document in messages ("the JSON body"). LabelRequestError when the
// text is no JSON, no object, nests deeper than a request's fields, holds a value of the wrong
// kind, or an image larger than kMaxLabelImageBytes (too large); what `field` raises.
using LabelJsonField = std::function<void(const std::string& name, std::string value)>;
INKLESS_API void read_label_json(std::string_view json, std::string_view what,
                                 const LabelJsonField& field);

// A request whose texts and codes hold {name} placeholders, and those names in the order of
// their first use.
struct LabelTemplate {
    LabelRequest request;
    std::vector<std::string> placeholders;
};

// The template in `json`: a JSON label request (above) of kMaxLabelTemplateBytes at most.
// LabelRequestError when it cannot be read, names a field a label does not have, holds a value
// add_label_field refuses or a { that opens no placeholder, or passes a bound (too large).
INKLESS_API LabelTemplate read_label_template(std::string_view json);

// `request` (a request made field by field, as inkless-label's options make one) read as a
// template: its placeholders named, LabelRequestError for a { that opens none.
INKLESS_API LabelTemplate label_template_of(LabelRequest request);

// A placeholder's value by its name; absent when there is none.
using LabelValues = std::function<std::optional<std::string>(std::string_view name)>;

// The template's request with each placeholder replaced by its value (the value's own braces
// kept as braces; the numbering left for labels_of). LabelRequestError naming the first
// placeholder without a value ("no value for {product}"), or when a filled text or code passes
// its bound (too large).
INKLESS_API LabelRequest fill_label_template(const LabelTemplate& label_template,
                                             const LabelValues& values);

// ---- Query results -------------------------------------------------------------------------

// Keys of device information, and what get_info gives for each (absent: no reply):
//   DENSITY, PRINTSPEED, LABELTYPE, LANGUAGETYPE, AUTOSHUTDOWNTIME, DEVICETYPE, BATTERY:
//                   std::uint64_t, the reply's data read as one unsigned big-endian number
//   SOFTVERSION, HARDVERSION:  double, that number / 100 (0x0200 gives 5.12)
//   DEVICESERIAL:   std::string, the data as lower-case hex digits ("120aff")
// Any other key from 0 to 255 gives its number as std::uint64_t.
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

using InfoValue = std::optional<std::variant<std::string, double, std::uint64_t>>;

// The label roll's RFID tag.
struct RfidInfo {
    std::string uuid;            // the tag's 8-byte id as lower-case hex
    std::string barcode;         // the roll's barcode text
    std::string serial;          // the roll's serial text
    std::uint16_t used_len = 0;  // labels (or length) used
    std::uint16_t total_len = 0;
    std::uint8_t type = 0;  // the label type the roll reports
    bool operator==(const RfidInfo&) const = default;
};

// The printer's raw state bytes, as its heartbeat carries them. The reply's length decides
// which fields it carries; the others are absent. The values are the printer's own and are
// passed on undecoded.
struct HeartbeatInfo {
    std::optional<std::uint8_t> closingstate;   // the lid
    std::optional<std::uint8_t> powerlevel;     // the battery
    std::optional<std::uint8_t> paperstate;     // the labels
    std::optional<std::uint8_t> rfidreadstate;  // the roll's tag
    bool operator==(const HeartbeatInfo&) const = default;
};

// Progress of the current print.
struct PrintStatus {
    std::uint16_t page = 0;      // pages printed so far
    std::uint8_t progress1 = 0;  // the printer's first progress value
    std::uint8_t progress2 = 0;  // the printer's second progress value
    bool operator==(const PrintStatus&) const = default;
};

// ---- The printer client --------------------------------------------------------------------

class INKLESS_API PrinterClient {
  public:
    // How the exchange gathers a reply from the link's reads.
    enum class Exchange {
        // Each read is one of a request's six attempts, and a read that brings no whole reply is
        // followed by the 0.1 s pause, even when it brought the reply's first bytes: the pace
        // the command keeps.
        paced,
        // A read that leaves a frame begun but not ended is followed at once by another, which
        // waits for the rest within the link's own read time; a reply the link hands over in
        // pieces costs no pause. Attempts and pauses are otherwise those of `paced`. For a link
        // whose reads return as soon as bytes arrive (SerialTransport's as_arrived, Bluetooth).
        whole_replies,
    };

    // Takes the link for the client's whole life; nothing is sent until the first operation.
    explicit PrinterClient(std::unique_ptr<BaseTransport> transport);
    PrinterClient(std::unique_ptr<BaseTransport> transport, Exchange exchange);
    PrinterClient(const PrinterClient&) = delete;
    PrinterClient& operator=(const PrinterClient&) = delete;
    ~PrinterClient();

    // The whole print job: density, label type 1, start of print and page, dimensions, one
    // raster row per image row, end of page, then the end of print until the printer
    // acknowledges it (asked again every 0.1 s, for as long as the printer says "not yet").
    // Dark pixels print as dots. The library's default density is 3 (the command's is 5).
    // ArgumentError, before anything is sent, for a density outside 1 to 5 or a side over
    // 65535 pixels; an image with no columns or wider than a row frame holds (1992 dots) fails
    // the same way at its first row. The client does not know the model: test the width
    // against Model::printhead_width first, and hold the density to the model through
    // PrintSettings (the overload below).
    void print_image(const Image& image, int density = 3);

    // The same job, stopped on request from another thread: `stop` is asked before each of the
    // set-up requests, before each row and before each repeated end of print, and a requested stop
    // raises PrintStopped there. The printer is left mid-job (its page unfinished); close the
    // link and open a new one before the next job. A request under way is not cut short (it
    // ends within its own retry window).
    void print_image(const Image& image, int density, std::stop_token stop);

    // The same job with settings already held to the printer's model.
    void print_image(const Image& image, const PrintSettings& settings, std::stop_token stop = {});

    // Single job requests; each returns the printer's yes-or-no answer.
    bool set_label_density(int n);  // 1 to 5
    bool set_label_type(int n);     // 1 to 3
    bool start_print();
    bool end_print();
    bool start_page_print();
    bool end_page_print();
    bool set_dimension(int w, int h);  // each 0 to 65535

    // Device queries. get_info gives absent when the printer did not answer.
    InfoValue get_info(int key);  // 0 to 255
    InfoValue get_info(InfoEnum key) { return get_info(static_cast<int>(key)); }
    std::optional<RfidInfo> get_rfid();  // absent when no tag is loaded
    HeartbeatInfo heartbeat();
    bool allow_print_clear();
    bool set_quantity(int n);  // 0 to 65535
    PrintStatus get_print_status();

  private:
    friend struct detail::Access;
    struct INKLESS_LOCAL Impl;
    std::unique_ptr<Impl> _impl;
};

// ---- The log -------------------------------------------------------------------------------
//
// The library writes a few lines: every frame sent and received at debug level (message
// "send: 55:55:..." or "recv: ...", function "_log_buffer"), and nothing else of its own. It is
// silent until a program asks for the lines.

enum class LogLevel { debug, info, warning, error, off };

struct LogRecord {
    LogLevel level;
    std::string_view unit;      // the source unit, "protocol.printer"
    std::string_view function;  // the function that wrote it
    int line;                   // its source line
    std::string_view message;
};

using LogHandler = std::function<void(const LogRecord&)>;

// Sends the library's lines at `threshold` and above to `handler`, called on the thread that
// wrote the line; an empty handler (or LogLevel::off) silences the library again. May be called
// at any time, before the first client exists; not while another thread uses a client.
INKLESS_API void set_log_handler(LogHandler handler, LogLevel threshold = LogLevel::info);

// The library's version, "MAJOR.MINOR.PATCH"; the header's is INKLESS_VERSION_STRING.
INKLESS_API const char* version() noexcept;

}  // namespace inkless
