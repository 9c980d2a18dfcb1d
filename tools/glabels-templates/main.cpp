// Writes gLabels product templates for every model's label sizes, from the model table: one
// template a roll, named "Niimbot B21 40 x 30 mm", its width across the printhead.
#include <fstream>
#include <iostream>
#include <string>

#include "inkless/inkless.hpp"

// Returns 2 for a wrong argument count, 1 if the output could not be written and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: inkless-glabels-templates OUTPUT.xml\n";
        return 2;
    }
    std::ofstream out(argv[1]);
    out << "<?xml version=\"1.0\"?>\n<Glabels-templates>\n";
    for (const auto& model : inkless::models()) {
        for (const auto& size : model.label_sizes) {
            // The same two strings fill the part name, the label size and the layout steps, so
            // these cannot disagree. A 40 x 30 size of model B21 gets the part "B21-40x30".
            const std::string w = std::to_string(size.width_mm);
            const std::string h = std::to_string(size.length_mm);
            out << "  <Template brand=\"Niimbot\" part=\"" << model.shown << "-" << w << "x" << h
                << "\" size=\"Other\" width=\"" << w << "mm\" height=\"" << h
                << "mm\" description=\"Niimbot " << model.shown << " " << w << " x " << h
                << " mm\">\n"
                << "    <Meta category=\"label\"/>\n"
                << "    <Label-rectangle id=\"0\" width=\"" << w << "mm\" height=\"" << h
                << "mm\" round=\"1mm\" x_waste=\"0mm\" y_waste=\"0mm\">\n"
                << "      <Markup-margin size=\"1mm\"/>\n"
                << "      <Layout nx=\"1\" ny=\"1\" x0=\"0mm\" y0=\"0mm\" dx=\"" << w
                << "mm\" dy=\"" << h << "mm\"/>\n"
                << "    </Label-rectangle>\n"
                << "  </Template>\n";
        }
    }
    out << "</Glabels-templates>\n";
    // Closing flushes what is still buffered, so it must come before the check. A failed open also
    // leaves the stream in error and turns the writes above into no-ops, so this one check covers
    // both cases.
    out.close();
    if (!out) {
        std::cerr << "inkless-glabels-templates: could not write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
