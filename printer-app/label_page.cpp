#include "printer-app/label_page.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <vector>

#include "inkless/inkless.hpp"
#include "printer-app/label_fields.hpp"
#include "printer-app/label_http.hpp"
#include "printer-app/printer_state.hpp"
#include "printer-app/template_resources.hpp"

namespace inkless::app {

namespace {

// Labels made at once, the server's whole: a label at the pixel bound takes some 100 MB while
// it is made, so that many clients at once cannot take the machine's memory; the others are
// asked to come back.
constexpr int kMaxRenderings = 4;
// One of the kMaxRenderings, or a RequestError (503); the labels themselves are made one at a
// time, whoever's they are, so that a long batch holds no one else's label until it ends.
class Rendering {
  public:
    explicit Rendering(LabelPages& pages) : _pages(pages) {
        if (_pages.renderings.fetch_add(1) >= kMaxRenderings) {
            _pages.renderings.fetch_sub(1);
            throw RequestError(kBusy, "The server is making other labels: send it again in " +
                                          std::string(kRetryAfter) + " s.");
        }
    }
    ~Rendering() { _pages.renderings.fetch_sub(1); }
    Rendering(const Rendering&) = delete;
    Rendering& operator=(const Rendering&) = delete;

    // Held while one label is made.
    std::unique_lock<std::mutex> one_label() { return std::unique_lock(_pages.making); }

  private:
    LabelPages& _pages;
};

// A file of this process's own that goes when it does.
class OwnFile {
  public:
    // A new, empty file "PREFIXXXXXXXSUFFIX" in `folder`.
    OwnFile(const std::string& folder, const char* prefix, const char* suffix) {
        std::string name = folder + "/" + prefix + "XXXXXX" + suffix;
        const int fd = mkstemps(name.data(), static_cast<int>(std::strlen(suffix)));
        if (fd < 0) throw std::system_error(errno, std::generic_category(), "mkstemps " + name);
        ::close(fd);
        _path = std::move(name);
    }
    ~OwnFile() {
        if (!_path.empty()) ::unlink(_path.c_str());
    }
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;

    const std::string& path() const { return _path; }
    // The file is someone else's now (a job's document).
    void release() { _path.clear(); }

