/*
 * Sets, adjusts and prints a material of four RGBA colours and a shininess, and hands it to
 * OpenGL's fixed-function lighting. Shininess is kept as a fraction from 0 to 1 and scaled only in
 * apply. The two setters overwrite every value, while brighten and darken shift the present ones
 * and then clamp.
 */
#include "mesh/btMeshMaterial.h"

#include <GL/gl.h>

#include <cstdio>

namespace {

void set4(float* c, float r, float g, float b, float a) {
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
}

float clamp01(float x) {
    // NaN fails both tests and becomes 0 rather than staying NaN.
    if (x > 1.0f) return 1.0f;
    if (x >= 0.0f) return x;
    return 0.0f;
}

}  // namespace

void btMeshMaterial::setDefault() {
    set4(amb, 0.25f, 0.25f, 0.25f, 1.0f);
    set4(dif, 0.85f, 0.85f, 0.85f, 1.0f);
    set4(spe, 0.0f, 0.0f, 0.0f, 1.0f);
    shi = 0.0f;
    set4(emi, 0.0f, 0.0f, 0.0f, 1.0f);
}

// Only the specular colour is clamped: r = 0.9 with an offset of 0.2 gives 1.0. Ambient and
// diffuse are stored as computed.
void btMeshMaterial::setFromColor(float r, float g, float b, bool withSpecular, float ambientFactor,
                                  float specularOffset, float shininess) {
    set4(amb, r * ambientFactor, g * ambientFactor, b * ambientFactor, 1.0f);
    set4(dif, r, g, b, 1.0f);
    if (withSpecular) {
        set4(spe, clamp01(r + specularOffset), clamp01(g + specularOffset), clamp01(b + specularOffset), 1.0f);
        shi = shininess;
    } else {
        set4(spe, 0.0f, 0.0f, 0.0f, 1.0f);
        shi = 0.0f;
    }
    set4(emi, 0.0f, 0.0f, 0.0f, 1.0f);
}

// Needs a current GL context and changes front faces only.
void btMeshMaterial::apply() const {
    glMaterialfv(GL_FRONT, GL_AMBIENT, amb);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, dif);
    glMaterialfv(GL_FRONT, GL_SPECULAR, spe);
    // GL accepts exponents from 0 to 128, so 0.5 becomes 64; above 1 the call is an error and the
    // old exponent stays.
    glMaterialf(GL_FRONT, GL_SHININESS, shi * 128.0f);
    glMaterialfv(GL_FRONT, GL_EMISSION, emi);
}

void btMeshMaterial::print() const {
    printf("amb{%1.2f,%1.2f,%1.2f,%1.2f};\n", amb[0], amb[1], amb[2], amb[3]);
    printf("dif{%1.2f,%1.2f,%1.2f,%1.2f};\n", dif[0], dif[1], dif[2], dif[3]);
    printf("spe{%1.2f,%1.2f,%1.2f,%1.2f};\n", spe[0], spe[1], spe[2], spe[3]);
    printf("shi: %1.4f in[0,1];\n", shi);
    printf("emi{%1.2f,%1.2f,%1.2f,%1.2f};\n", emi[0], emi[1], emi[2], emi[3]);
}

void btMeshMaterial::clampValues() {
    for (int i = 0; i < 4; ++i) {
        amb[i] = clamp01(amb[i]);
        dif[i] = clamp01(dif[i]);
        spe[i] = clamp01(spe[i]);
        emi[i] = clamp01(emi[i]);
    }
    shi = clamp01(shi);
}

// Does not undo brighten once a value was clamped: 0.85 brightened by 0.25 stops at 1.0, and
// darkening by 0.25 gives 0.75.
void btMeshMaterial::darken(float x) { brighten(-x); }

void btMeshMaterial::brighten(float x) {
    // Stops before alpha, and emission is not shifted; clampValues still limits both.
    for (int i = 0; i < 3; ++i) {
        amb[i] += x;
        dif[i] += x;
        spe[i] += x;
    }
    clampValues();
}
