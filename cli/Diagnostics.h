// How vantor-cli words its errors: one line each, after the program's name.
#pragma once

#include <iosfwd>
#include <string>

inline constexpr char kProgram[] = "vantor-cli";

// One line whatever the text carries: a path may hold newlines or other control bytes.
std::string OneLineText(const std::string& text);

// "vantor-cli: <message>" as one line on err.
void Fail(std::ostream& err, const std::string& message);