  private:
    std::string _path;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A label on a roll of `width` x `length` mm, as inkless-label reads it: the longer side along
// the lines.
Label label_on(int width_mm, int length_mm) {
    Label label;
    label.width_mm = std::max(width_mm, length_mm);
    label.height_mm = std::min(width_mm, length_mm);
    return label;
}

// The size of label the printer's default media gives.
Label default_size(pappl_printer_t* printer, const Model& model) {
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(printer, &data);
    if (data.media_default.size_width <= 0 || data.media_default.size_length <= 0) {
        return default_label(model);
    }
    return label_on(static_cast<int>(std::lround(data.media_default.size_width / 100.0)),
                    static_cast<int>(std::lround(data.media_default.size_length / 100.0)));
}

// A picture sent as a file's bytes, counted against the request's pixels before it is decoded.
Image picture_of(const std::string& bytes, PixelBudget& pixels) {
    const OwnFile upload(papplGetTempDir(), "upload-", "");
    {
        std::ofstream out(upload.path(), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) throw std::system_error(errno, std::generic_category(), upload.path());
    }
    try {
        return Image::load(upload.path(), [&pixels](int width, int height) {
            pixels.take(static_cast<std::uint64_t>(std::max(width, 0)),
                        static_cast<std::uint64_t>(std::max(height, 0)));
        });
    } catch (const ImageError&) {
        throw RequestError(400,
                           "The image cannot be read: it is no PNG, JPEG, GIF, TIFF, WebP, BMP, "
                           "HEIF or AVIF file, or is damaged.");
    }
}

// A job's name: one line (a CSV field may hold several, and IPP names take no control
// characters: a job named so cannot be asked about), cut at a character's start.
std::string cut_name(std::string name) {
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    if (name.size() > 64) {
        std::size_t cut = 64;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return name;
}

// The labels the fields ask for, as the printer prints them: `count` numbered labels, or one a
// row of the CSV file. Each is made when it is asked for, from the printer's record and the size
// its default media gives now, without the printer; so a batch holds one label at a time,
// whatever its length. A picture sent once is decoded once, however many labels show it.
class Batch {
  public:
    Batch(const LabelFields& fields, const LabelPrinter& printer)
        : _fields(fields),
          _model(printer.model),
          _blank(blank_of(fields, printer)),
          _date(today_iso()),
          _rendering(*printer.pages) {}

    std::size_t size() const {
        return _fields.rows ? _fields.rows->rows.size() : static_cast<std::size_t>(_fields.count);
    }

    // Label `i`, its codes read back, and in `turned` whether it prints turned; a RequestError
    // (400) that names it ("line 4: ...") when it cannot be made.
    Image make(std::size_t i, bool* turned = nullptr) {
        const auto picture = [this](const std::string& bytes) {
            auto found = _pictures.find(&bytes);
            if (found == _pictures.end())
                found = _pictures.emplace(&bytes, picture_of(bytes, _pixels)).first;
            return found->second;
        };
        const auto made = _rendering.one_label();
        try {
            const Label label = label_of(_fields, _blank, picture, filler(i));
            if (turned) *turned = label_turned(_model, label);
            return render_label(_model, label);
        } catch (const LabelError& e) {
            throw RequestError(400, named(i) + e.what());
        } catch (const ImageError& e) {
            throw RequestError(400, named(i) + e.what());
        }
    }

    // Label `i`'s job name: its first text or code, filled in.
    std::string job_name(std::size_t i) const {
        for (const LabelField& field : _fields.elements) {
            if (field.kind == LabelField::Kind::image || field.value.empty()) continue;
            try {
                return cut_name(filler(i)(field.value));
            } catch (const LabelError&) {
                break;
            }
        }
        return "Label";
    }

    // Every label made and let go first, then each made again and handed to `use` in turn:
    // nothing is used unless every label can be made.
    template <class Use>
    void run(Use&& use) {
        if (size() > 1) {
            for (std::size_t i = 0; i < size(); ++i) make(i);
        }
        for (std::size_t i = 0; i < size(); ++i) use(make(i), i);
    }

  private:
    static Label blank_of(const LabelFields& fields, const LabelPrinter& printer) {
        if (fields.elements.empty()) {
            throw RequestError(400, "A label needs text, a code or an image.");
        }
        return default_size(printer_now(printer), printer.model);
    }

    // Label `i`'s texts and codes: its number, then its row's values.
    LabelFill filler(std::size_t i) const {
        const long n = _fields.start + static_cast<long>(i);
        return [this, n, i](const std::string& text) {
            std::string numbered = fill_numbering(text, n, _date);
            return _fields.rows ? fill_columns(numbered, *_fields.rows, i) : numbered;
        };
    }

    // What a message calls label `i`: the line its row begins on, or its number.
    std::string named(std::size_t i) const {
        if (_fields.rows) return "line " + std::to_string(_fields.rows->lines[i]) + ": ";
        if (size() > 1)
            return "label " + std::to_string(_fields.start + static_cast<long>(i)) + ": ";
        return "";
    }

    const LabelFields& _fields;
    const Model& _model;
    const Label _blank;
    const std::string _date;
    Rendering _rendering;
    PixelBudget _pixels;
    std::map<const std::string*, Image> _pictures;
};

std::string base64(std::string_view bytes) {
    std::string out(bytes.size() / 3 * 4 + 8, '\0');
    httpEncode64_2(out.data(), static_cast<int>(out.size()), bytes.data(),
                   static_cast<int>(bytes.size()));
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string png_of(const Image& label, int dpi) {
    const OwnFile file(papplGetTempDir(), "preview-", ".png");
    label.write_png(file.path(), dpi);
    return read_file(file.path());
}

// The page shows a label as it is read, turned back upright where it prints turned, and says
// how it prints.
struct Upright {
    std::string png;
    std::string orientation;
};

Upright upright(const Image& label, bool turned, int dpi) {
    return {png_of(turned ? label.rotated(270) : label, dpi),
            turned ? "Printed turned a quarter clockwise, its lines along the roll."
                   : "Printed as shown."};
}

// Prints the label as a job of the printer's queue; the job's id.
int print_label(pappl_client_t* client, const LabelPrinter& printer, const LabelFields& fields,
                const Image& label, const std::string& name) {
    OwnFile document(printer.spool, "label-", ".png");
    label.write_png(document.path(), printer.model.dpi);
    // The printer from here to its job alone: a deletion meanwhile is PAPPL's to order.
    pappl_printer_t* now = printer_now(printer);
    if (!papplPrinterIsAcceptingJobs(now)) {
        throw RequestError(409, "The printer is not accepting jobs.");
    }
    cups_option_t* options = nullptr;
    const int num_options =
        cupsAddOption("copies", std::to_string(fields.copies).c_str(), 0, &options);
    const char* user = papplClientGetUsername(client);
    pappl_job_t* job =
        papplJobCreateWithFile(now, user && *user ? user : "guest", "image/png", name.c_str(),
                               num_options, options, document.path().c_str());
    cupsFreeOptions(num_options, options);
    if (!job) throw RequestError(409, "The printer takes no more jobs now.");
    document.release();
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Label from the label page, %d %s.", fields.copies,
                fields.copies == 1 ? "copy" : "copies");
    return papplJobGetID(job);
}

std::string job_uri(pappl_client_t* client, const LabelPrinter& printer, int id) {
    char uri[1024];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri,
                     papplClientIsEncrypted(client) ? "ipps" : "ipp", nullptr,
                     papplClientGetHostName(client), papplClientGetHostPort(client),
                     "/ipp/print%s/%d", printer.path.c_str(), id);
    return uri;
}

// The value named `name` of `values`, the last one sent; absent when none is.
std::optional<std::string> value_of(const NamedValues& values, std::string_view name) {
    std::optional<std::string> found;
    for (const auto& [key, value] : values)
        if (key == name) found = value;
    return found;
}

// The query's values ("?template=NAME&..."), form-encoded.
NamedValues query_values(pappl_client_t* client) {
    const char* query = papplClientGetOptions(client);
    return read_named_query(query ? query : "");
}

// The template a request names in its query, if any.
std::optional<std::string> chosen_template(pappl_client_t* client) {
    return value_of(query_values(client), "template");
}

// The label of the printer's template `name` filled from the request's values, its query's and
// its body's (the body's win): every value by its name, whatever the names, those that no
// placeholder names passed over; copies, count and start, where no placeholder takes them,
// as the endpoint takes them; session and action the page's own.
LabelFields template_fields(pappl_client_t* client, const LabelPrinter& printer,
                            const std::string& name, TemplateValues* sent_values) {
    const LabelTemplate read = stored_template(printer, name);
    NamedValues values = query_values(client);
    bool json = false;
    if (papplClientGetMethod(client) == HTTP_STATE_POST) {
        const std::string body = read_body(client);
        const char* type = httpGetField(papplClientGetHTTP(client), HTTP_FIELD_CONTENT_TYPE);
        NamedValues sent = read_named_values(type ? type : "", body);
        json = std::string_view(type ? type : "").starts_with("application/json");
        values.insert(values.end(), std::make_move_iterator(sent.begin()),
                      std::make_move_iterator(sent.end()));
    }
    TemplateValues by_name;
    for (auto& [key, value] : values) by_name[key] = std::move(value);
    LabelFields fields;
    static_cast<LabelRequest&>(fields) = filled_template(read, by_name);
    for (const char* job_field : {"copies", "count", "start"}) {
        const auto value = by_name.find(job_field);
        if (value == by_name.end() ||
            std::ranges::find(read.placeholders, job_field) != read.placeholders.end())
            continue;
        try {
            add_label_field(fields, job_field, value->second);
        } catch (const LabelRequestError& e) {
            throw RequestError(e.too_large() ? 413 : 400, std::string(e.what()) + ".");
        }
    }
    if (fields.count > kMaxServedLabels) {
        throw RequestError(413, "count is at most " + std::to_string(kMaxServedLabels) +
                                    " labels a request here.");
    }
    if (const auto session = by_name.find("session"); session != by_name.end())
        fields.session = session->second.substr(0, 256);
    if (const auto action = by_name.find("action"); action != by_name.end())
        fields.action = action->second.substr(0, 32);
    fields.json = json;
    if (sent_values) *sent_values = std::move(by_name);
    return fields;
}

// The fields a page's form or a program sent, or its template's filled from its values; the
// page's session value checked when sent.
// `sent_values` gets a template's values as sent.
LabelFields request_fields(pappl_client_t* client, const LabelPrinter& printer,
                           TemplateValues* sent_values = nullptr) {
    LabelFields fields;
    if (const std::optional<std::string> name = chosen_template(client)) {
        fields = template_fields(client, printer, *name, sent_values);
    } else if (papplClientGetMethod(client) == HTTP_STATE_POST) {
        const std::string body = read_body(client);
        const char* type = httpGetField(papplClientGetHTTP(client), HTTP_FIELD_CONTENT_TYPE);
        fields = read_label_fields(type ? type : "", body);
    } else {
        const char* query = papplClientGetOptions(client);
        fields = read_label_query(query ? query : "");
    }
    if (!fields.session.empty()) {
        cups_option_t* form = nullptr;
        const int num_form = cupsAddOption("session", fields.session.c_str(), 0, &form);
        const bool valid = papplClientIsValidForm(client, num_form, form);
        cupsFreeOptions(num_form, form);
        if (!valid) throw RequestError(400, "Invalid form submission.");
    }
    return fields;
}

// ---- The page ------------------------------------------------------------------------------

std::string size_text(int width_mm, int height_mm) {
    return std::to_string(width_mm) + "x" + std::to_string(height_mm);
}

// How many labels the fields make, for the preview: "12 labels".
std::string labels_text(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " label" : " labels");
}

// A template the page fills: its name, its placeholders and the values given so far.
struct PageTemplate {
    std::string name;
    std::vector<std::string> placeholders;
    TemplateValues values;
    int copies = 1;
};

// A form's preview, its orientation and the count of labels, and its Preview and Print buttons;
// the preview asked for without scripts comes in the page itself.
void show_preview(pappl_client_t* client, const Upright& preview, std::size_t count) {
    papplClientHTMLPuts(client, "<img id=\"preview\" alt=\"\"");
    if (!preview.png.empty()) {
        papplClientHTMLPrintf(client, " src=\"data:image/png;base64,%s\"",
                              base64(preview.png).c_str());
    }
    papplClientHTMLPrintf(client,
                          "> <span id=\"orientation\">%s</span> <span id=\"labels\"%s>%s</span>",
                          preview.orientation.c_str(), count ? "" : " hidden",
                          count ? labels_text(count).c_str() : "");
    papplClientHTMLPuts(
        client,
        "</td></tr>\n"
        "<tr><th></th><td><button type=\"submit\" name=\"action\" value=\"preview\" "
        "id=\"preview-button\">Preview</button> <button type=\"submit\" name=\"action\" "
        "value=\"print\" id=\"print\">Print</button></td></tr>\n"
        "</tbody></table></form>\n");
}

// The script that makes the preview follow the form posted to `action`, from `json_url` (the
// label.json resource), whenever the JavaScript condition `wanted` holds; at the page's start
// when `at_start` holds, keeping the page's message (what became of a Print). `action`, the
// printer's path and a template's name hold no quote: PAPPL's paths and checked names.
void show_preview_script(pappl_client_t* client, const std::string& action,
                         const std::string& json_url, const char* wanted, const char* at_start) {
    papplClientHTMLPrintf(
        client,
        "<script>\n"
        "(function(){\n"
        "  const form = document.querySelector('form[action=\"%s\"]');\n"
        "  const preview = document.getElementById('preview');\n"
        "  const message = document.getElementById('message');\n"
        "  const orientation = document.getElementById('orientation');\n"
        "  const labels = document.getElementById('labels');\n"
        "  let timer = null, serial = 0;\n"
        "  function cleared(mine) {\n"
        "    preview.removeAttribute('src');\n"
        "    orientation.textContent = '';\n"
        "    labels.hidden = true;\n"
        "    preview.dataset.ready = mine;\n"
        "  }\n"
        "  async function refresh(keep_message) {\n"
        "    const mine = ++serial;\n"
        "    if (!(%s)) return cleared(mine);\n"
        "    const data = new FormData(form);\n"
        "    data.delete('action');\n"
        "    try {\n"
        "      const answer = await fetch('%s', {method: 'POST', body: data});\n"
        "      if (mine !== serial) return;\n"
        "      if (answer.ok) {\n"
        "        const made = await answer.json();\n"
        "        if (mine !== serial) return;\n"
        "        preview.src = made.preview;\n"
        "        orientation.textContent = made.orientation;\n"
        "        labels.textContent = made.labels + (made.labels === 1 ? ' label' : ' labels');\n"
        "        labels.hidden = false;\n"
        "        if (!keep_message) message.hidden = true;\n"
        "        preview.dataset.ready = mine;\n"
        "      } else {\n"
        "        const error = await answer.json().catch(() => ({error: answer.statusText}));\n"
        "        cleared(mine);\n"
        "        message.textContent = error.error;\n"
        "        message.hidden = false;\n"
        "      }\n"
        "    } catch (e) { message.textContent = String(e); message.hidden = false; }\n"
        "  }\n"
        "  function later() { clearTimeout(timer); timer = setTimeout(() => refresh(false), 250); "
        "}\n"
        "  form.addEventListener('input', later);\n"
        "  form.addEventListener('change', later);\n"
        "  document.getElementById('preview-button').addEventListener('click', (e) => {\n"
        "    e.preventDefault(); refresh(false); });\n"
        "  if (%s) refresh(true);\n"
        "})();\n"
        "</script>\n",
        action.c_str(), wanted, json_url.c_str(), at_start);
}

// The printer's templates to choose from, as a form of its own (a GET of the page with
// ?template=NAME): nothing where the printer has none.
void show_template_choice(pappl_client_t* client, const LabelPrinter& printer,
                          const PageTemplate* chosen) {
    const std::vector<std::string> names = printer.pages->templates->names(printer.id);
    if (names.empty()) return;
    const std::string path = printer.path + "/label";
    papplClientHTMLPrintf(client,
                          "<form method=\"GET\" action=\"%s\" id=\"template-choice\"><table "
                          "class=\"form label-form\"><tbody><tr><th><label for=\"template\">"
                          "Template:</label></th><td><select name=\"template\" id=\"template\" "
                          "onchange=\"this.form.submit()\"><option value=\"\">None: the fields "
                          "below</option>",
                          path.c_str());
    for (const std::string& name : names) {
        papplClientHTMLPrintf(client, "<option value=\"%s\"%s>%s</option>", name.c_str(),
                              chosen && chosen->name == name ? " selected" : "", name.c_str());
    }
    papplClientHTMLPuts(client,
                        "</select> <button type=\"submit\" id=\"use-template\">Use</button>"
                        "</td></tr></tbody></table></form>\n");
}

// The chosen template's form: a field for each placeholder, copies, the preview and the
// buttons; it posts to the page with ?template=NAME, as programs do.
void show_template_form(pappl_client_t* client, const LabelPrinter& printer,
                        const PageTemplate& chosen, const Upright& preview) {
    const std::string path = printer.path + "/label";
    const std::string action = path + "?template=" + chosen.name;
    papplClientHTMLStartForm(client, action.c_str(), true);
    papplClientHTMLPuts(client, "<table class=\"form label-form\"><tbody>\n");
    for (std::size_t i = 0; i < chosen.placeholders.size(); ++i) {
        const std::string& name = chosen.placeholders[i];
        const auto value = chosen.values.find(name);
        papplClientHTMLPrintf(client, "<tr><th><label for=\"value%zu\">", i + 1);
        papplClientHTMLEscape(client, name.c_str(), 0);
        papplClientHTMLPrintf(client,
                              ":</label></th><td><input type=\"text\" id=\"value%zu\" "
                              "class=\"template-value\" maxlength=\"3000\" required name=\"",
                              i + 1);
        // Escaped, quotes among the rest, for attributes between double quotes.
        papplClientHTMLEscape(client, name.c_str(), 0);
        papplClientHTMLPuts(client, "\" value=\"");
        if (value != chosen.values.end()) papplClientHTMLEscape(client, value->second.c_str(), 0);
        papplClientHTMLPuts(client, "\"></td></tr>\n");
    }
    papplClientHTMLPrintf(client,
                          "<tr><th><label for=\"copies\">Copies:</label></th><td><input "
                          "type=\"number\" name=\"copies\" id=\"copies\" min=\"1\" "
                          "max=\"100\" value=\"%d\"></td></tr>\n"
                          "<tr><th>Preview:</th><td>",
                          chosen.copies);
    show_preview(client, preview, 0);
    // The preview follows the fields once each placeholder has a value; the one made as the page
    // comes keeps the page's message (what became of a Print).
    show_preview_script(client, action, path + ".json?template=" + chosen.name,
                        "[...form.querySelectorAll('.template-value')].every((field) => "
                        "field.value)",
                        "true");
}

// The page, with `preview` shown (and the `count` of labels it is the first of) when asked for
// without scripts; `filling` the template chosen, whose form it shows in place of the fields.
void show_page(pappl_client_t* client, const LabelPrinter& printer, const LabelFields& fields,
               const std::string& banner, const Upright& preview, std::size_t count,
               const PageTemplate* filling = nullptr) {
    const Model& model = printer.model;
    const std::string path = printer.path + "/label";
    // The printer for its header and default size alone, both read before anything is sent.
    pappl_printer_t* now = printer_now(printer);
    const Label fallback = default_size(now, model);
    papplClientHTMLPrinterHeader(client, now, "New label", 0, nullptr, nullptr);
    // At a phone's width the form takes the page's width and no more.
    papplClientHTMLPuts(
        client,
        "<style>.label-form{width:100%;table-layout:fixed}"
        ".label-form th{width:6.5em}"
        ".label-form textarea,.label-form input[type=text],.label-form input[type=file],"
        ".label-form select"
        "{max-width:100%;box-sizing:border-box}"
        ".label-form textarea,.label-form input[type=text]{width:100%}"
        "#preview{max-width:100%;image-rendering:pixelated;border:1px solid #999;"
        "box-sizing:border-box;background:#fff}</style>\n");
    papplClientHTMLPrintf(client, "<div class=\"banner\" id=\"message\"%s>",
                          banner.empty() ? " hidden" : "");
    papplClientHTMLEscape(client, banner.c_str(), 0);
    papplClientHTMLPuts(client, "</div>\n");
    show_template_choice(client, printer, filling);
    if (filling) {
        show_template_form(client, printer, *filling, preview);
        papplClientHTMLPrinterFooter(client);
        return;
    }
    papplClientHTMLStartForm(client, path.c_str(), true);

    // Two codes, as a name with its SKU code and a link to its page take; each row is a
    // code_type and its code_data, read in the order sent.
    constexpr std::size_t kPageCodes = 2;
    std::string text;
    std::vector<std::pair<std::string, std::string>> codes;  // type, data
    for (const LabelField& field : fields.elements) {
        if (field.kind == LabelField::Kind::text) text += (text.empty() ? "" : "\n") + field.value;
        if ((field.kind == LabelField::Kind::qr || field.kind == LabelField::Kind::barcode) &&
            codes.size() < kPageCodes) {
            codes.emplace_back(field.kind == LabelField::Kind::qr ? "qr" : field.symbology,
                               field.value);
        }
    }
    codes.resize(kPageCodes, {"qr", ""});
    papplClientHTMLPrintf(
        client,
        "<table class=\"form label-form\"><tbody>\n"
        "<tr><th><label for=\"text\">Text:</label></th><td><textarea name=\"text\" id=\"text\" "
        "rows=\"3\" maxlength=\"2000\">%s</textarea></td></tr>\n",
        text.c_str());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::string suffix = i == 0 ? "" : "_" + std::to_string(i + 1);
        papplClientHTMLPrintf(client,
                              "<tr><th><label for=\"code_type%s\">%s</label></th><td><select "
                              "name=\"code_type\" id=\"code_type%s\">",
                              suffix.c_str(), i == 0 ? "Code:" : "Another code:", suffix.c_str());
        for (const Symbology& symbology : code_symbologies()) {
            const std::string name(symbology.name), shown(symbology.shown);
            papplClientHTMLPrintf(client, "<option value=\"%s\"%s>%s</option>", name.c_str(),
                                  name == codes[i].first ? " selected" : "", shown.c_str());
        }
        papplClientHTMLPrintf(client,
                              "</select> <input type=\"text\" name=\"code_data\" "
                              "id=\"code_data%s\" maxlength=\"3000\" placeholder=\"data\" "
                              "value=\"%s\"></td></tr>\n",
                              suffix.c_str(), codes[i].second.c_str());
    }
    papplClientHTMLPrintf(
        client,
        "<tr><th><label for=\"image\">Image:</label></th><td><input type=\"file\" name=\"image\" "
        "id=\"image\" accept=\"image/*\"></td></tr>\n"
        "<tr><th><label for=\"csv\">Rows:</label></th><td><input type=\"file\" name=\"csv\" "
        "id=\"csv\" accept=\".csv,text/csv\"> a label a row of a CSV file, whose first row "
        "names the columns: {column} in a text or code takes the row's value</td></tr>\n"
        "<tr><th><label for=\"size\">Label size:</label></th><td><select name=\"size\" "
        "id=\"size\">");
    const std::string chosen =
        fields.size.value_or(size_text(fallback.width_mm, fallback.height_mm));
    std::vector<std::string> sizes{size_text(fallback.width_mm, fallback.height_mm)};
    for (const LabelSize& roll : model.label_sizes) {
        const Label on_roll = label_on(roll.width_mm, roll.length_mm);
        const std::string size = size_text(on_roll.width_mm, on_roll.height_mm);
        if (std::ranges::find(sizes, size) == sizes.end()) sizes.push_back(size);
    }
    if (std::ranges::find(sizes, chosen) == sizes.end()) sizes.push_back(chosen);
    for (const std::string& size : sizes) {
        papplClientHTMLPrintf(client, "<option value=\"%s\"%s>%s mm</option>", size.c_str(),
                              size == chosen ? " selected" : "", size.c_str());
    }
    papplClientHTMLPuts(client,
                        "</select></td></tr>\n"
                        "<tr><th><label for=\"font\">Font:</label></th><td><select name=\"font\" "
                        "id=\"font\">");
    // Only the fonts the label engine takes, so that every one offered previews.
    for (const std::string& font : label_fonts()) {
        papplClientHTMLPrintf(client, "<option value=\"");
        papplClientHTMLEscape(client, font.c_str(), 0);
        papplClientHTMLPrintf(client, "\"%s>", fields.font == font ? " selected" : "");
        papplClientHTMLEscape(client, font.c_str(), 0);
        papplClientHTMLPuts(client, "</option>");
    }
    const auto selected = [](bool yes) { return yes ? " selected" : ""; };
    const auto checked = [](bool yes) { return yes ? " checked" : ""; };
    std::string font_size;
    if (fields.font_size > 0) {
        font_size = std::to_string(fields.font_size);
        font_size.erase(font_size.find_last_not_of('0') + 1);
        if (font_size.ends_with('.')) font_size.pop_back();
    }
    papplClientHTMLPrintf(
        client,
        "</select> <label><input type=\"checkbox\" name=\"bold\" id=\"bold\"%s> Bold</label>"
        "</td></tr>\n"
        "<tr><th><label for=\"font_size\">Font size:</label></th><td><input type=\"number\" "
        "name=\"font_size\" id=\"font_size\" min=\"1\" max=\"200\" step=\"0.5\" "
        "placeholder=\"largest that fits\" value=\"%s\"> pt <select name=\"align\" "
        "id=\"align\"><option value=\"left\"%s>Left</option><option value=\"center\"%s>Centre"
        "</option><option value=\"right\"%s>Right</option></select> <label><input "
        "type=\"checkbox\" name=\"invert\" id=\"invert\"%s> White on black</label></td></tr>\n"
        "<tr><th><label for=\"layout\">Layout:</label></th><td><select name=\"layout\" "
        "id=\"layout\"><option value=\"auto\"%s>Largest text</option><option value=\"row\"%s>"
        "Side by side</option><option value=\"column\"%s>Stacked</option></select> <label>"
        "<input type=\"checkbox\" name=\"frame\" id=\"frame\"%s> Frame</label> <label><input "
        "type=\"checkbox\" name=\"code_text\" id=\"code_text\"%s> Data under the code</label>"
        "</td></tr>\n",
        checked(fields.bold), font_size.c_str(), selected(fields.align == TextAlign::left),
        selected(fields.align == TextAlign::center), selected(fields.align == TextAlign::right),
        checked(fields.invert), selected(fields.layout == LabelLayout::automatic),
        selected(fields.layout == LabelLayout::row), selected(fields.layout == LabelLayout::column),
        checked(fields.frame), checked(fields.code_text));
    papplClientHTMLPrintf(
        client,
        "<tr><th><label for=\"copies\">Copies:</label></th><td><input type=\"number\" "
        "name=\"copies\" id=\"copies\" min=\"1\" max=\"100\" value=\"%d\"> "
        "<label for=\"count\">Labels</label> <input type=\"number\" name=\"count\" "
        "id=\"count\" min=\"1\" max=\"100\" value=\"%d\"> <label for=\"start\">numbered "
        "from</label> <input type=\"number\" name=\"start\" id=\"start\" min=\"0\" "
        "value=\"%ld\"> ({n} in a text or code)</td></tr>\n"
        "<tr><th>Preview:</th><td>",
        fields.copies, fields.count, fields.start);
    show_preview(client, preview, count);
    show_preview_script(client, path, path + ".json", "true",
                        "form.text.value || [...form.querySelectorAll('[name=code_data]')].some("
                        "(field) => field.value)");
    papplClientHTMLPrinterFooter(client);
}

// The page's own answer to its form: the page again, with what became of the label.
bool answer_page(pappl_client_t* client, const LabelPrinter& printer, const LabelFields& fields,
                 const PageTemplate* chosen) {
    std::string banner;
    Upright preview;
    std::size_t count = 0;
    try {
        Batch labels(fields, printer);
        if (fields.action == "preview") {
            bool turned = false;
            const Image first = labels.make(0, &turned);
            preview = upright(first, turned, printer.model.dpi);
            count = labels.size();
        } else {
            std::string ids;
            labels.run([&](const Image& label, std::size_t i) {
                ids +=
                    (ids.empty() ? "" : ", ") +
                    std::to_string(print_label(client, printer, fields, label, labels.job_name(i)));
            });
            banner = (labels.size() == 1 ? "Label printed as job " : "Labels printed as jobs ") +
                     ids + ".";
        }
    } catch (const RequestError& e) {
        if (e.status() == kNotFound) throw;
        banner = e.what();
    }
    show_page(client, printer, fields, banner, preview, count, chosen);
    return true;
}

// The page and its preview are read with GET and sent to with POST.
void check_method(pappl_client_t* client) {
    const http_state_t method = papplClientGetMethod(client);
    if (method != HTTP_STATE_GET && method != HTTP_STATE_POST) {
        throw RequestError(405, "A label is asked for with GET or POST.");
    }
}

bool serve_page(pappl_client_t* client, void* data) {
    const auto& printer = *static_cast<const LabelPrinter*>(data);
    bool page = papplClientGetMethod(client) == HTTP_STATE_GET;
    return answered(client, page, [&] {
        check_method(client);
        if (!may_print(client, printer)) return true;
        check_origin(client);
        const std::optional<std::string> chosen = chosen_template(client);
        std::optional<PageTemplate> shown;
        if (chosen)
            shown = PageTemplate{*chosen, stored_template(printer, *chosen).placeholders, {}};
        if (papplClientGetMethod(client) != HTTP_STATE_POST && shown) {
            // The template's form, its fields filled from the query where it gives them.
            for (auto& [key, value] : query_values(client)) shown->values[key] = std::move(value);
            show_page(client, printer, LabelFields{}, "", {}, 0, &*shown);
            return true;
        }
        TemplateValues sent;
        const LabelFields fields = request_fields(client, printer, &sent);
        if (papplClientGetMethod(client) != HTTP_STATE_POST) {
            show_page(client, printer, fields, "", {}, 0);
            return true;
        }
        page = !fields.session.empty() && !fields.json;
        if (page && shown) {
            shown->values = std::move(sent);
            shown->copies = fields.copies;
        }
        if (page) return answer_page(client, printer, fields, shown ? &*shown : nullptr);
        // One job a label: the first's id and URI, and with a count or rows every job's id.
        Batch labels(fields, printer);
        nlohmann::json ids = nlohmann::json::array();
        labels.run([&](const Image& label, std::size_t i) {
            ids.push_back(print_label(client, printer, fields, label, labels.job_name(i)));
        });
        const int id = ids.front().get<int>();
        nlohmann::json answer{{"job-id", id}, {"job-uri", job_uri(client, printer, id)}};
        if (labels.size() > 1) answer["job-ids"] = ids;
        return respond_json(client, 201, answer);
    });
}

// The first of the labels: the others of a numbered request or a CSV file's rows differ only in
// their numbers and values. As a PNG, or for the page's script as JSON with the count of labels
// the fields make ({"labels": 12, "preview": "data:image/png;base64,..."}).
bool serve_preview(pappl_client_t* client, const LabelPrinter& printer, bool json) {
    const bool page = false;
    return answered(client, page, [&] {
        check_method(client);
        if (!may_print(client, printer)) return true;
        check_origin(client);
        const LabelFields fields = request_fields(client, printer);
        Batch labels(fields, printer);
        bool turned = false;
        const Image first = labels.make(0, &turned);
        if (!json) return respond(client, 200, "image/png", png_of(first, printer.model.dpi));
        // The page's script shows the label as it is read, with how it prints.
        const Upright shown = upright(first, turned, printer.model.dpi);
        return respond_json(client, 200,
                            {{"labels", labels.size()},
                             {"preview", "data:image/png;base64," + base64(shown.png)},
                             {"orientation", shown.orientation}});
    });
}

bool serve_png_preview(pappl_client_t* client, void* data) {
    return serve_preview(client, *static_cast<const LabelPrinter*>(data), false);
}

bool serve_json_preview(pappl_client_t* client, void* data) {
    return serve_preview(client, *static_cast<const LabelPrinter*>(data), true);
}

}  // namespace

