// The label command's entry: its option table, and the exit statuses of inkless: 0 (printed or
// written, or help), 1 (an error after parsing) and 2 (the command line refused).
#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <functional>
#include <iostream>
#include <map>

#include "cli/label_cmd.hpp"
#include "cli/options.hpp"
#include "inkless/inkless.hpp"

namespace {

// Runs the library's own size reader and keeps only whether it raised LabelRequestError. A size it
// refuses therefore fails during parsing, under the option's name, while the option itself keeps
// the text as typed and passes it on as a string.
const CLI::Validator kSize(
    [](std::string& text) -> std::string {
        try {
            inkless::read_label_size(text);
            return {};
        } catch (const inkless::LabelRequestError&) {
            return "Value " + text + " is not a size WIDTHxHEIGHT in mm";
        }
    },
    "WxH");

// Looks only at the type before the colon; the data after it is left for the library. The
// comparison with the symbology names is exact, so the case of the type counts.
const CLI::Validator kCode(
    [](std::string& text) -> std::string {
        // The first colon splits, so the data may hold more of them: "datamatrix:a:b" has the type
        // "datamatrix".
        const auto colon = text.find(':');
        if (colon == std::string::npos) return "Value " + text + " is not TYPE:DATA";
        const std::string type = text.substr(0, colon);
        // Built up during the search, so it lists every code only when the loop ends without a
        // match, which is the one case that uses it.
        std::string known;
        for (const auto& s : inkless::code_symbologies()) {
            if (s.name == type) return {};
            known += (known.empty() ? "" : ", ") + std::string(s.name);
        }
        return "unknown code \"" + type + "\": the codes are " + known;
    },
    "TYPE:DATA");

// --set's NAME=VALUE: a name as a placeholder's, any value.
const CLI::Validator kNameValue(
    [](std::string& text) -> std::string {
        // The first equals sign splits: "a=b=c" names "a", "a=" gives it an empty value, and "=b"
        // is refused for want of a name. in_order repeats this search and relies on finding a
        // sign.
        const auto equals = text.find('=');
        if (equals == std::string::npos || equals == 0)
            return "Value " + text + " is not NAME=VALUE";
        return {};
    },
    "NAME=VALUE");

}  // namespace

