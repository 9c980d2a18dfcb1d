// The names besides the machine's own that the server's Host: check takes, as the command line
// gives them: PAPPL's main loop would keep one value of an option given twice.
#include "printer-app/host_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace inkless::app {
namespace {

struct HostNamesCase {
    std::vector<const char*> args;
    std::vector<std::string> names;
};

TEST(HostNames, ReadFromEveryServerOption) {
    const std::vector<HostNamesCase> cases = {
        {{"server"}, {}},
        {{"server", "-o", "server-port=8631"}, {}},
        {{"server", "-o", "server-hostname=labels.example"}, {"labels.example"}},
        {{"server", "-o", "server-alias=a.example", "-o", "server-alias=b.example"},
         {"a.example", "b.example"}},
        // One -o holding several options, quoted as PAPPL reads it.
        {{"server", "-o", "server-port=1 server-alias='c.example' server-hostname=h.example"},
         {"c.example", "h.example"}},
        // Each name once; an empty one is none.
        {{"server", "-o", "server-alias=a.example", "-o", "server-alias=a.example", "-o",
          "server-alias="},
         {"a.example"}},
        // A value of another option, and -o with nothing after it, name nothing.
        {{"server", "-v", "server-alias=x.example", "-o"}, {}},
    };
    for (const HostNamesCase& c : cases) {
        std::vector<const char*> argv = {"inkless-printer-app"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(host_names_of(static_cast<int>(argv.size()), argv.data()), c.names)
            << testing::PrintToString(c.args);
    }
}

}  // namespace
}  // namespace inkless::app