bool is_label_document(const std::string& file_name) {
    return file_name.starts_with("label-") && file_name.ends_with(".png") &&
           file_name.size() == std::strlen("label-XXXXXX.png");
}

void add_label_pages(pappl_printer_t* printer, void* data) {
    const PrinterState* state = find_state(printer);
    if (!state) return;
    auto& pages = *static_cast<LabelPages*>(data);
    pappl_system_t* system = papplPrinterGetSystem(printer);
    char path[256];
    papplPrinterGetPath(printer, nullptr, path, sizeof path);
    const char* name = papplPrinterGetName(printer);
    const LabelPrinter* record = nullptr;
    {
        const std::lock_guard lock(pages.mutex);
        // Printer ids are never given twice in a run: a record found is this printer's own.
        auto& slot = pages.printers[papplPrinterGetID(printer)];
        if (!slot) {
            slot = std::make_unique<const LabelPrinter>(LabelPrinter{
                &pages, system, papplPrinterGetID(printer), state->model, name, path, pages.spool});
        }
        record = slot.get();
    }
    void* record_data = const_cast<LabelPrinter*>(record);
    papplPrinterGetPath(printer, "label.png", path, sizeof path);
    papplSystemAddResourceCallback(system, path, "image/png", serve_png_preview, record_data);
    papplPrinterGetPath(printer, "label.json", path, sizeof path);
    papplSystemAddResourceCallback(system, path, "application/json", serve_json_preview,
                                   record_data);
    add_template_resources(printer, *record);
    papplPrinterGetPath(printer, "label", path, sizeof path);
    papplSystemAddResourceCallback(system, path, "text/html", serve_page, record_data);
    papplPrinterAddLink(
        printer, "New label", path,
        static_cast<pappl_loptions_t>(PAPPL_LOPTIONS_NAVIGATION | PAPPL_LOPTIONS_STATUS));
}

void label_pages_event(pappl_system_t*, pappl_printer_t* printer, pappl_job_t*, pappl_event_t event,
                       void* data) {
    if (printer && (event & PAPPL_EVENT_PRINTER_DELETED)) {
        static_cast<LabelPages*>(data)->templates->remove_printer(papplPrinterGetID(printer));
    }
}

}  // namespace inkless::app
