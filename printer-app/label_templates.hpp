// The label templates each printer keeps: label requests in the endpoint's JSON format with
// {placeholders}, stored by name with the server's state, a file a template and a folder a
// printer, so that they survive a restart and go with their printer. Names and bodies come from
// clients: a name is checked before it becomes a path, and a body is kept only once the label
// library has read it as a template.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inkless/inkless.hpp"

namespace inkless::app {

// What one printer keeps.
inline constexpr std::size_t kMaxTemplateName = 64;  // bytes of [A-Za-z0-9_-]
inline constexpr std::size_t kMaxTemplateBytes = kMaxLabelTemplateBytes;
inline constexpr std::size_t kMaxTemplates = 100;

// Where a server keeping its state in `state_file` keeps its templates: beside it, as
// STATE_FILE.templates/printer-ID/NAME.json. Empty without a state file.
std::string templates_folder_of(const std::string& state_file);

// Whether `name` may name a template: 1 to 64 of A-Z, a-z, 0-9, '_' and '-'.
bool is_template_name(std::string_view name);

// Reads `body` as the label library reads a template; a RequestError (400, or 413 for one past
// its bounds) saying why it is none.
LabelTemplate read_stored_template(std::string_view body);

// The values a request gives, by name.
using TemplateValues = std::map<std::string, std::string, std::less<>>;

// The template's request with every placeholder given its value; a RequestError (400) naming
// the first placeholder with no value in `values`.
LabelRequest filled_template(const LabelTemplate& read, const TemplateValues& values);

// The templates of every printer, under one folder. Safe to use from any thread.
class TemplateStore {
  public:
    // Keeps the templates under `folder` (made when first needed, readable by the server's user
    // alone). An empty folder keeps none: every change is refused (503).
    explicit TemplateStore(std::string folder);

    // Stores `body` as the printer's template `name`, replacing one of that name, on the disk
    // whole or not at all; true when it is new. RequestError: 400 for a name that is none, 413
    // for a body past kMaxTemplateBytes, 409 for a new template past kMaxTemplates.
    bool put(int printer, std::string_view name, std::string_view body);
    // The template's body; absent when the printer has none of that name (or the name is none).
    std::optional<std::string> get(int printer, std::string_view name) const;
    // The printer's template names, sorted.
    std::vector<std::string> names(int printer) const;
    // Removes the template; false when there was none.
    bool remove(int printer, std::string_view name);
    // Removes every template of a printer that is gone.
    void remove_printer(int printer);

    const std::string& folder() const { return _folder; }

  private:
    std::string printer_folder(int printer) const;

    std::string _folder;
    mutable std::mutex _mutex;  // a count and the change it allows, at once
};

}  // namespace inkless::app
