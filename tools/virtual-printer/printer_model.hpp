// The printer's side of the protocol: what it answers to each request, the pages it prints,
// and the faults it can be told to show.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "inkless/inkless.hpp"
#include "protocol/packet.hpp"
#include "tools/virtual-printer/page.hpp"

namespace inkless::virtual_printer {

struct Settings {
    int head_width = 384;                  // dots across the printhead
    int dpi = 203;                         // dots per inch
    std::map<int, Bytes> info;             // reply data by information key
    Bytes rfid;                            // reply data of the RFID request
    Bytes heartbeat;                       // reply data of the heartbeat
    Bytes print_status;                    // reply data of the print status
    std::set<int> silent;                  // request codes never answered
    std::set<int> error;                   // request codes answered with an error reply
    std::set<int> unsupported;             // request codes answered as not supported
    std::set<int> garbage_before;          // request codes whose reply follows noise
    int busy_polls = 0;                    // end-of-print answers of 00 before 01
    std::chrono::milliseconds delay{0};    // before every reply
    std::chrono::milliseconds split{-1};   // pause between a reply's two halves; <0: whole
    std::optional<int> hangup_after_rows;  // hang up after this many raster rows
    std::set<int> hangup_after;            // request codes answered, then the line hung up
    std::optional<int> stall_after_rows;   // stop reading the line after this many raster rows
};

// The default answers to the device queries.
Settings default_settings();

// What the printer does in answer to one frame.
struct Response {
    std::vector<Bytes> writes;  // each one write on the line, in order
    bool hang_up = false;       // close the line after the writes
    bool stall = false;         // read nothing more, keeping the line open
};

class PrinterModel {
  public:
    explicit PrinterModel(Settings settings) : _settings(std::move(settings)) {}

    Response on_frame(const NiimbotPacket& frame);

    // A page that the end of page has closed, for the caller to write out.
    std::optional<Page> take_finished_page();

    int jobs_done() const { return _jobs_done; }

    // The label roll run out (or loaded again): while it is out the heartbeat shows no paper and
    // a print is refused at its start, as the printer does with its cover open on an empty roll.
    void set_out_of_labels(bool out) { _out_of_labels = out; }
    const Settings& settings() const { return _settings; }

  private:
    Bytes answer_data(int code, const Bytes& request);

    Settings _settings;
    std::optional<Page> _page;
    std::optional<Page> _finished;
    int _busy_left = -1;
    int _rows_total = 0;
    int _jobs_done = 0;
    bool _out_of_labels = false;
};

// Request code by name ("END_PRINT") or number ("243", "0xF3"); nullopt when unknown.
std::optional<int> parse_request_code(const std::string& text);

}  // namespace inkless::virtual_printer
