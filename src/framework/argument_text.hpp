#pragma once
// The arguments of a bridge call arrive from the page as JSON text. Reading it is the first
// thing a call does, so a text that is not fit to be read is refused before anything else runs.
#include <cstddef>
#include <string>
#include <string_view>

#include "json.hpp"
#include "result.hpp"

namespace framework {

// How deep arrays and objects may nest in a call's arguments. The program's own calls nest a
// handful of levels; the JSON code walks a value recursively when it copies or writes it out,
// and a value nested a few hundred thousand levels deep runs the thread's stack out.
inline constexpr std::size_t kMaxArgumentNesting = 256;

// The nesting depth of the arrays and objects in a JSON text, counted in one pass without
// recursion (brackets inside strings do not count). Stops counting past `limit`.
std::size_t json_nesting(std::string_view text, std::size_t limit);

// The parsed arguments of `command`; refused with "invalid arguments for command <command>"
// and the reason when the text is not JSON or nests deeper than kMaxArgumentNesting.
Result<Json> parse_arguments(std::string_view text, std::string_view command);

}  // namespace framework
