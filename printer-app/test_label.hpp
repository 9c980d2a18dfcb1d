// The test label a printer's web page prints ("Print Test Page"): what the printer is and how
// it prints, to check a set-up at a glance.
#pragma once

#include <pappl/pappl.h>

#include <string>

#include "inkless/inkless.hpp"

namespace inkless::app {

// What the label shows of its printer.
struct TestLabelFacts {
    std::string model;   // "Niimbot B21"
    int head_width = 0;  // dots across the printhead
    int dpi = 203;       // dots per inch
    std::string roll;    // the label roll's name; empty when unknown
};

inline constexpr int kTestLabelMm = 30;  // the label's length

// The label, as wide as the printhead and kTestLabelMm long, its elements stacked: the facts as
// text, a ruler across the printhead with a tick each millimetre from its left end (longer each 5
// and 10 mm), and a darkness scale of five patches from a fifth of the dots to all of them.
Label test_label(const TestLabelFacts& facts);

// The test label as `model` prints it, the roll's name left out where the printhead is too
// narrow for it beside the rest. LabelError when even that cannot be made.
Image test_label_image(const Model& model, const TestLabelFacts& facts);

// PAPPL's test-page callback: writes the printer's test label as a PNG file and names it.
const char* test_label_file(pappl_printer_t* printer, char* buffer, std::size_t size);

}  // namespace inkless::app
