#pragma once
// Material of a mesh sub-part: 17 floats, copied as a whole from the MTL
// reader into sub-parts, footprints and graphics options. No GL header here:
// only apply() talks to OpenGL, and it is defined in the .cpp.

struct btMeshMaterial {
    float amb[4];  // ambient RGBA
    float dif[4];  // diffuse RGBA
    float spe[4];  // specular RGBA
    float shi;     // shininess in [0,1]; OpenGL gets shi * 128
    float emi[4];  // emission RGBA

    btMeshMaterial() { setDefault(); }

    // amb 0.25 grey, dif 0.85 grey, no specular, shi 0, no emission; alphas 1.
    void setDefault();

    // amb = rgb * ambientFactor, dif = rgb; with specular, spe = rgb +
    // specularOffset clamped per channel and shi = shininess, otherwise no
    // specular and shi = 0; emission black. All alphas 1.
    void setFromColor(float r, float g, float b, bool withSpecular = false, float ambientFactor = 0.4f,
                      float specularOffset = 0.4f, float shininess = 0.03125f);

    // Sends the material to the front faces of the current GL context.
    // Needs a current context.
    void apply() const;

    // Five lines: amb, dif, spe, shi, emi.
    void print() const;

    // Clamps all 17 values to [0,1].
    void clampValues();

    // Subtract / add x to the RGB (not alpha) of amb, dif and spe; then clamp.
    void darken(float x);
    void brighten(float x);
};
