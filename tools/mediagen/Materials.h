#pragma once
// Material shorthands shared by the model builders.
#include <string>

#include "Model.h"

namespace mediagen {

// A lit colour: ambient a fraction of the diffuse, optional highlight.
inline Material colored(const std::string& name, Rgb diffuse, double specular = 0, double ns = 0) {
    Material m;
    m.name = name;
    m.diffuse = diffuse;
    m.ambient = {diffuse.r * 0.45, diffuse.g * 0.45, diffuse.b * 0.45};
    m.specular = {specular, specular, specular};
    m.shininess = ns;
    return m;
}

// A textured material: the texture carries the colour, so the diffuse
// colour is near white.
inline Material textured(const std::string& name, const std::string& map, double specular = 0, double ns = 0) {
    Material m = colored(name, {0.9, 0.9, 0.9}, specular, ns);
    m.ambient = {0.45, 0.45, 0.45};
    m.diffuseMap = map;
    return m;
}

}  // namespace mediagen
