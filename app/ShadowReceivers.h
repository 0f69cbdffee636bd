#pragma once
// Which objects the darkening pass has to draw. The stencil counts, at each
// pixel, the volume sides in front of what is drawn there: with the eye
// outside a volume, the count is off the bias only where the visible surface
// lies inside it. A volume is a caster's silhouette swept along the light,
// so it lies inside the caster's box swept along that vector, and it changes
// the stencil only inside its window rectangle (as ShadowVolumeScissor
// bounds it). An object whose drawn box meets no volume's swept box, or
// projects outside its rectangle, darkens nothing and need not be drawn.
// GL-free.
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btVector3.h>

#include <unordered_set>

class ShadowReceivers {
public:
    // viewProjection: projection * view, column-major; viewport as
    // glViewport; nearPlane: the perspective near distance; eye: the camera
    // position. Forgets the volumes.
    void begin(const float viewProjection[16], const int viewport[4], float nearPlane, const btVector3& eye);
    // A volume: its window rectangle (x, y, width, height, y up; an empty one
    // adds nothing) and, when bounded, the caster's world box and the world
    // vector its silhouette is swept by (at most).
    // caster: the object casting it, or null.
    void addVolume(const int rect[4], const btVector3& casterMin, const btVector3& casterMax, const btVector3& sweep,
                   bool bounded, const void* caster = nullptr);
    int volumeCount() const { return volumes.size(); }
    // Whether object cast one of the volumes: then it lies in its own, and
    // its sides turned from the light are darkened, so it is drawn untested.
    bool casts(const void* object) const { return casters.count(object) > 0; }

    // Whether p lies within clearance of the box [lo, hi] swept by t * sweep,
    // t in [0, 1].
    static bool nearSweptBox(const btVector3& p, const btVector3& lo, const btVector3& hi, const btVector3& sweep,
                             btScalar clearance);

    // False only when the world box [boxMin, boxMax] can show no pixel that
    // a volume marks.
    bool mayReceive(const btVector3& boxMin, const btVector3& boxMax) const;

private:
    struct Volume {
        int rect[4];
        btVector3 casterMin, casterMax, sweep;
        bool bounded;
    };
    bool projects(const btVector3& boxMin, const btVector3& boxMax, btScalar window[4]) const;

    float viewProjection[16] = {};
    int viewport[4] = {0, 0, 0, 0};
    float nearPlane = 0;
    btVector3 eye = btVector3(0, 0, 0);
    btAlignedObjectArray<Volume> volumes;
    std::unordered_set<const void*> casters;
};
