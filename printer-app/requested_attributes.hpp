// What a request's requested-attributes costs the server.
//
// libcups' ippCreateRequestedArray, through which PAPPL reads requested-attributes, takes every
// value as it comes: a request naming "all" a thousand times cost 14 s of CPU, five thousand
// times more than two minutes. The application provides ippCreateRequestedArray: it keeps each
// value once, in the order first named, and calls libcups' own.
#pragma once

#include <string>
#include <vector>

namespace inkless::app {

// `values` with each value kept the first time it comes.
std::vector<std::string> first_of_each(const std::vector<std::string>& values);

}  // namespace inkless::app
