// inkless-virtual-printer: a printer on a pseudo-terminal. It prints the terminal's path, then
// answers requests like a Niimbot printer and writes each printed page as a PNG.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vips/vips.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "cli/help.hpp"
#include "log/log.hpp"
#include "protocol/packet.hpp"
#include "tools/virtual-printer/line_pace.hpp"
#include "tools/virtual-printer/printer_model.hpp"
#include "tools/virtual-printer/trace.hpp"
#include "transport/system_error.hpp"
#include "transport/unique_fd.hpp"

namespace vp = inkless::virtual_printer;
using inkless::Bytes;
using inkless::detail::UniqueFd;

namespace {

// The handlers only store to a flag; serve reads it between polls and while stalled, so a stop
// never cuts a frame in half.
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }
// The roll as a test changes it while the printer serves: SIGUSR1 runs it out, SIGUSR2 loads it.
volatile std::sig_atomic_t g_out_of_labels = 0;
// One handler takes both signals, and the last one delivered wins. serve copies the flag into the
// printer once per pass, so frames cut from the same read all see the same roll state.
void on_roll_signal(int signal) { g_out_of_labels = signal == SIGUSR1 ? 1 : 0; }

using inkless::detail::fail;

struct Pty {
    UniqueFd master;
    UniqueFd own_slave;  // keeps the line up while no client has it open
    std::string path;
};

Pty open_pty() {
    Pty pty;
    pty.master = UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (pty.master.get() < 0) fail("posix_openpt");
    if (::grantpt(pty.master.get()) != 0 || ::unlockpt(pty.master.get()) != 0) fail("unlockpt");
    char name[128];
    if (::ptsname_r(pty.master.get(), name, sizeof name) != 0) fail("ptsname");
    pty.path = name;
    // Once the last slave descriptor closes, poll on the master reports POLLHUP, which serve takes
    // as the end. Holding one of our own lets clients come and go between jobs.
    pty.own_slave = UniqueFd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (pty.own_slave.get() < 0) fail("open " + pty.path);
    // Raw from the start, so nothing the printer sends is echoed back before a client opens it.
    termios tty{};
    if (::tcgetattr(pty.own_slave.get(), &tty) != 0) fail("tcgetattr");
    ::cfmakeraw(&tty);
    if (::tcsetattr(pty.own_slave.get(), TCSANOW, &tty) != 0) fail("tcsetattr");
    return pty;
}

// write may take fewer bytes than offered, so each round resumes at `sent`: with 3 of 7 bytes
// taken, the next call offers the last 4. A call interrupted before it sent anything is repeated.
void write_all(int fd, const Bytes& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("write");
        sent += static_cast<std::size_t>(n);
    }
}

// Cuts frames off the head of `buf`; bytes that cannot start a valid frame are skipped.
std::vector<inkless::NiimbotPacket> cut_frames(Bytes& buf) {
    // Frames come back in line order. What stays in `buf` is an unfinished tail that later reads
    // complete, so the caller must pass the same buffer each time.
    std::vector<inkless::NiimbotPacket> frames;
    std::size_t pos = 0;
    // pos moves by one byte or by a length already checked, so it never passes the end and the
    // unsigned difference cannot wrap.
    while (buf.size() - pos >= inkless::frame::kOverhead) {
        if (buf[pos] != inkless::frame::kHeaderByte ||
            buf[pos + 1] != inkless::frame::kHeaderByte) {
            ++pos;
            continue;
        }
        // The length byte counts only the data, so a frame with 4 data bytes spans kOverhead + 4.
        const std::size_t len =
            buf[pos + inkless::frame::kLengthOffset] + inkless::frame::kOverhead;
        if (buf.size() - pos < len) break;
        try {
            frames.push_back(inkless::NiimbotPacket::from_bytes(std::span(buf).subspan(pos, len)));
            pos += len;
        } catch (const inkless::FrameError&) {
            INKLESS_WARNING("dropping a byte that starts no valid frame");
            // Moving on by one byte, not by len, still finds a real frame that begins inside the
            // rejected stretch.
            ++pos;
        }
    }
    buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(pos));
    return frames;
}