// Binds each option to a local or to a field of `options`, then lets parse_command_line parse and
// call in_order, which turns the locals into request fields or template settings for label_cmd.
// The lambdas capture the locals by reference, so they see the parsed values only when called
// after the parse.
int main(int argc, char** argv) {
    using namespace inkless::cli;
    // A write to a closed pipe then fails with EPIPE instead of ending the process, which could
    // otherwise happen between two labels of a batch when the reader of the log goes away.
    std::signal(SIGPIPE, SIG_IGN);

    CLI::App app("Make a label of text, codes and pictures, and print it on a Niimbot printer");
    app.name("inkless-label");
    app.formatter(std::make_shared<HelpFormatter>());
    // Options copy these defaults when they are added, so this must come before add_link_options
    // and the add_option calls. The options that collect a list override it with TakeAll; without
    // that, "-t A -t B" would keep only B.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.set_version_flag("--version", INKLESS_VERSION_STRING, "Print the version and exit");

    LabelOptions options;
    add_link_options(app, options.link);
    // A label prints at its model's highest density unless another is asked for.
    CLI::Option* density = app.get_option("--density");
    // get_option finds only what is already registered, so add_link_options must have run.
    // Clearing the default string keeps the 5 it captured out of the help, because that 5 is not
    // what a label without --density uses.
    density->description("Print density (default: the model's highest)")->default_str("");
    std::optional<std::string> size, font_size;
    std::string font = "Sans", align = "center", layout = "auto";
    bool bold = false, code_text = false, frame = false, invert = false;
    int copies = 1, count = 1;
    long start = 1;
    auto* size_option =
        app.add_option("-s,--size", size,
                       "Label size as read, WIDTHxHEIGHT in mm (default: the model's most common "
                       "label)")
            ->check(kSize);
    // Each vector keeps the order within its own option but not between options; in_order recovers
    // that from the parse order.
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
    auto* font_option =
        app.add_option("-f,--font", font, "Font family of the text")->capture_default_str();
    // With the override disabled, "--bold=false" is refused instead of being read as off. The
    // other flags of the label follow the same rule.
    auto* bold_option = app.add_flag("--bold", bold, "Bold text")->disable_flag_override();
    auto* align_option = app.add_option("--align", align, "Alignment of the text's lines")
                             ->check(CLI::IsMember({"left", "center", "right"}))
                             ->capture_default_str();
    auto* font_size_option =
        app.add_option("--font-size", font_size,
                       "Size of the text in points; too large to fit is refused, never shrunk "
                       "(default: the largest that fits)")
            ->type_name("PT");
    auto* layout_option =
        app.add_option("--layout", layout,
                       "Elements side by side (row), stacked (column), or whichever gives the text "
                       "the largest size (auto)")
            ->check(CLI::IsMember({"auto", "row", "column"}))
            ->capture_default_str();
    auto* code_text_option =
        app.add_flag("--code-text", code_text, "The data under each barcode (EAN and UPC always)")
            ->disable_flag_override();
    auto* frame_option = app.add_flag("--frame", frame, "A line round the label inside its margin")
                             ->disable_flag_override();
    auto* invert_option =
        app.add_flag("--invert", invert, "White text on black")->disable_flag_override();
    auto* count_option =
        app.add_option("--count", count,
                       "Make this many labels, numbered: {n} in a text or code is the number, "
                       "{n:05} zero-padded, {date} today's date")
            ->check(whole_number_in(1, inkless::kMaxLabelCount))
            ->check(kDecimal)
            ->capture_default_str();
    auto* start_option =
        app.add_option("--start", start, "The first label's number (with --csv, the first row's)")
            ->check(whole_number_in(0, inkless::kMaxLabelStart))
            ->check(kDecimal)
            ->capture_default_str();
    auto* copies_option = app.add_option("-n,--copies", copies, "Copies of each label")
                              ->check(whole_number_in(1, inkless::kMaxLabelCopies))
                              ->check(kDecimal)
                              ->capture_default_str();
    app.add_option("-o,--output", options.output,
                   "Write the label as a PNG file instead of printing it (FILE-001.png ... "
                   "with --csv or --count)");
    app.add_option("--csv", options.csv,
                   "One label for each row of a CSV file: {column} in a text or code takes the "
                   "row's value")
        ->check(kReadablePath);
    app.add_option("--template", options.template_file,
                   "The label as a template file (JSON; see below): its texts and codes, their "
                   "{name} placeholders filled from --csv columns and --set; the options above "
                   "set over its own")
        ->check(kReadablePath);
    std::vector<std::string> sets;
    app.add_option("--set", sets,
                   "NAME=VALUE: {NAME} in a text or code takes VALUE (repeat for more; "
                   "over a --csv column of that name)")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(kNameValue);
    app.add_flag("--keep-going", options.keep_going,
                 "With --csv, print the rows that make a label and name the others at the end "
                 "(exit status 1), instead of printing nothing")
        ->disable_flag_override();
    add_verbose_flag(app, options.link);
    app.footer(
        "A template is a JSON object of the label's fields, as the printer application's label\n"
        "endpoint takes them: text, qr, barcode (TYPE:DATA) and image (the file in base64),\n"
        "each a string or an array of them, and size, font, font_size, bold, align, layout,\n"
        "code_text, frame, invert, copies, count and start. {name} in a text or code is a\n"
        "placeholder (a letter or _, then letters, digits, _, . or -), filled from --set and\n"
        "the --csv column of that name; {n}, {n:05} and {date} number the labels; {{ and }}\n"
        "are braces. For example, asset.json:\n"
        "  {\"size\": \"50x30\", \"qr\": \"https://example.org/asset/{tag}\",\n"
        "   \"text\": [\"{name}\", \"Asset {tag}\"]}\n"
        "  inkless-label --template asset.json --set tag=A-17 --set name=Drill\n"
        "  inkless-label --template asset.json --csv assets.csv --output asset.png");

    // The label's settings, by their fields' names.
    const std::vector<std::pair<const CLI::Option*, std::function<std::string()>>> settings{
        {size_option, [&] { return size.value_or(""); }},
        {font_option, [&] { return font; }},
        {bold_option, [&] { return bold ? "on" : "off"; }},
        {align_option, [&] { return align; }},
        {copies_option, [&] { return std::to_string(copies); }},
        {font_size_option, [&] { return font_size.value_or(""); }},
        {layout_option, [&] { return layout; }},
        {code_text_option, [&] { return code_text ? "on" : "off"; }},
        {frame_option, [&] { return frame ? "on" : "off"; }},
        {invert_option, [&] { return invert ? "on" : "off"; }},
        {count_option, [&] { return std::to_string(count); }},
        {start_option, [&] { return std::to_string(start); }},
    };
    // Derives the library's field name from the option's long name, so "--code-text" becomes
    // "code_text" and "-s,--size" becomes "size". Renaming a long option in the table above
    // therefore changes the field it sets.
    const auto field_name = [](const CLI::Option* option) {
        std::string name = option->get_name(false, false);  // "--font-size"
        // The leading dashes must go before the replacement below, or "--font-size" would end as
        // "__font_size".
        name.erase(0, name.find_first_not_of('-'));
        std::ranges::replace(name, '-', '_');
        return name;
    };

    // The label's fields as the library reads them: the elements in the order given, whichever
    // options they came from, then the settings.
    const auto in_order = [&] {
        // Keyed by option pointer, so that the entries of parse_order can be looked up directly.
        // The vectors are pointed to, not copied.
        const std::map<const CLI::Option*, std::pair<const char*, const std::vector<std::string>*>>
            fields{{text, {"text", &texts}},
                   {qr, {"qr", &qrs}},
                   {barcode, {"barcode", &barcodes}},
                   {image, {"image", &images}}};
        // Done before the two paths part, because a template and a plain request both take values.
        // Repeated names are all kept, in order; "tag=a=b" becomes the pair "tag" and "a=b".
        for (const std::string& value : sets) {
            const auto equals = value.find('=');
            options.values.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        }
        // This path returns before the request is touched, so options.request keeps no elements
        // and the template stands in for them.
        if (options.template_file) {
            for (const auto& [option, field] : fields) {
                if (option->count() > 0) {
                    // A ValidationError is a CLI::ParseError, so parse_command_line reports it
                    // with the usage lines and gives status 2, as it does for the other errors
                    // thrown from this lambda.
                    throw CLI::ValidationError(
                        "--template FILE holds the label's texts, codes and pictures: " +
                        option->get_name(false, false) + " cannot add to them");
                }
            }
            // Only the settings given, so that the template's own stand where none is.
            for (const auto& [option, value] : settings) {
                // count() tells whether the option was typed, which the value cannot: a font of
                // "Sans" may be the default or the user's choice. With only "--copies 3" given,
                // the one pair added is "copies" and "3".
                if (option->count() > 0) options.settings.emplace_back(field_name(option), value());
            }
            // Repeated here because this path returns before the same test below. It sees the
            // command line's count alone, and an explicit "--count 1" passes.
            if (count > 1 && options.csv) {
                throw CLI::ValidationError(
                    "--count numbers labels of its own; with --csv each row is a label, numbered "
                    "from --start");
            }
            return;
        }
        // How many values of each option have been used so far, starting from 0 on first access.
        // For "-t A -q X -t B" the parse order is text, qr, text, so the loop reads texts[0],
        // qrs[0] and texts[1]. This needs one entry in the parse order for each value.
        std::map<const CLI::Option*, std::size_t> next;
        auto& request = options.request;
        try {
            for (const CLI::Option* option : app.parse_order()) {
                const auto found = fields.find(option);
                // The parse order also names options such as --size or --csv, which are no
                // elements; the label's settings are added after this loop.
                if (found == fields.end()) continue;
                const auto& [name, values] = found->second;
                inkless::add_label_field(request, name, values->at(next[option]++));
            }
            // Unlike the template path, this adds every setting whether given or not, so the
            // defaults declared above reach the request too.
            for (const auto& [option, value] : settings) {
                inkless::add_label_field(request, field_name(option), value());
            }
        } catch (const inkless::LabelRequestError& e) {
            // Converted because parse_command_line catches only CLI11's errors and is called
            // outside the try block below: a LabelRequestError let through here would end the
            // program uncaught.
            throw CLI::ValidationError(e.what());
        }
        // Only the four element options can fill this, so a command line of settings alone, such
        // as "--size 50x30", is refused here.
        if (request.elements.empty()) {
            throw CLI::ValidationError(
                "a label needs --text, --qr, --barcode or --image (or a --template)");
        }
        if (count > 1 && options.csv) {
            throw CLI::ValidationError(
                "--count numbers labels of its own; with --csv each row is a label, numbered "
                "from --start");
        }
    };
    // A status is present after the help, the version or a refusal, and then nothing may be
    // printed. The locals and `options` are complete only past this line.
    if (const auto status = parse_command_line(app, argc, argv, in_order)) return *status;
    // link.density holds 5 even when nobody asked for it, more than the 3 a D11 takes. Copying it
    // only when the option was typed lets label_cmd tell a request from the default.
    if (density->count() > 0) options.density = options.link.density;

    try {
        // Failures arrive as exceptions; each becomes one message on standard error and status 1,
        // which sets them apart from a refused command line's 2.
        label_cmd(options);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return kExitError;
    }
    return 0;
}
