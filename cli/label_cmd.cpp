#include "cli/label_cmd.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include "cli/batch.hpp"
#include "cli/link.hpp"
#include "log/log.hpp"

namespace inkless::cli {

namespace {

// out.png for one label; out-001.png, out-002.png ... for a batch.
std::string numbered(const std::string& output, std::size_t n, std::size_t count) {
    if (count == 1) return output;
    const std::filesystem::path path(output);
    std::string number = std::to_string(n);
    number.insert(0, number.size() < 3 ? 3 - number.size() : 0, '0');
    return (path.parent_path() / (path.stem().string() + "-" + number + path.extension().string()))
        .string();
}

// The CSV file's rows; the reading stops once the file is past what a batch may hold.
CsvTable read_csv_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError(path + ": " + std::strerror(errno));
    std::string bytes;
    char chunk[65536];
    while (bytes.size() <= kMaxCsvBytes && (in.read(chunk, sizeof chunk) || in.gcount() > 0)) {
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) throw UsageError(path + ": could not be read");
    return read_csv(bytes, path);
}

}  // namespace

void label_cmd(const LabelOptions& options) {
    log::configure(options.link.verbose);
    // The parser admits only the models' names.
    const Model model = find_model(options.link.model).value();

    // Each picture is read once, however many labels show it.
    std::map<std::string, Image> pictures;
    for (const auto& element : options.request.elements) {
        if (element.kind == LabelRequest::Kind::image && !pictures.contains(element.value)) {
            pictures.emplace(element.value, Image::load(element.value));
        }
    }
    const LabelPictureSource picture = [&](const std::string& path) { return pictures.at(path); };
    const Label blank = default_label(model);

    Batch batch;
    std::optional<CsvTable> table;
    const std::string date = today_iso();
    if (options.csv) {
        table = read_csv_file(*options.csv);
        // A placeholder the file has no column for fails every row alike: said once, up front.
        // Only texts and codes are filled, after their numbering.
        for (const auto& element : options.request.elements) {
            if (element.kind == LabelRequest::Kind::image) continue;
            fill_columns(fill_numbering(element.value, options.request.start, date), *table, 0);
        }
        batch.count = table->rows.size();
        // {n} is the row's number, counted from --start.
        batch.make = [&](std::size_t i) {
            const long n = options.request.start + static_cast<long>(i);
            return render_label(
                model, label_of(options.request, blank, picture, [&](const std::string& text) {
                    return fill_columns(fill_numbering(text, n, date), *table, i);
                }));
        };
        batch.name = [&](std::size_t i) { return "line " + std::to_string(table->lines[i]); };
    } else {
        // --count numbered labels, made one at a time as a batch's rows are.
        batch.count = static_cast<std::size_t>(options.request.count);
        batch.make = [&](std::size_t i) {
            const long n = options.request.start + static_cast<long>(i);
            return render_label(
                model, label_of(options.request, blank, picture, [&](const std::string& text) {
                    return fill_numbering(text, n, date);
                }));
        };
        batch.name = [&](std::size_t i) {
            return batch.count == 1
                       ? std::string()
                       : "label " + std::to_string(options.request.start + static_cast<long>(i));
        };
    }

    if (options.output) {
        batch.use = [&](const Image& label, std::size_t i) {
            label.write_png(numbered(*options.output, i + 1, batch.count), model.dpi);
        };
        run_batch(batch, options.keep_going);
        return;
    }

    // Unless asked for, a label prints at its model's highest density, which needs no lowering.
    const PrintSettings settings =
        options.density ? PrintSettings(model, *options.density) : PrintSettings(model);
    if (settings.lowered()) INKLESS_WARNING("{}", *settings.lowered());
    // The link is opened only once the labels are known to be good, and read as the printer
    // application reads it: each reply taken as soon as it is whole.
    std::optional<PrinterClient> printer;
    std::string detected;
    batch.use = [&](const Image& label, std::size_t) {
        if (!printer) {
            printer.emplace(open_link(options.link.conn, options.link.addr, detected,
                                      SerialTransport::ReadMode::as_arrived),
                            PrinterClient::Exchange::whole_replies);
        }
        naming_the_port(detected, [&] {
            for (int copy = 0; copy < options.request.copies; ++copy)
                printer->print_image(label, settings);
        });
    };
    run_batch(batch, options.keep_going);
}

}  // namespace inkless::cli
