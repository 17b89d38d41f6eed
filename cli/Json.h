#pragma once

#include <string>

// A JSON string literal of text (UTF-8 passed through, control characters escaped).
std::string JsonString(const std::string& text);
// A parameter's value: a number when the parameter's values are decimal numbers and text is
// one (without leading zeros, so nothing of the text is lost), else a string.
std::string JsonParamValue(int code, const std::string& text);
// A whole decimal number given as text ("0x" hex too, as node addresses are written): the
// number, else the text as a string.
std::string JsonNumberOrString(const std::string& text);
