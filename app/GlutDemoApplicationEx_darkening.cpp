// The darkening pass without a second drawing of the receivers: the lit pass
// has left every fragment's shadow colour beside its lit one (see
// ShadowDarkeningTarget), and the stencil chooses between them.

#include "app/GlutDemoApplicationEx.h"

void GlutDemoApplicationEx::darkenInOnePass(bool gathered) {
    shadowObjectsSkipped = 0;
    // Shadow where the pass it replaces passes its stencil test: above the
    // bias after the fast sweeps, off zero after the two clamped ones; while
    // the floor hides its volume, only inside the volumes' box.
    const int whole[4] = {0, 0, windowWidth, windowHeight};
    const bool boxed = gathered && shadowFloorHidden;
    shadowDarkening.finish(boxed ? shadowBox : whole, gathered, shadowStencilBias);
}
