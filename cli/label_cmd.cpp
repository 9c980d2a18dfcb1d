#include "cli/label_cmd.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "cli/batch.hpp"
#include "cli/csv.hpp"
#include "cli/link.hpp"
#include "cli/template_file.hpp"
#include "log/log.hpp"

namespace inkless::cli {

namespace {

// out.png for one label; out-001.png, out-002.png ... for a batch.
std::string numbered(const std::string& output, std::size_t n, std::size_t count) {
    if (count == 1) return output;
    const std::filesystem::path path(output);
    std::string number = std::to_string(n);
    // The test keeps the unsigned subtraction from wrapping for numbers of four digits: 7 becomes
    // 007, while 1000 stays as it is.
    number.insert(0, number.size() < 3 ? 3 - number.size() : 0, '0');
    return (path.parent_path() / (path.stem().string() + "-" + number + path.extension().string()))
        .string();
}

// The label's design: a template file with the command line's settings over its own, or the
// command line's fields, read as a template when values fill them (a CSV file's, --set's).
// Absent for a label made as the command line gives it, whose braces are its own.
std::optional<LabelTemplate> design_of(const LabelOptions& options) {
    if (options.template_file) {
        LabelTemplate design = read_template_file(*options.template_file);
        try {
            for (const auto& [name, value] : options.settings) {
                add_label_field(design.request, name, value);
            }
        } catch (const LabelRequestError& e) {
            throw UsageError(e.what());
        }
        if (options.csv && design.request.count > 1) {
            throw UsageError(*options.template_file +
                             ": its count numbers labels of its own; with --csv each row is a "
                             "label, numbered from --start");
        }
        return design;
    }
    if (!options.csv && options.values.empty()) return std::nullopt;
    try {
        return label_template_of(options.request);
    } catch (const LabelRequestError& e) {
        throw UsageError(e.what());
    }
}

std::string listed(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
    return out;
}

// Every placeholder has a value for every row, and every --set fills one: said once, up front.
void check_values(const LabelTemplate& design, const LabelOptions& options,
                  const std::optional<CsvTable>& table) {
    for (const auto& [name, value] : options.values) {
        if (std::ranges::find(design.placeholders, name) == design.placeholders.end()) {
            throw UsageError("--set " + name + ": the label has no placeholder {" + name + "}" +
                             (design.placeholders.empty()
                                  ? std::string()
                                  : " (its placeholders: " + listed(design.placeholders) + ")"));
        }
    }
    for (const auto& name : design.placeholders) {
        if (std::ranges::find(options.values, name, &std::pair<std::string, std::string>::first) !=
            options.values.end()) {
            continue;
        }
        if (!table) {
            throw UsageError("no value for {" + name + "}: give one with --set " + name +
                             "=VALUE, or a --csv file with a column " + name);
        }
        if (std::ranges::find(table->header, name) == table->header.end()) {
            throw UsageError("no value for {" + name + "}: " + *options.csv +
                             ", line 1, has no column \"" + name + "\" (its columns: " +
                             listed(table->header) + "), nor is there a --set " + name + "=VALUE");
        }
    }
}

}  // namespace

void label_cmd(const LabelOptions& options) {
    log::configure(options.link.verbose);
    // The parser admits only the models' names.
    const Model model = find_model(options.link.model).value();

    const std::optional<LabelTemplate> design = design_of(options);
    const LabelRequest& request = design ? design->request : options.request;
    // Each picture is read once, however many labels show it: a template holds its file's
    // bytes, the command line names a file.
    std::map<std::string, Image> pictures;
    for (const auto& element : request.elements) {
        if (element.kind == LabelRequest::Kind::image && !pictures.contains(element.value)) {
            pictures.emplace(element.value,
                             options.template_file
                                 ? template_picture(element.value, *options.template_file)
                                 : Image::load(element.value));
        }
    }
    const LabelPictureSource picture = [&](const std::string& key) { return pictures.at(key); };
    const Label blank = default_label(model);

    std::optional<CsvTable> table;
    if (options.csv) table = read_csv(*options.csv);
    if (design) check_values(*design, options, table);
    // --set over a row's column: a value given for the whole batch.
    const auto values = [&](std::size_t row) -> LabelValues {
        return [&, row](std::string_view name) -> std::optional<std::string> {
            for (auto at = options.values.rbegin(); at != options.values.rend(); ++at) {
                if (at->first == name) return at->second;
            }
            if (!table) return std::nullopt;
            const auto column = std::ranges::find(table->header, name);
            if (column == table->header.end()) return std::nullopt;
            return table->rows[row][static_cast<std::size_t>(column - table->header.begin())];
        };
    };

    Batch batch;
    const std::string date = today_iso();
    // Label `i` of the batch: numbered `n`, its placeholders from row `row`.
    const auto make = [&](long n, std::size_t row) {
        const auto numbered = [&](const std::string& text) {
            return fill_numbering(text, n, date);
        };
        if (!design) return render_label(model, label_of(request, blank, picture, numbered));
        return render_label(
            model, label_of(fill_label_template(*design, values(row)), blank, picture, numbered));
    };
    if (table) {
        batch.count = table->rows.size();
        // {n} is the row's number, counted from --start.
        batch.make = [&](std::size_t i) { return make(request.start + static_cast<long>(i), i); };
        batch.name = [&](std::size_t i) { return "line " + std::to_string(table->lines[i]); };
    } else {
        // --count numbered labels, made one at a time as a batch's rows are.
        batch.count = static_cast<std::size_t>(request.count);
        batch.make = [&](std::size_t i) { return make(request.start + static_cast<long>(i), 0); };
        batch.name = [&](std::size_t i) {
            return batch.count == 1
                       ? std::string()
                       : "label " + std::to_string(request.start + static_cast<long>(i));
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
            for (int copy = 0; copy < request.copies; ++copy) printer->print_image(label, settings);
        });
    };
    run_batch(batch, options.keep_going);
}

}  // namespace inkless::cli