// Duplicates fold into one entry. The ValidationError for an unknown code is a CLI::ParseError, so
// main reports it like any other bad option as long as the call stays inside its first try block.
std::set<int> parse_codes(const std::vector<std::string>& names) {
    std::set<int> codes;
    for (const auto& n : names) {
        auto code = vp::parse_request_code(n);
        if (!code) throw CLI::ValidationError("request code", "unknown request code " + n);
        codes.insert(*code);
    }
    return codes;
}

std::vector<std::string> model_names() {
    std::vector<std::string> names;
    for (const auto& m : inkless::models()) names.emplace_back(m.name);
    return names;
}

Bytes parse_hex(const std::string& text) {
    auto bytes = inkless::from_hex(text);
    if (!bytes) throw CLI::ValidationError("hex", "not pairs of hex digits: " + text);
    return *bytes;
}

struct Options {
    std::string model = "b21";
    std::string out_dir = ".";
    std::string trace_file;
    int jobs = 0;
    int baud = 0;  // 0: take bytes in as fast as they come
    bool verbose = false;
    vp::Settings settings = vp::default_settings();
};

int serve(const Options& options) {
    vp::PrinterModel printer(options.settings);
    std::filesystem::create_directories(options.out_dir);
    Pty pty = open_pty();
    std::optional<vp::Trace> trace;
    if (!options.trace_file.empty()) trace.emplace(options.trace_file);

    // endl flushes, so a program reading the path through a pipe gets it at once and can connect
    // while the rest is set up.
    std::cout << pty.path << std::endl;
    INKLESS_INFO("serving a {} printer on {}", options.model, pty.path);

    Bytes buf;
    int page_number = 0;
    std::ofstream summary(std::filesystem::path(options.out_dir) / "summary.txt", std::ios::app);
    auto& settings = printer.settings();

    std::optional<vp::LinePace> pace;
    if (options.baud > 0) pace.emplace(options.baud);

    while (!g_stop) {
        printer.set_out_of_labels(g_out_of_labels != 0);
        pollfd pfd{pty.master.get(), POLLIN, 0};
        // Bytes already waiting kept the line busy while we were away.
        int ready = ::poll(&pfd, 1, 0);
        const bool queued = ready > 0;
        // The time limit bounds how long a signal that lands just before poll can go unnoticed;
        // one that lands during poll gives EINTR and is seen at once.
        if (ready == 0) ready = ::poll(&pfd, 1, 100);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) fail("poll");
        if (ready == 0) continue;
        if (pfd.revents & POLLHUP) {
            // Only once our own end is closed: the last client has gone after the last job.
            break;
        }
        std::uint8_t chunk[4096];
        // At a line's pace, a little at a time: ten bits a byte (start, eight, stop).
        const std::size_t take = options.baud > 0 ? 64 : sizeof chunk;
        // With a pace set, 64 bytes are 640 bits, about 5.6 ms at 115200 baud, so the sleeps below
        // stay short. A full chunk of 4096 would hold back its first frame for some 356 ms.
        ssize_t n = ::read(pty.master.get(), chunk, take);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) fail("read");
        // The sleep comes before the bytes enter `buf`, so no frame is answered before the line
        // would have carried it.
        if (pace) {
            std::this_thread::sleep_until(
                pace->carried(static_cast<std::size_t>(n), vp::LinePace::Clock::now(), queued));
        }
        buf.insert(buf.end(), chunk, chunk + n);

        // Each frame's replies are written before the next frame is looked at. A hang-up or stall
        // returns from inside this loop, and frames cut after it are dropped unanswered.
        for (const auto& frame : cut_frames(buf)) {
            if (trace) trace->frame("in", frame.to_bytes());
            vp::Response response = printer.on_frame(frame);
            // One delay covers the whole response, noise included; a raster row has no reply and
            // is not delayed.
            if (!response.writes.empty() && settings.delay.count() > 0) {
                std::this_thread::sleep_for(settings.delay);
            }
            for (const auto& bytes : response.writes) {
                if (trace) trace->frame("out", bytes);
                // A split of 0 still makes two writes; only a negative value sends the bytes
                // whole. Seven bytes go out as 3 and then 4, and a single byte is not split.
                if (settings.split.count() >= 0 && bytes.size() > 1) {
                    const auto half = static_cast<std::ptrdiff_t>(bytes.size() / 2);
                    write_all(pty.master.get(), Bytes(bytes.begin(), bytes.begin() + half));
                    std::this_thread::sleep_for(settings.split);
                    write_all(pty.master.get(), Bytes(bytes.begin() + half, bytes.end()));
                } else {
                    write_all(pty.master.get(), bytes);
                }
            }
            // Asked after every frame, so a finished page is collected before another end of page
            // can replace it. The reply has already gone out, so a client may see its answer
            // before the file and the summary line exist.
            if (auto page = printer.take_finished_page()) {
                ++page_number;
                char name[32];
                std::snprintf(name, sizeof name, "page-%03d.png", page_number);
                const auto path = std::filesystem::path(options.out_dir) / name;
                const bool written = page->write_png(path.string(), printer.settings().dpi);
                const std::string line = std::string(name) + ": " + page->summary() +
                                         (page->sound() ? "" : " [DEFECTIVE]") +
                                         (written ? "" : " [EMPTY, no file]");
                INKLESS_INFO("{}", line);
                summary << line << std::endl;
            }
            // Tested before hang_up, so when one row reaches both limits the line stays open.
            if (response.stall) {
                INKLESS_INFO("no longer reading, as a printer that has jammed");
                while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return 0;
            }
            if (response.hang_up) {
                // Long enough for the client to read the last answer, as when a printer is
                // switched off right after it.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                INKLESS_INFO("hanging up, as a cable pulled out");
                return 0;
            }
            // Only our own slave goes: a client that still holds its end is served on, and may
            // even finish more jobs, until it closes and poll reports POLLHUP.
            if (options.jobs > 0 && printer.jobs_done() >= options.jobs) {
                // Let the client read the last reply before the line goes down.
                pty.own_slave = UniqueFd();
            }
        }
    }
    INKLESS_INFO("stopping after {} jobs", printer.jobs_done());
    return 0;
}

}  // namespace

