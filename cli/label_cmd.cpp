#include "cli/label_cmd.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "cli/batch.hpp"
#include "cli/csv.hpp"
#include "cli/link.hpp"
#include "log/log.hpp"

namespace inkless::cli {

namespace {

TextAlign alignment(const std::string& name) {
    if (name == "left") return TextAlign::left;
    if (name == "right") return TextAlign::right;
    return TextAlign::center;
}

// The options' elements for one label: consecutive --text lines make one block of text.
// `fill` gives each text and code its final form (a CSV row's values).
template <class Fill>
Label label_from(const LabelOptions& options, Label size,
                 const std::map<std::string, Image>& pictures, Fill&& fill) {
    Label label = std::move(size);
    LabelText style;
    style.font = options.font;
    style.bold = options.bold;
    style.align = alignment(options.align);
    for (const auto& element : options.elements) {
        switch (element.kind) {
            case ElementOption::Kind::text:
                add_text_line(label, fill(element.value), style);
                break;
            case ElementOption::Kind::qr:
                label.elements.emplace_back(LabelCode{"qr", fill(element.value)});
                break;
            case ElementOption::Kind::barcode: {
                // The parser made sure of the colon.
                const auto colon = element.value.find(':');
                label.elements.emplace_back(LabelCode{element.value.substr(0, colon),
                                                      fill(element.value.substr(colon + 1))});
                break;
            }
            case ElementOption::Kind::image:
                label.elements.emplace_back(LabelPicture{pictures.at(element.value)});
                break;
        }
    }
    return label;
}

Label size_of(const Model& model, const std::optional<std::string>& size) {
    if (!size) return default_label(model);
    Label label;
    // The parser admits only digits, an x, and digits.
    const auto x = size->find_first_of("xX");
    label.width_mm = std::stoi(size->substr(0, x));
    label.height_mm = std::stoi(size->substr(x + 1));
    return label;
}

// out.png for one label; out-001.png, out-002.png ... for a batch.
std::string numbered(const std::string& output, std::size_t n, std::size_t count) {
    if (count == 1) return output;
    const std::filesystem::path path(output);
    std::string number = std::to_string(n);
    number.insert(0, number.size() < 3 ? 3 - number.size() : 0, '0');
    return (path.parent_path() / (path.stem().string() + "-" + number + path.extension().string()))
        .string();
}

}  // namespace

void label_cmd(const LabelOptions& options) {
    log::configure(options.link.verbose);
    // The parser admits only the models' names.
    const Model model = find_model(options.link.model).value();

    std::map<std::string, Image> pictures;
    for (const auto& element : options.elements) {
        if (element.kind == ElementOption::Kind::image && !pictures.contains(element.value)) {
            pictures.emplace(element.value, Image::load(element.value));
        }
    }
    const Label size = size_of(model, options.size);

    Batch batch;
    std::optional<CsvTable> table;
    if (options.csv) {
        table = read_csv(*options.csv);
        // A placeholder the file has no column for fails every row alike: said once, up front.
        for (const auto& element : options.elements) {
            fill_placeholders(element.value, *table, table->rows.front(), *options.csv);
        }
        batch.count = table->rows.size();
        batch.make = [&](std::size_t i) {
            return render_label(
                model, label_from(options, size, pictures, [&](const std::string& text) {
                    return fill_placeholders(text, *table, table->rows[i], *options.csv);
                }));
        };
        batch.name = [&](std::size_t i) { return "line " + std::to_string(table->lines[i]); };
    } else {
        batch.count = 1;
        batch.make = [&](std::size_t) {
            return render_label(model, label_from(options, size, pictures,
                                                  [](const std::string& text) { return text; }));
        };
        batch.name = [](std::size_t) { return std::string(); };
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
            for (int copy = 0; copy < options.copies; ++copy) printer->print_image(label, settings);
        });
    };
    run_batch(batch, options.keep_going);
}

}  // namespace inkless::cli
