// The JSON pieces every command's objects share: which image an object describes, and one
// object as one line.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

struct OpenedImage;

// Paths are bytes; JSON wants UTF-8, so a byte that is not is replaced when printed.
std::string JsonLine(const nlohmann::ordered_json& j);

// Which image a JSON object describes: the argument, and for a disc set the track opened.
nlohmann::ordered_json ImageJson(const std::string& argument, const OpenedImage& opened);
