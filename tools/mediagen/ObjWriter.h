#pragma once
// Writes a Model as Wavefront OBJ plus its MTL file. The output is a pure
// function of the model: fixed-point numbers formatted from integers, '\n'
// line ends, no dates, so regenerating gives byte-identical files.
#include <string>

#include "Model.h"

namespace mediagen {

// Fixed-point text of v with `decimals` digits; never prints "-0.000".
std::string formatFixed(double v, int decimals);

// The OBJ text of the model; `mtlName` is the file name of its MTL file.
std::string objText(const Model& model, const std::string& mtlName);

// The MTL text of the model's materials.
std::string mtlText(const Model& model);

}  // namespace mediagen
