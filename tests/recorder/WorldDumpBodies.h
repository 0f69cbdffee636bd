#pragma once
// Every rigid body of a world dump (".bullet", as '=' writes it) as raw
// float bits: transform, linear and angular velocity, in the order of the
// world's object array. Equal lists mean equal worlds, bit for bit.
#include <BulletFileLoader/btBulletFile.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace recorder_test {

struct BodyBits {
    uint32_t transform[16];  // basis rows (4 floats each, the 4th unused) then origin
    uint32_t linearVelocity[4];
    uint32_t angularVelocity[4];

    bool operator==(const BodyBits& o) const {
        return std::memcmp(transform, o.transform, sizeof(uint32_t) * 15) == 0 &&
               std::memcmp(linearVelocity, o.linearVelocity, sizeof(uint32_t) * 3) == 0 &&
               std::memcmp(angularVelocity, o.angularVelocity, sizeof(uint32_t) * 3) == 0;
    }
    float origin(int axis) const {
        float v;
        std::memcpy(&v, &transform[12 + axis], sizeof(v));
        return v;
    }
};

// False when the file cannot be parsed.
inline bool readDumpBodies(const std::string& path, std::vector<BodyBits>& bodies) {
    bodies.clear();
    bParse::btBulletFile file(path.c_str());
    if (!(file.getFlags() & bParse::FD_OK)) return false;
    file.parse(false);
    if (!(file.getFlags() & bParse::FD_OK)) return false;
    for (int i = 0; i < file.m_rigidBodies.size(); ++i) {
        const btRigidBodyFloatData* data = reinterpret_cast<const btRigidBodyFloatData*>(file.m_rigidBodies[i]);
        BodyBits bits;
        std::memset(&bits, 0, sizeof(bits));
        const btTransformFloatData& t = data->m_collisionObjectData.m_worldTransform;
        for (int row = 0; row < 3; ++row) std::memcpy(&bits.transform[row * 4], t.m_basis.m_el[row].m_floats, 12);
        std::memcpy(&bits.transform[12], t.m_origin.m_floats, 12);
        std::memcpy(bits.linearVelocity, data->m_linearVelocity.m_floats, 12);
        std::memcpy(bits.angularVelocity, data->m_angularVelocity.m_floats, 12);
        bodies.push_back(bits);
    }
    return true;
}

}  // namespace recorder_test