// The answers to the device queries that the options above change, as --help lists them.
std::string default_answers() {
    // Built from the same defaults that Options starts with, so the help text follows any change
    // to them. Key 10, holding the byte 04, gives the line "--info 10=04".
    const vp::Settings defaults = vp::default_settings();
    std::string text = "Answers unless told otherwise (reply data, hex):\n";
    for (const auto& [key, data] : defaults.info) {
        text += "  --info " + std::to_string(key) + "=" + inkless::to_hex(data, "") + "\n";
    }
    text += "  --rfid " + inkless::to_hex(defaults.rfid, "") + "\n";
    text += "  --heartbeat " + inkless::to_hex(defaults.heartbeat, "") + "\n";
    text += "  --print-status " + inkless::to_hex(defaults.print_status, "") + "\n";
    return text;
}

int main(int argc, char** argv) {
    CLI::App app{"A Niimbot printer on a pseudo-terminal, for trying inkless without hardware"};
    app.name("inkless-virtual-printer");
    app.formatter(std::make_shared<inkless::cli::HelpFormatter>());
    Options o;
    std::vector<std::string> silent, error, unsupported, garbage, info;
    std::string rfid, heartbeat, status;
    bool no_rfid = false;
    // -1 marks an option as not given. The checks below refuse negative numbers from the user, so
    // it cannot be confused with a real value such as 0.
    int delay_ms = 0, split_ms = -1, hangup = -1, stall = -1;

    app.add_option("--model", o.model, "Printer model; sets the printhead width")
        ->transform(CLI::IsMember(model_names(), CLI::ignore_case))
        ->capture_default_str();
    app.add_option("--out", o.out_dir,
                   "Folder for page-001.png, page-002.png, ... and summary.txt (made if missing)")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->capture_default_str();
    app.add_option("--jobs", o.jobs, "Stop after this many print jobs (0: serve until a signal)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--trace", o.trace_file, "Write every frame in and out, with a time stamp");
    app.add_flag("-v,--verbose", o.verbose, "Log every frame");
    app.add_option("--info", info, "Reply data for an information key, KEY=HEX (e.g. 10=04)");
    app.add_option("--rfid", rfid, "Reply data of the RFID request, in hex");
    app.add_flag("--no-rfid", no_rfid, "Report that no RFID tag is loaded");
    app.add_option("--heartbeat", heartbeat, "Reply data of the heartbeat, in hex");
    app.add_option("--print-status", status, "Reply data of the print status, in hex");
    app.add_option("--silent", silent, "Never answer this request (name or code)");
    app.add_option("--error", error, "Answer this request with an error reply");
    app.add_option("--unsupported", unsupported, "Answer this request as not supported");
    app.add_option("--garbage-before", garbage, "Send bytes that are no frame before this reply");
    app.add_option("--busy", o.settings.busy_polls, "Answer the end of print with 00 this often")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--split-ms", split_ms, "Send every reply in two writes, this far apart")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--delay-ms", delay_ms, "Delay every reply")->check(CLI::NonNegativeNumber);
    std::vector<std::string> hangup_after;
    app.add_option("--hangup-after", hangup_after, "Answer this request, then hang up");
    app.add_option("--hangup-after-rows", hangup, "Hang up after this many raster rows")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--stall-after-rows", stall, "Stop reading after this many raster rows")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--baud", o.baud,
                   "Take bytes in no faster than a serial line at this speed (115200 for the "
                   "printers' own)")
        ->check(CLI::PositiveNumber);

    app.footer(default_answers() +
               "\nWhile it serves, SIGUSR1 runs its label roll out (a print is refused at its "
               "start, the heartbeat shows no paper) and SIGUSR2 loads it again.\n");

    // --help also arrives as a ParseError, which app.exit prints and turns into status 0. Other
    // exceptions, such as the one stoi throws for a key that is no number, give status 2.
    try {
        app.parse(argc, argv);
        auto& s = o.settings;
        s.silent = parse_codes(silent);
        s.error = parse_codes(error);
        s.unsupported = parse_codes(unsupported);
        s.garbage_before = parse_codes(garbage);
        s.hangup_after = parse_codes(hangup_after);
        for (const auto& kv : info) {
            auto eq = kv.find('=');
            if (eq == std::string::npos) throw CLI::ValidationError("--info", "expected KEY=HEX");
            // Base 0 reads the key as decimal, hex or octal, so 10=04 and 0x0A=04 set the same
            // entry. Keys not named keep their default, and a repeated key takes its last value.
            s.info[std::stoi(kv.substr(0, eq), nullptr, 0)] = parse_hex(kv.substr(eq + 1));
        }
        if (!rfid.empty()) s.rfid = parse_hex(rfid);
        // Comes after --rfid, so it wins when both are given.
        if (no_rfid) s.rfid = {0x00};
        if (!heartbeat.empty()) s.heartbeat = parse_hex(heartbeat);
        if (!status.empty()) s.print_status = parse_hex(status);
        s.delay = std::chrono::milliseconds(delay_ms);
        s.split = std::chrono::milliseconds(split_ms);
        if (hangup >= 0) s.hangup_after_rows = hangup;
        if (stall >= 0) s.stall_after_rows = stall;
        const inkless::Model model = inkless::find_model(o.model).value();
        s.head_width = model.printhead_width;
        s.dpi = model.dpi;
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    } catch (const std::exception& e) {
        std::cerr << "inkless-virtual-printer: " << e.what() << "\n";
        return 2;
    }

    inkless::log::configure(o.verbose);
    if (VIPS_INIT(argv[0]) != 0) {
        std::cerr << vips_error_buffer();
        return 1;
    }
    // The handlers are in place before serve prints the path, so a test that waits for the path
    // can send SIGUSR1 without its default action ending the process.
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    struct sigaction roll {};
    roll.sa_handler = on_roll_signal;
    ::sigaction(SIGUSR1, &roll, nullptr);
    ::sigaction(SIGUSR2, &roll, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return serve(o);
    } catch (const std::exception& e) {
        INKLESS_ERROR("{}", e.what());
        return 1;
    }
}
