// The label command's entry: its option table, and the exit statuses of inkless: 0 (printed or
// written, or help), 1 (an error after parsing) and 2 (the command line refused).
#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>
#include <map>
#include <regex>

#include "cli/label_cmd.hpp"
#include "cli/options.hpp"
#include "inkless/inkless.hpp"

namespace {

using inkless::cli::ElementOption;

const CLI::Validator kSize(
    [](std::string& text) -> std::string {
        static const std::regex size("[0-9]{1,4}[xX][0-9]{1,4}");
        return std::regex_match(text, size) ? std::string()
                                            : "Value " + text + " is not a size WIDTHxHEIGHT in mm";
    },
    "WxH");

const CLI::Validator kCode(
    [](std::string& text) -> std::string {
        const auto colon = text.find(':');
        if (colon == std::string::npos) return "Value " + text + " is not TYPE:DATA";
        const std::string type = text.substr(0, colon);
        std::string known;
        for (const auto& s : inkless::code_symbologies()) {
            if (s.name == type) return {};
            known += (known.empty() ? "" : ", ") + std::string(s.name);
        }
        return "unknown code \"" + type + "\": the codes are " + known;
    },
    "TYPE:DATA");

}  // namespace

int main(int argc, char** argv) {
    using namespace inkless::cli;
    std::signal(SIGPIPE, SIG_IGN);

    CLI::App app("Make a label of text, codes and pictures, and print it on a Niimbot printer");
    app.name("inkless-label");
    app.formatter(std::make_shared<HelpFormatter>());
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.set_version_flag("--version", INKLESS_VERSION_STRING, "Print the version and exit");

    LabelOptions options;
    add_link_options(app, options.link);
    // A label prints at its model's highest density unless another is asked for.
    CLI::Option* density = app.get_option("--density");
    density->description("Print density (default: the model's highest)")->default_str("");
    app.add_option("-s,--size", options.size,
                   "Label size as read, WIDTHxHEIGHT in mm (default: the model's most common "
                   "label)")
        ->check(kSize);
    std::vector<std::string> texts, qrs, barcodes, images;
    auto* text = app.add_option("-t,--text", texts, "A line of text (repeat for more lines)")
                     ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    auto* qr = app.add_option("-q,--qr", qrs, "A QR code of DATA")
                   ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    auto* barcode = app.add_option("-b,--barcode", barcodes,
                                   "A code TYPE:DATA (code128, ean13, datamatrix, microqr, ...)")
                        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                        ->check(kCode);
    auto* image = app.add_option("-i,--image", images, "A picture")
                      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                      ->check(kReadablePath);
    app.add_option("-f,--font", options.font, "Font family of the text")->capture_default_str();
    app.add_flag("--bold", options.bold, "Bold text")->disable_flag_override();
    app.add_option("--align", options.align, "Alignment of the text's lines")
        ->check(CLI::IsMember({"left", "center", "right"}))
        ->capture_default_str();
    app.add_option("-n,--copies", options.copies, "Copies of each label")
        ->check(whole_number_in(1, 100))
        ->check(kDecimal)
        ->capture_default_str();
    app.add_option("-o,--output", options.output,
                   "Write the label as a PNG file instead of printing it (FILE-001.png ... "
                   "with --csv)");
    app.add_option("--csv", options.csv,
                   "One label for each row of a CSV file: {column} in a text or code takes the "
                   "row's value")
        ->check(kReadablePath);
    app.add_flag("--keep-going", options.keep_going,
                 "With --csv, print the rows that make a label and name the others at the end "
                 "(exit status 1), instead of printing nothing")
        ->disable_flag_override();
    add_verbose_flag(app, options.link);

    // The elements in the order given, whichever options they came from.
    const auto in_order = [&] {
        std::map<const CLI::Option*, std::pair<ElementOption::Kind, std::size_t>> seen{
            {text, {ElementOption::Kind::text, 0}},
            {qr, {ElementOption::Kind::qr, 0}},
            {barcode, {ElementOption::Kind::barcode, 0}},
            {image, {ElementOption::Kind::image, 0}}};
        const std::map<const CLI::Option*, const std::vector<std::string>*> values{
            {text, &texts}, {qr, &qrs}, {barcode, &barcodes}, {image, &images}};
        for (const CLI::Option* option : app.parse_order()) {
            auto found = seen.find(option);
            if (found == seen.end()) continue;
            auto& [kind, next] = found->second;
            options.elements.push_back({kind, values.at(option)->at(next++)});
        }
        if (options.elements.empty()) {
            throw CLI::ValidationError("a label needs --text, --qr, --barcode or --image");
        }
    };
    if (const auto status = parse_command_line(app, argc, argv, in_order)) return *status;
    if (density->count() > 0) options.density = options.link.density;

    try {
        label_cmd(options);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return kExitError;
    }
    return 0;
}
