/*
 * Checks a material record made of 17 consecutive floats: four RGBA colours and one shininess
 * value. The tests fill a record from its defaults or from one base colour, change it by clamping,
 * darkening or brightening, and compare the channels with expected numbers. They share no state,
 * and each starts from a freshly constructed record, so the defaults are the base the other tests
 * build on.
 */
#include "mesh/btMeshMaterial.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void expectColor(const float* c, float r, float g, float b, float a, float tolerance = 1e-6f) {
    EXPECT_NEAR(c[0], r, tolerance);
    EXPECT_NEAR(c[1], g, tolerance);
    EXPECT_NEAR(c[2], b, tolerance);
    EXPECT_NEAR(c[3], a, tolerance);
}

TEST(btMeshMaterial, IsSeventeenFloatsWithDocumentedDefaults) {
    EXPECT_EQ(sizeof(btMeshMaterial), 17 * sizeof(float));
    btMeshMaterial m;
    expectColor(m.amb, 0.25f, 0.25f, 0.25f, 1);
    expectColor(m.dif, 0.85f, 0.85f, 0.85f, 1);
    expectColor(m.spe, 0, 0, 0, 1);
    EXPECT_EQ(m.shi, 0.0f);
    expectColor(m.emi, 0, 0, 0, 1);
}

TEST(btMeshMaterial, SetDefaultRestoresEveryField) {
    btMeshMaterial m;
    // Each of the four colours and the shininess must differ from its default somewhere, or a
    // field that setDefault() skips would go unnoticed. The emissive colour is changed last
    // because setFromColor() resets it.
    m.setFromColor(0.1f, 0.2f, 0.3f, true, 1, 0.5f, 0.7f);
    m.emi[1] = 0.5f;
    m.setDefault();
    btMeshMaterial fresh;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m.amb[i], fresh.amb[i]);
        EXPECT_EQ(m.dif[i], fresh.dif[i]);
        EXPECT_EQ(m.spe[i], fresh.spe[i]);
        EXPECT_EQ(m.emi[i], fresh.emi[i]);
    }
    EXPECT_EQ(m.shi, fresh.shi);
}

struct FromColorCase {
    const char* name;
    float r, g, b;
    bool withSpecular;
    float ambientFactor, specularOffset, shininess;
    float amb[3], spe[3], shi;
};

TEST(btMeshMaterial, SetFromColorTable) {
    const FromColorCase cases[] = {
        {"scene green, no specular", 0.2f, 0.5f, 0.2f, false, 0.4f, 0.4f, 0.03125f, {0.08f, 0.2f, 0.08f}, {0, 0, 0}, 0},
        {"specular clamped per channel",
         0.9f,
         0.1f,
         0.5f,
         true,
         0.5f,
         0.35f,
         0.25f,
         {0.45f, 0.05f, 0.25f},
         {1, 0.45f, 0.85f},
         0.25f},
        {"negative offset clamps at 0", 0.1f, 0.6f, 0.3f, true, 1, -0.2f, 1, {0.1f, 0.6f, 0.3f}, {0, 0.4f, 0.1f}, 1},
    };
    for (const FromColorCase& c : cases) {
        SCOPED_TRACE(c.name);
        btMeshMaterial m;
        m.emi[0] = 0.7f;
        m.setFromColor(c.r, c.g, c.b, c.withSpecular, c.ambientFactor, c.specularOffset, c.shininess);
        expectColor(m.amb, c.amb[0], c.amb[1], c.amb[2], 1);
        expectColor(m.dif, c.r, c.g, c.b, 1);
        expectColor(m.spe, c.spe[0], c.spe[1], c.spe[2], 1);
        EXPECT_FLOAT_EQ(m.shi, c.shi);
        expectColor(m.emi, 0, 0, 0, 1);
    }
}

TEST(btMeshMaterial, ClampValuesClampsAllSeventeen) {
    btMeshMaterial m;
    float* f = m.amb;  // the record is 17 consecutive floats
    // Even places get -1, -3, -5 and so on, odd places 3, 5, 7 and so on, so no value starts
    // inside 0..1.
    for (int i = 0; i < 17; ++i) f[i] = (i % 2) ? 2.0f + i : -1.0f - i;
    m.clampValues();
    for (int i = 0; i < 17; ++i) EXPECT_EQ(f[i], (i % 2) ? 1.0f : 0.0f) << "value " << i;
}

TEST(btMeshMaterial, DarkenAndBrightenTouchOnlyRgbOfAmbDifSpe) {
    btMeshMaterial m;
    m.setFromColor(0.5f, 0.5f, 0.5f, true, 1, 0, 0.5f);  // amb = dif = spe = 0.5
    m.amb[3] = m.dif[3] = m.spe[3] = 0.5f;
    m.emi[0] = 0.5f;
    m.brighten(0.25f);
    expectColor(m.amb, 0.75f, 0.75f, 0.75f, 0.5f);
    expectColor(m.dif, 0.75f, 0.75f, 0.75f, 0.5f);
    expectColor(m.spe, 0.75f, 0.75f, 0.75f, 0.5f);
    expectColor(m.emi, 0.5f, 0, 0, 1);
    EXPECT_FLOAT_EQ(m.shi, 0.5f);
    // 0.75 + 1 must be stored as 1: the next darken(0.4) then gives 0.6, where an unclamped 1.75
    // would give 1.35.
    m.brighten(1);
    expectColor(m.dif, 1, 1, 1, 0.5f);
    m.darken(0.4f);
    expectColor(m.dif, 0.6f, 0.6f, 0.6f, 0.5f);
    m.darken(5);
    expectColor(m.amb, 0, 0, 0, 0.5f);
    expectColor(m.emi, 0.5f, 0, 0, 1);
}

TEST(btMeshMaterial, PrintWritesFiveLines) {
    btMeshMaterial m;
    m.shi = 0.03125f;
    testing::internal::CaptureStdout();
    m.print();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "amb{0.25,0.25,0.25,1.00};\n"
              "dif{0.85,0.85,0.85,1.00};\n"
              "spe{0.00,0.00,0.00,1.00};\n"
              "shi: 0.0312 in[0,1];\n"
              "emi{0.00,0.00,0.00,1.00};\n");
}

}  // namespace
