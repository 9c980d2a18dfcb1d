#include "cli/label_cmd.hpp"

#include <filesystem>
#include <map>
#include <memory>

#include "cli/csv.hpp"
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

    // Every label is made, and its codes read back, before the printer hears of any.
    std::vector<Image> labels;
    if (options.csv) {
        const CsvTable table = read_csv(*options.csv);
        const std::string date = today_iso();
        long n = options.request.start;
        // {n} is the row's number, counted from --start.
        for (const auto& row : table.rows) {
            labels.push_back(render_label(
                model, label_of(options.request, blank, picture, [&](const std::string& text) {
                    return fill_placeholders(fill_numbering(text, n, date), table, row,
                                             *options.csv);
                })));
            ++n;
        }
    } else {
        for (const Label& label : labels_of(options.request, blank, picture)) {
            labels.push_back(render_label(model, label));
        }
    }

    if (options.output) {
        for (std::size_t i = 0; i < labels.size(); ++i) {
            labels[i].write_png(numbered(*options.output, i + 1, labels.size()), model.dpi);
        }
        return;
    }

    int density = options.link.density;
    if (density > model.max_density) {
        INKLESS_WARNING("{} only supports density up to {}", model.shown, model.max_density);
        density = model.max_density;
    }
    std::string detected;
    PrinterClient printer(open_link(options.link.conn, options.link.addr, detected));
    naming_the_port(detected, [&] {
        for (const Image& label : labels) {
            for (int copy = 0; copy < options.request.copies; ++copy)
                printer.print_image(label, density);
        }
    });
}

}  // namespace inkless::cli
