// The darkening pass without a second drawing of the receivers: the lit pass
// has left every fragment's shadow colour beside its lit one (see
// ShadowDarkeningTarget), and the stencil chooses between them.
#include <GL/gl.h>

#include "app/GlutDemoApplicationEx.h"

void GlutDemoApplicationEx::darkenInOnePass(bool gathered) {
    shadowObjectsSkipped = 0;
    // The stencil test of the pass it replaces: above the bias after the
    // fast sweeps, off zero after the two clamped ones.
    if (gathered) glStencilFunc(GL_LESS, shadowStencilBias, 0xFFFFFFFFu);
    // While the floor hides its volume, only the volumes' box can be marked.
    const bool boxed = gathered && shadowFloorHidden;
    if (!boxed) {
        shadowDarkening.darken();
    } else if (shadowBox[2] > 0 && shadowBox[3] > 0) {
        GLint saved[4];
        glGetIntegerv(GL_SCISSOR_BOX, saved);
        glScissor(shadowBox[0], shadowBox[1], shadowBox[2], shadowBox[3]);
        glEnable(GL_SCISSOR_TEST);
        shadowDarkening.darken();
        glDisable(GL_SCISSOR_TEST);
        glScissor(saved[0], saved[1], saved[2], saved[3]);
    }
    shadowDarkening.finish();
}
