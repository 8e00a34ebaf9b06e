#pragma once
// Line numbers of list elements in a JSON text, for messages that point into the text.
#include <string>
#include <vector>

namespace kx {

// The line (from 1) on which each element of the text's list begins: the top-level list, or
// with `key` the list under that key of the top-level object (the last one, as the parser
// keeps). Meant for a text that parses as JSON; empty when no such list is found.
std::vector<int> ListElementLines(const std::string& text, const std::string& key = "");

// The line (from 1) on which a text that does not parse as JSON goes wrong; 0 if it parses.
int JsonErrorLine(const std::string& text);

}  // namespace kx
